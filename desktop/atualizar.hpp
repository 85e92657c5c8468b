// Self-update of the application image: the check, the watcher that tells the
// page about a newer version, and the install that downloads it, proves its
// signature, puts it in place of the running image and restarts the program.
// Only a program that runs from an application image (`tomar_imagem`) updates
// itself. The desktop entry of such an image: atualizar_menu.hpp.
#pragma once

#include "core/base/json.hpp"
#include "desktop/aplicacao.hpp"
#include "desktop/atualizar_assinatura.hpp"
#include "shell/comando.hpp"
#include "shell/manifesto.hpp"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace quorvel::desktop::atualizar {

// The answer of a check; the reply of `atualizacao_verificar` and the payload of
// the event "atualizacao".
struct Atualizacao {
  bool pode = false;
  std::string atual;
  std::optional<std::string> nova;
  std::optional<std::string> notas;
};
json::Valor para_json(const Atualizacao& a);

inline constexpr std::string_view falha_procura = "Não deu para procurar atualização: ";
inline constexpr std::string_view falha_instalacao = "A atualização falhou (nada foi trocado): ";
inline constexpr std::string_view ja_e_a_mais_nova = "Você já tem a versão mais nova.";

// The self-updater of one manifest address and one key, for the running version.
class Atualizador {
 public:
  using Progresso =
      std::function<void(std::uint64_t recebidos, std::optional<std::uint64_t> total)>;

  // Fails, with its text, when there is no address or the key does not read.
  // An update's signature must name `edicao` (contexto::edicao) besides its
  // version and this platform.
  static std::expected<Atualizador, std::string> criar(const shell::ConfigAtualizador& config,
                                                       std::string versao_atual,
                                                       std::string edicao);

  // The offer of the manifest when its version is newer than the running one.
  std::expected<std::optional<Oferta>, std::string> procurar() const;

  // Downloads the offer beside `imagem`, proves it and puts it in its place.
  // On any failure `imagem` is left as it was and the text says why.
  std::expected<void, std::string> instalar(const Oferta& oferta,
                                            const std::filesystem::path& imagem,
                                            const Progresso& progresso) const;

 private:
  Atualizador(std::string endereco, ChavePublica chave, Versao atual, std::string edicao)
      : endereco_(std::move(endereco)),
        chave_(chave),
        atual_(std::move(atual)),
        edicao_(std::move(edicao)) {}
  std::string endereco_;
  ChavePublica chave_;
  Versao atual_;
  std::string edicao_;
};

// The variables that an image's runtime exports to everything its payload starts.
inline constexpr std::array<const char*, 4> variaveis_da_imagem = {"APPIMAGE", "APPDIR", "ARGV0",
                                                                   "OWD"};

// The application image this program runs from: `APPIMAGE`'s value (even an
// empty one), when `APPDIR` is set too and is the image's own mount: the
// mount point that this program's own executable lies on (the deepest one
// above it), other than the root. The runtime exports those variables to
// every program started from an image's payload, so a terminal or launcher
// that runs as an image hands its own on, naming its image, not ours; and a
// folder that merely lies above the executable (the home folder, the root) is
// no image's. Then removes the four variables from the environment, so that
// no child of this program (browser, file opener, model server, ...) inherits
// them. Call once at start-up, before any thread starts.
std::optional<std::string> tomar_imagem();

// The mount that `programa` lies on: of the mount points in `tabela` (the text
// of /proc/self/mountinfo, the point in the fifth field of each line), the
// deepest that holds it; of mounts stacked on one point, the last listed.
std::optional<std::filesystem::path> montagem_de(std::string_view tabela,
                                                 const std::filesystem::path& programa);

// The check: "pode" false outside an application image, else the manifest's offer.
std::expected<Atualizacao, std::string> procurar(const Aplicacao& app);

struct Periodos {
  std::chrono::milliseconds primeira{std::chrono::seconds(20)};
  std::chrono::milliseconds intervalo{std::chrono::hours(6)};
};

// The watcher's thread: a check after `primeira`, then one `intervalo` after
// each check ends, telling the page ("atualizacao") whenever a newer version is
// offered. It stops, and is waited for, when its owner goes.
class Vigia {
 public:
  Vigia(const Aplicacao& app, Periodos periodos);
  ~Vigia();
  Vigia(const Vigia&) = delete;
  Vigia& operator=(const Vigia&) = delete;

 private:
  std::mutex trava_;
  std::condition_variable acordar_;
  bool parar_ = false;
  std::thread fio_;
};

// Starts the watcher when the program runs as an application image; none
// otherwise, nor when no thread can be had for it.
std::unique_ptr<Vigia> vigiar(const Aplicacao& app, Periodos periodos = {});

// The page's commands. A check asked for while the page's last one still runs
// shares that one's answer.
shell::Resultado atualizacao_verificar(const Aplicacao& app);
// On success the program restarts and the page gets no reply.
shell::Resultado atualizacao_instalar(const Aplicacao& app);

// The restarted program's first step: while the copy that installed it still
// runs, it holds the single-instance name, and a start would only hand it the
// command line. Waits (a minute at most) for that copy's end when started with
// its marker; does nothing otherwise.
void esperar_antecessor();

}  // namespace quorvel::desktop::atualizar
