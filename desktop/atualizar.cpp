#include "desktop/atualizar.hpp"

#include "core/base/descritor.hpp"
#include "core/base/http.hpp"
#include "desktop/context/manifesto.hpp"
#include "desktop/imediatos.hpp"
#include "desktop/motor.hpp"
#include "quorvel/configuracao.hpp"
#include "shell/glib.hpp"
#include "shell/instancia.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <system_error>

namespace quorvel::desktop::atualizar {

namespace fs = std::filesystem;

namespace {

constexpr auto tempo_manifesto = std::chrono::seconds(30);
constexpr std::size_t limite_manifesto = 1024 * 1024;
// An image with the model inside is large; past this a server is only filling the disk.
constexpr std::uint64_t limite_imagem = 8ULL * 1024 * 1024 * 1024;
constexpr auto tempo_download = std::chrono::hours(2);
constexpr long max_redirecionamentos = 5;

// The restarted program's descriptor that stays open while the old copy lives.
constexpr std::string_view marca_antecessor = "QUORVEL_FIM_ANTERIOR";
constexpr int descritor_antecessor = 3;
constexpr auto espera_antecessor = std::chrono::minutes(1);

std::string erro_do_sistema(std::string_view o_que) {
  return std::string(o_que) + ": " + std::strerror(errno);
}

// A field of the mount table as the kernel wrote it, with its octal escapes
// (\040 for a blank; also a tab, a line feed and a backslash) read back.
std::string desescapar(std::string_view campo) {
  const auto octal = [&](std::size_t i) { return campo[i] >= '0' && campo[i] <= '7'; };
  std::string texto;
  for (std::size_t i = 0; i < campo.size(); ++i) {
    if (campo[i] == '\\' && i + 3 < campo.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      texto += static_cast<char>((campo[i + 1] - '0') * 64 + (campo[i + 2] - '0') * 8 +
                                 (campo[i + 3] - '0'));
      i += 3;
    } else {
      texto += campo[i];
    }
  }
  return texto;
}

// Whether `pasta` holds `caminho`, comparing whole path components:
// /tmp/.mount_ab does not hold /tmp/.mount_abc.
bool contem(const fs::path& pasta, const fs::path& caminho) {
  return std::ranges::mismatch(pasta, caminho).in1 == pasta.end();
}

// The fifth field of a line of the mount table. The kernel puts one blank
// between fields and escapes only a blank, a tab, a line feed and a backslash
// inside one: any other byte, a vertical tab, a form feed or a carriage return
// among them, is part of the field.
std::optional<std::string_view> quinto_campo(std::string_view linha) {
  for (int i = 0; i < 4; ++i) {
    const auto espaco = linha.find(' ');
    if (espaco == std::string_view::npos) return std::nullopt;
    linha.remove_prefix(espaco + 1);
  }
  return linha.substr(0, linha.find(' '));
}

}  // namespace

std::optional<fs::path> montagem_de(std::string_view tabela, const fs::path& programa) {
  std::optional<fs::path> achada;
  std::size_t profundidade = 0;
  std::istringstream linhas{std::string(tabela)};
  for (std::string linha; std::getline(linhas, linha);) {
    const auto campo = quinto_campo(linha);
    if (!campo) continue;
    fs::path ponto = desescapar(*campo);
    const auto partes = static_cast<std::size_t>(std::ranges::distance(ponto));
    if (contem(ponto, programa) && (!achada || partes >= profundidade)) {
      achada = std::move(ponto);
      profundidade = partes;
    }
  }
  return achada;
}

namespace {

// Whether `pasta` is the image runtime's own mount of this program: the mount
// that this program's executable lies on, by the real paths. The root is a
// mount too, and the one a plain install lies on, but it never is the
// runtime's: the runtime mounts its payload on a folder it makes for it.
bool montagem_do_programa(const fs::path& pasta) {
  std::error_code ec;
  if (!pasta.is_absolute()) return false;
  const auto programa = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return false;
  const auto real = fs::canonical(pasta, ec);
  if (ec || real == real.root_path()) return false;
  std::ifstream arquivo("/proc/self/mountinfo");
  const std::string tabela{std::istreambuf_iterator<char>(arquivo), {}};
  return montagem_de(tabela, programa) == real;
}

http::Cliente cliente(std::chrono::milliseconds tempo) {
  return http::Cliente(http::Opcoes{.tempo_total = tempo,
                                    .agente = "QuorvelDesktop",
                                    .max_redirecionamentos = max_redirecionamentos});
}

// The temporary file beside the image: removed unless it became the image.
class Temporario {
 public:
  static std::expected<Temporario, std::string> criar(const fs::path& pasta,
                                                      const std::string& nome) {
    std::string modelo = (pasta / ("." + nome + ".XXXXXX")).string();
    const int fd = ::mkostemp(modelo.data(), O_CLOEXEC);
    if (fd < 0)
      return std::unexpected(erro_do_sistema("não foi possível criar o arquivo temporário"));
    return Temporario(Descritor(fd), modelo);
  }
  Temporario(Temporario&&) = default;
  ~Temporario() {
    if (!caminho_.empty()) ::unlink(caminho_.c_str());
  }
  int fd() const { return fd_.get(); }
  const std::string& caminho() const { return caminho_; }
  void fechar() { fd_.fechar(); }
  // Now the image's own name: nothing left to remove.
  void colocado() { caminho_.clear(); }

