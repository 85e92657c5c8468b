#include "core/llm/motor.hpp"
#include "core/base/aleatorio.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace quorvel::llm {
namespace {

constexpr std::chrono::milliseconds PAUSA_SAUDE{250};

// 32 characters drawn uniformly from the 62 ASCII letters and digits.
std::string gerar_chave() { return aleatorio::alfanumerico(32); }

std::vector<std::string> argumentos(const ConfigMotor& config, std::uint16_t porta) {
  std::vector<std::string> a{config.llama.native(),
                             "--model",
                             config.modelo.native(),
                             "--host",
                             "127.0.0.1",
                             "--port",
                             std::to_string(porta),
                             "--ctx-size",
                             std::to_string(config.contexto),
                             "--parallel",
                             "1",
                             "--reasoning",
                             "off",
                             "--no-webui"};
  if (config.threads != 0) {
    a.push_back("--threads");
    a.push_back(std::to_string(config.threads));
  }
  return a;
}

}  // namespace

std::expected<std::uint16_t, std::error_code> porta_livre() {
  auto erro = [] { return std::unexpected(std::error_code(errno, std::system_category())); };
  Descritor s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s) return erro();
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  endereco.sin_port = 0;
  if (::bind(s.get(), reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) return erro();
  socklen_t tamanho = sizeof endereco;
  if (::getsockname(s.get(), reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) return erro();
  return ntohs(endereco.sin_port);
}

std::string juntar_ld_path(const std::filesystem::path& pasta) {
  std::string texto = texto_utf8(pasta.native());
  const char* atual = std::getenv("LD_LIBRARY_PATH");
  if (atual && *atual && texto_utf8(atual) == atual) texto += std::string(":") + atual;
  return texto;
}

std::expected<Motor, ErroIa> Motor::iniciar(Lancador& lancador, const ConfigMotor& config,
                                            std::chrono::milliseconds limite,
                                            std::stop_token parar) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(config.llama, ec))
    return std::unexpected(ErroIa::SemServidor{config.llama});
  if (!std::filesystem::is_regular_file(config.modelo, ec))
    return std::unexpected(ErroIa::SemModelo{config.modelo});
  auto porta = porta_livre();
  if (!porta) return std::unexpected(ErroIa::NaoIniciou{porta.error().message()});

  auto chave = gerar_chave();
  Comando comando{.programa = config.llama.native(), .argumentos = argumentos(config, *porta)};
  comando.ambiente.emplace_back("LLAMA_API_KEY", chave);
  // A bare program name has no directory of its own; an empty entry in the
  // library path would make the loader search the working directory.
  if (auto pasta = config.llama.parent_path(); !pasta.empty())
    comando.ambiente.emplace_back("LD_LIBRARY_PATH", juntar_ld_path(pasta));

  auto processo = lancador.lancar(comando);
  if (!processo) return std::unexpected(ErroIa::NaoIniciou{processo.error()});
  Motor motor(std::move(*processo),
              ClienteIa::novo("http://127.0.0.1:" + std::to_string(*porta), chave));
  if (auto pronto = motor.esperar_pronto(limite, parar); !pronto)
    return std::unexpected(pronto.error());
  return motor;
}

std::expected<void, ErroIa> Motor::esperar_pronto(std::chrono::milliseconds limite,
                                                  std::stop_token parar) const {
  const auto inicio = std::chrono::steady_clock::now();
  http::Pedido saude{.url = cliente_.base() + "/health"};
  if (cliente_.chave())
    saude.cabecalhos.push_back({"Authorization", "Bearer " + *cliente_.chave(), true});
  while (true) {
    if (std::chrono::steady_clock::now() - inicio >= limite)
      return std::unexpected(ErroIa::NaoIniciou{"demorou demais para carregar o modelo"});
    if (parar.stop_requested())
      return std::unexpected(ErroIa::NaoIniciou{"a partida foi cancelada"});
    if (auto saida = processo_.terminou())
      return std::unexpected(ErroIa::NaoIniciou{"o processo saiu (" + *saida + ")"});
    if (auto r = cliente_.http().enviar(saude); r && r->status >= 200 && r->status <= 299)
      return {};
    // The pause ends at once when a stop is requested.
    std::mutex m;
    std::unique_lock trava(m);
    std::condition_variable_any().wait_for(trava, parar, PAUSA_SAUDE, [] { return false; });
  }
}

void Motor::parar(Motor motor) { std::move(motor.processo_).parar(); }

}  // namespace quorvel::llm
