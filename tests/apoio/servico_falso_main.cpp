// The service stand-in with its seed data, as a program of its own for the
// end-to-end tests and demo runs: it serves on 127.0.0.1 until SIGINT or SIGTERM.
// The site's sign-in is served too, on the same host: client registration, the
// token endpoint, and an authorization page that approves at once and sends
// the browser straight back to the program's listener.
//
//   quorvel-servico-falso [--porta N] [--chave TEXTO] [--vazio]
//
// It prints the API base address as its first line once it accepts requests.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "tests/apoio/servico_falso.hpp"
#include "tests/apoio/site_oauth.hpp"

int main(int argc, char** argv) {
  quorvel::teste::ServicoFalso::Opcoes opcoes;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool tem_valor = i + 1 < argc;
    if (arg == "--porta" && tem_valor) {
      long porta = std::strtol(argv[++i], nullptr, 10);
      if (porta < 0 || porta > 65535) {
        std::cerr << "porta inválida\n";
        return 2;
      }
      opcoes.porta = static_cast<std::uint16_t>(porta);
    } else if (arg == "--chave" && tem_valor) {
      opcoes.chave = argv[++i];
    } else if (arg == "--vazio") {
      opcoes.semente = false;
    } else {
      std::cerr << "uso: quorvel-servico-falso [--porta N] [--chave TEXTO] [--vazio]\n";
      return 2;
    }
  }

  // Blocked before the server's threads start, so that they inherit the mask
  // and the signals wait for sigwait below.
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGINT);
  sigaddset(&sinais, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);

  try {
    quorvel::teste::ServicoFalso servico(opcoes);
    quorvel::teste::SiteOauth site(servico.servidor());
    servico.servidor().tratar(
        "GET", "/oauth/authorize",
        [&site](const quorvel::teste::PedidoRecebido& pedido, httplib::Response& resposta) {
          try {
            const auto volta = pedido.parametro("redirect_uri").value_or("");
            const auto alvo = site.aprovar(site.raiz() + "/oauth/authorize?" + pedido.consulta);
            resposta.set_redirect(volta.substr(0, volta.find("/callback")) + alvo);
          } catch (const std::exception& e) {
            resposta.status = 400;
            resposta.set_content(e.what(), "text/plain; charset=utf-8");
          }
        });
    std::cout << servico.base() << std::endl;
    int sinal = 0;
    sigwait(&sinais, &sinal);
  } catch (const std::exception& e) {
    std::cerr << "quorvel-servico-falso: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