 private:
  Temporario(Descritor fd, std::string caminho)
      : fd_(std::move(fd)), caminho_(std::move(caminho)) {}
  Descritor fd_;
  std::string caminho_;
};

// The signature is checked on the bytes as they lie on the disk: those are
// the bytes that become the image.
std::expected<void, std::string> verificar_arquivo(int fd, const ChavePublica& chave,
                                                   const Assinatura& assinatura, const Alvo& alvo) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(erro_do_sistema("download ilegível"));
  if (info.st_size == 0) return std::unexpected("o download veio vazio");
  const auto tamanho = static_cast<std::size_t>(info.st_size);
  void* mapa = ::mmap(nullptr, tamanho, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapa == MAP_FAILED) return std::unexpected(erro_do_sistema("download ilegível"));
  auto verificado =
      verificar(chave, assinatura, std::string_view(static_cast<const char*>(mapa), tamanho), alvo);
  ::munmap(mapa, tamanho);
  return verificado;
}

// Starts the new image with the marker that makes it wait for this process's
// end, and ends this process. Fails only when the image cannot be started.
std::expected<void, std::string> reiniciar(const fs::path& imagem) {
  int fim[2];
  if (::pipe2(fim, O_CLOEXEC) != 0) return std::unexpected(erro_do_sistema("pipe"));
  shell::Objeto<GSubprocessLauncher> lancador(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
  g_subprocess_launcher_setenv(lancador.get(), marca_antecessor.data(),
                               std::to_string(descritor_antecessor).c_str(), TRUE);
  g_subprocess_launcher_take_fd(lancador.get(), fim[0], descritor_antecessor);
  GError* bruto = nullptr;
  shell::Objeto<GSubprocess> processo(
      g_subprocess_launcher_spawn(lancador.get(), &bruto, imagem.c_str(), nullptr));
  if (!processo) {
    ::close(fim[1]);
    shell::Erro erro(bruto);
    return std::unexpected(std::string(erro->message));
  }
  // The write end `fim[1]` stays open until this process ends, for the kernel
  // to close: that close is the new copy's signal to go on.
  shell::encerrar();
  return {};
}

}  // namespace

std::optional<std::string> tomar_imagem() {
  std::optional<std::string> imagem;
  const char* caminho = g_getenv("APPIMAGE");
  const char* pasta = g_getenv("APPDIR");
  if (caminho && pasta && montagem_do_programa(pasta)) imagem = caminho;
  for (const char* nome : variaveis_da_imagem) g_unsetenv(nome);
  return imagem;
}

json::Valor para_json(const Atualizacao& a) {
  json::Valor v = json::Valor::object();
  v["pode"] = a.pode;
  v["atual"] = a.atual;
  v["nova"] = a.nova ? json::Valor(*a.nova) : json::Valor(nullptr);
  v["notas"] = a.notas ? json::Valor(*a.notas) : json::Valor(nullptr);
  return v;
}

std::expected<Atualizador, std::string> Atualizador::criar(const shell::ConfigAtualizador& config,
                                                           std::string versao_atual,
                                                           std::string edicao) {
  if (config.enderecos.empty()) return std::unexpected("o atualizador não tem endereço");
  auto chave = ler_chave_publica(config.chave_publica);
  if (!chave) return std::unexpected(chave.error());
  auto atual = Versao::ler(versao_atual);
  if (!atual) return std::unexpected("a versão instalada é ilegível: " + versao_atual);
  return Atualizador(config.enderecos.front(), *chave, std::move(*atual), std::move(edicao));
}

std::expected<std::optional<Oferta>, std::string> Atualizador::procurar() const {
  http::Pedido pedido{
      .url = endereco_, .limite_corpo = limite_manifesto, .recusar_anunciado_maior = true};
  const auto resposta = cliente(tempo_manifesto).enviar(pedido);
  if (!resposta) return std::unexpected(resposta.error().texto);
  if (resposta->status < 200 || resposta->status > 299)
    return std::unexpected("o servidor respondeu " + std::to_string(resposta->status));
  if (resposta->corpo_excedido) return std::unexpected("o manifesto é grande demais");
  auto oferta = ler_manifesto(resposta->corpo);
  if (!oferta) return std::unexpected(oferta.error());
  if (!(*Versao::ler(oferta->versao) > atual_)) return std::nullopt;
  return std::move(*oferta);
}

std::expected<void, std::string> Atualizador::instalar(const Oferta& oferta, const fs::path& imagem,
                                                       const Progresso& progresso) const {
  const auto assinatura = ler_assinatura(oferta.assinatura);
  if (!assinatura) return std::unexpected(assinatura.error());
  if (imagem.empty() || !imagem.has_filename())
    return std::unexpected("o caminho da imagem está vazio");
  const fs::path pasta = imagem.has_parent_path() ? imagem.parent_path() : fs::path(".");
  const std::string nome = imagem.filename().string();

  // Two installs at once would write over each other's rename: the second one
  // finds the lock taken and stops.
  Descritor trava(::open((pasta / ("." + nome + ".trava")).c_str(),
                         O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!trava) return std::unexpected(erro_do_sistema("não foi possível criar a trava"));
  if (::flock(trava.get(), LOCK_EX | LOCK_NB) != 0)
    return std::unexpected(errno == EWOULDBLOCK
                               ? std::string("outra atualização já está em andamento")
                               : erro_do_sistema("trava"));

  auto temporario = Temporario::criar(pasta, nome);
  if (!temporario) return std::unexpected(temporario.error());
  std::uint64_t recebidos = 0;
  std::string falha_escrita;
  http::Pedido pedido{.url = oferta.url, .tempo_total = tempo_download};
  pedido.ao_receber = [&](std::string_view pedaco, std::optional<std::uint64_t> total) {
    if ((total && *total > limite_imagem) || recebidos + pedaco.size() > limite_imagem) {
      falha_escrita = "a atualização é grande demais";
      return false;
    }
    if (!escrever_tudo(temporario->fd(), pedaco)) {
      falha_escrita = erro_do_sistema("não foi possível gravar o download");
      return false;
    }
    recebidos += pedaco.size();
    progresso(recebidos, total);
    return true;
  };
  const auto resposta = cliente(tempo_download).enviar(pedido);
  if (!falha_escrita.empty()) return std::unexpected(falha_escrita);
  if (!resposta) return std::unexpected(resposta.error().texto);
  if (resposta->status < 200 || resposta->status > 299)
    return std::unexpected("Download request failed with status: " +
                           std::to_string(resposta->status));

  if (auto ok =
          verificar_arquivo(temporario->fd(), chave_, *assinatura,
                            {.versao = oferta.versao, .edicao = edicao_, .plataforma = plataforma});
      !ok)
    return ok;
  if (::fchmod(temporario->fd(), 0755) != 0 || ::fsync(temporario->fd()) != 0)
    return std::unexpected(erro_do_sistema("não foi possível gravar o download"));
  temporario->fechar();
  if (::rename(temporario->caminho().c_str(), imagem.c_str()) != 0)
    return std::unexpected(erro_do_sistema("não foi possível trocar a imagem"));
  temporario->colocado();
  // The new name lasts only once the folder itself is on the disk.
  if (Descritor d(::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); d) ::fsync(d.get());
  return {};
}

std::expected<Atualizacao, std::string> procurar(const Aplicacao& app) {
  const auto& manifesto = app.shell.manifesto();
  Atualizacao a{.atual = manifesto.versao};
  if (!app.estado.imagem) return a;
  const auto atualizador = Atualizador::criar(manifesto.atualizador, manifesto.versao,
                                              std::string(contexto::edicao(configuracao::com_ia)));
  if (!atualizador) return std::unexpected(atualizador.error());
  auto oferta = atualizador->procurar();
  if (!oferta) return std::unexpected(std::string(falha_procura) + oferta.error());
  a.pode = true;
  if (*oferta) {
    a.nova = (*oferta)->versao;
    a.notas = (*oferta)->notas;
  }
  return a;
}

Vigia::Vigia(const Aplicacao& app, Periodos periodos)
    : fio_([this, app, periodos] {
        std::unique_lock trava(trava_);
        auto espera = periodos.primeira;
        while (!acordar_.wait_for(trava, espera, [this] { return parar_; })) {
          trava.unlock();
          if (const auto a = procurar(app); a && a->nova)
            app.shell.emitir("atualizacao", para_json(*a));
          trava.lock();
          espera = periodos.intervalo;
        }
      }) {}

Vigia::~Vigia() {
  {
    std::lock_guard trava(trava_);
    parar_ = true;
  }
  acordar_.notify_all();
  fio_.join();
}

std::unique_ptr<Vigia> vigiar(const Aplicacao& app, Periodos periodos) {
  if (!app.estado.imagem) return nullptr;
  try {
    return std::make_unique<Vigia>(app, periodos);
  } catch (const std::system_error&) {
    return nullptr;  // no thread for it: the page can still ask
  }
}

shell::Resultado atualizacao_verificar(const Aplicacao& app) {
  // One check at a time: one asked for while another runs waits for it and
  // takes its answer, so a flood of requests makes no flood of checks.
  std::promise<shell::Resultado> esta;
  std::shared_future<shell::Resultado> outra;
  {
    auto em_curso = app.estado.procura_atualizacao.travar();
    if (em_curso->valid())
      outra = *em_curso;
    else
      *em_curso = esta.get_future().share();
  }
  if (outra.valid()) return outra.get();
  const auto a = procurar(app);
  shell::Resultado resposta =
      a ? shell::Resultado(para_json(*a)) : shell::Resultado(std::unexpected(a.error()));
  *app.estado.procura_atualizacao.travar() = {};
  esta.set_value(resposta);
  return resposta;
}

shell::Resultado atualizacao_instalar(const Aplicacao& app) {
  if (!app.estado.imagem)
    return std::unexpected("Esta cópia não se atualiza sozinha. Baixe a nova em " +
                           contexto::site_do_servico(app.estado.api_base) + "/app.");
  const auto& manifesto = app.shell.manifesto();
  const auto atualizador = Atualizador::criar(manifesto.atualizador, manifesto.versao,
                                              std::string(contexto::edicao(configuracao::com_ia)));
  if (!atualizador) return std::unexpected(atualizador.error());
  const auto oferta = atualizador->procurar();
  if (!oferta) return std::unexpected(std::string(falha_procura) + oferta.error());
  if (!*oferta) return std::unexpected(std::string(ja_e_a_mais_nova));
  const fs::path imagem = *app.estado.imagem;
  const auto instalado =
      atualizador->instalar(**oferta, imagem, [&](std::uint64_t n, std::optional<std::uint64_t> t) {
        app.shell.emitir("atualizacao-progresso",
                         json::Valor::array({n, t ? json::Valor(*t) : json::Valor(nullptr)}));
      });
  if (!instalado) return std::unexpected(std::string(falha_instalacao) + instalado.error());
  desligar_ia(app.estado);
  if (auto reiniciado = reiniciar(imagem); !reiniciado)
    return std::unexpected("A atualização foi instalada, mas o Quorvel não reiniciou: " +
                           reiniciado.error());
  return nullptr;
}

void esperar_antecessor() {
  const char* marca = std::getenv(marca_antecessor.data());
  if (!marca) return;
  const std::string valor(marca);
  ::unsetenv(marca_antecessor.data());
  int fd = -1;
  const auto [fim, erro] = std::from_chars(valor.data(), valor.data() + valor.size(), fd);
  struct stat info {};
  if (erro != std::errc{} || fim != valor.data() + valor.size() || fd < 3 ||
      ::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode))
    return;
  Descritor leitura(fd);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  const auto limite = std::chrono::steady_clock::now() + espera_antecessor;
  // Nothing is ever written: the end of the pipe is the end of the old copy.
  for (;;) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
        limite - std::chrono::steady_clock::now());
    if (resta.count() <= 0) return;
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    const int n = ::poll(&p, 1, static_cast<int>(resta.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    char lixo[64];
    const auto lidos = ::read(fd, lixo, sizeof lixo);
    if (lidos == 0 || (lidos < 0 && errno != EINTR && errno != EAGAIN)) return;
  }
}

}  // namespace quorvel::desktop::atualizar
