// `pedir` of a request the rules answer ("Lista as Pastas": one GET /pastas),
// from the page through the shell's bridge and the dispatcher to the answer,
// against the service stand-in on loopback. The page calls it again as soon as
// each answer resolves, so the gap between two arrivals at the dispatcher is one
// whole round trip; the dispatcher's own time (arrival to reply) and the same
// service request sent alone give the share spent outside that request.
// Run under a display: xvfb-run -a bench/desktop/bench_assistente [calls]
#include "core/api/favoritos.hpp"
#include "desktop/aplicacao.hpp"
#include "desktop/comandos.hpp"
#include "desktop/conexao.hpp"
#include "desktop/context/manifesto.hpp"
#include "desktop/estado.hpp"
#include "desktop/motor.hpp"
#include "tabela_teste.hpp"
#include "tests/apoio/pagina_real.hpp"
#include "tests/apoio/servico_falso.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

using namespace quorvel;
using Relogio = std::chrono::steady_clock;

// The program's dispatcher, with the instants of each call of `pedir` and of
// its answer.
struct Medido : shell::Despachante {
  desktop::Comandos comandos;
  std::mutex trava;
  std::vector<Relogio::time_point> chegadas;
  std::vector<double> dentro_ms;

  void despachar(shell::Comando comando, shell::Retorno retorno) override {
    const auto chegada = Relogio::now();
    {
      std::lock_guard g(trava);
      chegadas.push_back(chegada);
    }
    auto medir = std::make_shared<shell::Retorno>(std::move(retorno));
    comandos.despachar(std::move(comando),
                       shell::Retorno([this, chegada, medir](shell::Resultado r) {
                         std::chrono::duration<double, std::milli> d = Relogio::now() - chegada;
                         {
                           std::lock_guard g(trava);
                           dentro_ms.push_back(d.count());
                         }
                         std::move(*medir).responder(std::move(r));
                       }));
  }
};

double quantil(std::vector<double> v, double q) {
  std::ranges::sort(v);
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  const int chamadas = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  teste::ServicoFalso servico;
  const auto manifesto = contexto::manifesto(&teste::tabela_teste());
  Medido medido;
  auto shell = shell::Shell::criar(manifesto.shell, medido);
  if (!shell) return 2;
  desktop::Estado estado;
  desktop::Aplicacao app{estado, **shell};
  medido.comandos.ligar(app);
  teste::esperar([&] { return !webkit_web_view_is_loading((*shell)->vista()); });
  if (!desktop::conectar_api(app, api::ApiQuorvel::com_base(servico.base(), "chave-de-teste")))
    return 3;

  const auto corpo = "for (let i = 0; i <= " + std::to_string(chamadas) +
                     "; i++) { const r = await shell.invoke('pedir', {texto: 'Lista as Pastas'});"
                     " if (r.saida.tipo !== 'pastas') return 'falhou'; } return 'ok';";
  if (teste::js((*shell)->vista(), corpo) != "ok") return 4;

  std::vector<double> voltas;
  for (std::size_t i = 1; i < medido.chegadas.size(); ++i)
    voltas.push_back(
        std::chrono::duration<double, std::milli>(medido.chegadas[i] - medido.chegadas[i - 1])
            .count());
  // The same service request alone, as `pedir` sends it.
  auto api = (*estado.assistente.travar())->api;
  std::vector<double> servico_ms;
  for (int i = 0; i < chamadas; ++i) {
    const auto t = Relogio::now();
    if (!api::pastas(api)) return 5;
    servico_ms.push_back(std::chrono::duration<double, std::milli>(Relogio::now() - t).count());
  }

  const double volta50 = quantil(voltas, 0.5), servico50 = quantil(servico_ms, 0.5);
  std::printf("pedir ida e volta pela ponte: p50 %.3f ms, p99 %.3f ms (%zu chamadas)\n", volta50,
              quantil(voltas, 0.99), voltas.size());
  std::printf("pedir no despachante:         p50 %.3f ms, p99 %.3f ms\n",
              quantil(medido.dentro_ms, 0.5), quantil(medido.dentro_ms, 0.99));
  std::printf("GET /pastas sozinho:          p50 %.3f ms, p99 %.3f ms\n", servico50,
              quantil(servico_ms, 0.99));
  std::printf("fora do pedido ao serviço:    %.0f %% da mediana\n",
              100.0 * (volta50 - servico50) / volta50);
  desktop::encerrar_ia(estado);
  return 0;
}
