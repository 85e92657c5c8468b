#include "core/llm/motor.hpp"
#include "core/base/aleatorio.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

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

// An address as /proc/net/tcp and tcp6 show it: its 32-bit words in hex, each
// as the machine holds it in memory.
std::optional<std::vector<unsigned char>> endereco_do_proc(std::string_view hex) {
  if (hex.size() != 8 && hex.size() != 32) return std::nullopt;
  std::vector<unsigned char> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 8) {
    std::uint32_t palavra = 0;
    auto [fim, erro] = std::from_chars(hex.data() + i, hex.data() + i + 8, palavra, 16);
    if (erro != std::errc{} || fim != hex.data() + i + 8) return std::nullopt;
    std::memcpy(bytes.data() + i / 2, &palavra, sizeof palavra);
  }
  return bytes;
}

// The inodes of the sockets listening on `porta` at an address that a
// connection to 127.0.0.1 may reach: 127.0.0.1 and 0.0.0.0, and in IPv6 ::
// and ::ffff:127.0.0.1.
std::vector<unsigned long> ouvintes(std::uint16_t porta) {
  constexpr std::string_view ESCUTANDO = "0A";
  const std::array<std::vector<unsigned char>, 4> alcancaveis{{
      {127, 0, 0, 1},
      {0, 0, 0, 0},
      std::vector<unsigned char>(16, 0),
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1},
  }};
  std::vector<unsigned long> inodes;
  for (const char* tabela : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream arquivo(tabela);
    std::string linha;
    std::getline(arquivo, linha);  // the column names
    while (std::getline(arquivo, linha)) {
      std::istringstream campos(linha);
      std::string posicao, local, remoto, estado, filas, relogio, repeticoes, uid, tempo;
      unsigned long inode = 0;
      campos >> posicao >> local >> remoto >> estado >> filas >> relogio >> repeticoes >> uid >>
          tempo >> inode;
      const auto dois_pontos = local.find(':');
      if (!campos || estado != ESCUTANDO || dois_pontos == std::string::npos) continue;
      unsigned porta_lida = 0;
      const auto texto_porta = std::string_view(local).substr(dois_pontos + 1);
      std::from_chars(texto_porta.data(), texto_porta.data() + texto_porta.size(), porta_lida, 16);
      auto endereco = endereco_do_proc(std::string_view(local).substr(0, dois_pontos));
      if (porta_lida == porta && endereco &&
          std::ranges::find(alcancaveis, *endereco) != alcancaveis.end())
        inodes.push_back(inode);
    }
  }
  return inodes;
}

// The inodes of the sockets among the open descriptors of process `pid`.
std::set<unsigned long> sockets_de(pid_t pid) {
  std::set<unsigned long> inodes;
  const std::filesystem::path pasta = "/proc/" + std::to_string(pid) + "/fd";
  // Descriptors come and go while the folder is read: errors end it, never throw.
  std::error_code ec;
  for (std::filesystem::directory_iterator i(pasta, ec), fim; !ec && i != fim; i.increment(ec)) {
    std::error_code ec_alvo;
    const std::string alvo = std::filesystem::read_symlink(i->path(), ec_alvo).native();
    unsigned long inode = 0;
    if (!ec_alvo && std::sscanf(alvo.c_str(), "socket:[%lu]", &inode) == 1) inodes.insert(inode);
  }
  return inodes;
}

}  // namespace

bool ouvido_so_por(pid_t pid, std::uint16_t porta) {
  const auto escutando = ouvintes(porta);
  if (escutando.empty()) return false;
  const auto proprios = sockets_de(pid);
  return std::ranges::all_of(escutando, [&](unsigned long i) { return proprios.contains(i); });
}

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
              ClienteIa::novo("http://127.0.0.1:" + std::to_string(*porta), chave), *porta);
  if (auto pronto = motor.esperar_pronto(limite, parar); !pronto)
    return std::unexpected(pronto.error());
  return motor;
}

std::expected<void, ErroIa> Motor::esperar_pronto(std::chrono::milliseconds limite,
                                                  std::stop_token parar) const {
  const auto inicio = std::chrono::steady_clock::now();
  // Only the status counts; the body is never looked at.
  http::Pedido saude{.url = cliente_.base() + "/health", .limite_corpo = 64 * 1024};
  if (cliente_.chave())
    saude.cabecalhos.push_back({"Authorization", "Bearer " + *cliente_.chave()});
  // The port was free a moment before the server was started, and anyone on
  // this machine can read it from the server's command line: whoever took it
  // first would be sent the key. Once the server listens there, nobody else can.
  bool porta_do_servidor = false;
  while (true) {
    if (std::chrono::steady_clock::now() - inicio >= limite)
      return std::unexpected(ErroIa::NaoIniciou{"demorou demais para carregar o modelo"});
    if (parar.stop_requested())
      return std::unexpected(ErroIa::NaoIniciou{"a partida foi cancelada"});
    if (auto saida = processo_.terminou())
      return std::unexpected(ErroIa::NaoIniciou{"o processo saiu (" + *saida + ")"});
    porta_do_servidor = porta_do_servidor || ouvido_so_por(processo_.pid(), porta_);
    if (porta_do_servidor)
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
