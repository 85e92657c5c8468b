#include "desktop/arquivos_notas.hpp"
#include "core/api/notas.hpp"

#include "core/api/arquivos.hpp"
#include "core/api/cliente.hpp"
#include "core/base/descritor.hpp"
#include "core/llm/erro.hpp"
#include "core/texto/endereco.hpp"
#include "core/texto/texto.hpp"
#include "desktop/imediatos.hpp"
#include "desktop/pastas.hpp"
#include "shell/glib.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <memory>

namespace quorvel::desktop {

namespace {

constexpr std::size_t max_caracteres_do_nome = 80;
// A file name takes at most 255 bytes: room for the largest id with its "-"
// (21 bytes) and the longest extension with its point (5). Eighty letters of
// many scripts take more than the rest.
constexpr std::size_t max_bytes_do_nome = 255 - 21 - 5;

std::string erro_do_sistema(int numero) { return g_strerror(numero); }

// Visible ASCII and tab: what a header value may hold to be read at all.
bool visivel(std::string_view valor) {
  return !valor.empty() && std::ranges::all_of(valor, [](unsigned char b) {
    return b == '\t' || (b >= 0x20 && b <= 0x7E);
  });
}

std::optional<std::string_view> cabecalho(const std::map<std::string, std::string>& cabecalhos,
                                          const std::string& nome) {
  auto achado = cabecalhos.find(nome);
  if (achado == cabecalhos.end() || !visivel(achado->second)) return std::nullopt;
  return achado->second;
}

// The folder, made when missing, private to its owner, and a folder itself: a
// link in its place would send the files elsewhere.
std::expected<void, std::string> preparar_pasta(const std::string& pasta) {
  if (g_mkdir_with_parents(pasta.c_str(), 0700) != 0)
    return std::unexpected(erro_do_sistema(errno));
  struct stat info {};
  if (lstat(pasta.c_str(), &info) != 0) return std::unexpected(erro_do_sistema(errno));
  if (!S_ISDIR(info.st_mode)) return std::unexpected(erro_do_sistema(ENOTDIR));
  // A folder made by an earlier version kept the system's default bits.
  if ((info.st_mode & 07777) != 0700 && chmod(pasta.c_str(), 0700) != 0)
    return std::unexpected(erro_do_sistema(errno));
  return {};
}

}  // namespace

std::string decodificar_url(std::string_view texto) {
  return llm::texto_utf8(endereco::decodificar_percentual(texto));
}

std::string nome_de_arquivo(std::string_view nome, std::string_view extensao) {
  std::string limpo;
  std::int32_t i = 0;
  const auto tamanho = static_cast<std::int32_t>(nome.size());
  for (std::size_t n = 0; n < max_caracteres_do_nome && i < tamanho; ++n) {
    const auto inicio = i;
    UChar32 c = 0;
    U8_NEXT(nome.data(), i, tamanho, c);
    const bool fica = c >= 0 && (texto::e_alfanumerico(static_cast<char32_t>(c)) || c == ' ' ||
                                 c == '-' || c == '.' || c == '_');
    const auto caractere =
        fica ? nome.substr(static_cast<std::size_t>(inicio), static_cast<std::size_t>(i - inicio))
             : std::string_view("_");
    if (limpo.size() + caractere.size() > max_bytes_do_nome) break;
    limpo += caractere;
  }
  const auto primeiro = limpo.find_first_not_of(". ");
  limpo = primeiro == std::string::npos
              ? std::string()
              : limpo.substr(primeiro, limpo.find_last_not_of(". ") - primeiro + 1);
  if (limpo.empty()) limpo = "arquivo";

  const auto minusculo = texto::minusculas(limpo);
  const std::string sufixo = "." + std::string(extensao);
  if (minusculo.ends_with(sufixo) || (extensao == "jpg" && minusculo.ends_with(".jpeg")))
    return limpo;
  return limpo + sufixo;
}

std::expected<void, std::string> gravar_so_para_mim(const std::string& caminho,
                                                    std::string_view bytes) {
  // A new file of our own beside the target, then one rename: whatever was at
  // the name (an older copy, a planted link) is replaced, never written through,
  // and no reader ever sees half a file.
  const auto barra = caminho.rfind('/');
  std::string temporario =
      (barra == std::string::npos ? std::string() : caminho.substr(0, barra + 1)) +
      ".quorvel-XXXXXX";
  const int fd = g_mkstemp_full(temporario.data(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(erro_do_sistema(errno));
  std::expected<void, std::string> escrito;
  if (!escrever_tudo(fd, bytes)) escrito = std::unexpected(erro_do_sistema(errno));
  if (close(fd) != 0 && escrito) escrito = std::unexpected(erro_do_sistema(errno));
  if (escrito && rename(temporario.c_str(), caminho.c_str()) != 0)
    escrito = std::unexpected(erro_do_sistema(errno));
  if (!escrito) unlink(temporario.c_str());
  return escrito;
}

void limpar_pdfs_antigos(const std::string& pasta) {
  limpar_pdfs_antigos(pasta, std::chrono::system_clock::now());
}

void limpar_pdfs_antigos(const std::string& pasta, std::chrono::system_clock::time_point agora) {
  const int fd_pasta = open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_pasta < 0) return;
  // Owns fd_pasta from here on.
  const shell::Unico<DIR, closedir> lista(fdopendir(fd_pasta));
  if (!lista) {
    close(fd_pasta);
    return;
  }
  while (const auto* entrada = readdir(lista.get())) {
    const std::string_view nome = entrada->d_name;
    if (nome == "." || nome == "..") continue;
    // The entry itself: a link's age is its own, and removing it leaves its
    // target alone.
    struct stat info {};
    if (fstatat(fd_pasta, entrada->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const auto modificado = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) +
            std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    if (modificado > agora) continue;
    if (std::chrono::floor<std::chrono::seconds>(agora - modificado) > idade_maxima_no_cache)
      unlinkat(fd_pasta, entrada->d_name, 0);  // a subfolder refuses, and stays
  }
}

std::expected<void, std::string> abrir_com_o_padrao(const Aplicacao& app,
                                                    const std::string& caminho) {
  GError* erro = nullptr;
  // A file URI carries the path's bytes percent-encoded, whatever they are.
  shell::Texto uri(g_filename_to_uri(caminho.c_str(), nullptr, &erro));
  if (!uri) {
    shell::Erro dono(erro);
    return std::unexpected(dono ? std::string(dono->message) : "endereço de arquivo inválido");
  }
  // For a file address the desktop's handler is the default application of its kind.
  return abrir_no_navegador(app, uri.get());
}

DestinoArquivos destino_padrao(const Aplicacao& app) {
  return {app.shell.diretorio_cache() + "/" + std::string(pasta_dos_arquivos),
          [app](const std::string& caminho) { return abrir_com_o_padrao(app, caminho); }};
}

shell::Resultado abrir_pdf_nota(const Aplicacao& app, std::uint64_t id, std::string nome) {
  return abrir_pdf_nota(app, id, std::move(nome), destino_padrao(app));
}

shell::Resultado abrir_pdf_nota(const Aplicacao& app, std::uint64_t id, std::string nome,
                                const DestinoArquivos& destino) {
  app.estado.usou();
  auto baixado = [&]() -> std::expected<api::ArquivoBaixado, std::string> {
    auto assistente = app.estado.assistente.travar();
    if (!*assistente) return std::unexpected(std::string(sem_conexao));
    // At most one byte past the limit is read, announced length or not; the
    // client refuses what is too long or neither a PDF nor an image.
    auto r = api::baixar_arquivo_nota((*assistente)->api, id);
    if (!r) return std::unexpected(texto_erro(r.error()));
    return std::move(*r);
  }();
  if (!baixado) return std::unexpected(std::move(baixado.error()));

  // The disk and the opener without the assistant's lock.
  if (auto pronta = preparar_pasta(destino.pasta); !pronta) return std::unexpected(pronta.error());
  limpar_pdfs_antigos(destino.pasta);
  const auto caminho = destino.pasta + "/" + std::to_string(id) + "-" +
                       nome_de_arquivo(nome, baixado->tipo.extensao);
  if (auto gravado = gravar_so_para_mim(caminho, baixado->bytes); !gravado)
    return std::unexpected("Não deu para guardar o arquivo: " + gravado.error());
  // On failure the file stays in the cache.
  if (auto aberto = destino.abrir(caminho); !aberto)
    return std::unexpected("Não deu para abrir o arquivo: " + aberto.error());
  return nullptr;
}

shell::Resultado enviar_pdf_nota(const Aplicacao& app, CorpoBruto bruto) {
  const auto& corpo = bruto.bytes;
  const auto& cabecalhos = bruto.cabecalhos;
  // The body and the headers are checked before anything is marked or locked.
  if (!corpo) return std::unexpected("Envie o arquivo.");
  if (corpo->size() > api::max_arquivo_nota)
    return std::unexpected("O arquivo pode ter até 10 MB.");
  if (!api::tipo_arquivo(*corpo))
    return std::unexpected("Só dá para enviar PDF ou imagem (JPG, PNG, WebP, GIF).");
  const auto nome_cru = cabecalho(cabecalhos, "x-nome");
  const std::string nome = nome_cru ? decodificar_url(*nome_cru) : std::string();
  // Taken as it comes, not percent-decoded.
  const auto pasta = cabecalho(cabecalhos, "x-pasta");
  if (pasta && !std::ranges::all_of(*pasta, [](char c) { return c >= '0' && c <= '9'; }))
    return std::unexpected("Pasta inválida.");
  ConexaoPedida conexao;
  if (const auto texto = cabecalho(cabecalhos, "x-conexao")) {
    std::uint64_t numero = 0;
    const auto* fim = texto->data() + texto->size();
    const auto [onde, erro] = std::from_chars(texto->data(), fim, numero);
    if (erro != std::errc() || onde != fim) return std::unexpected("Conexão inválida.");
    conexao = numero;
  }

  app.estado.usou();
  auto assistente = app.estado.assistente.travar();
  if (!*assistente) return std::unexpected(std::string(sem_conexao));
  if (!app.estado.na_conexao(conexao)) return std::unexpected(std::string(conexao_trocada));
  if (!(*assistente)->pode("notas:escrever"))
    return std::unexpected("Sua chave não pode criar notas nem enviar arquivos.");
  auto enviado = api::enviar_arquivo_nota((*assistente)->api, nome, *corpo, pasta);
  if (!enviado) return std::unexpected(texto_erro(enviado.error()));
  return json::escrever(*enviado);
}

}  // namespace quorvel::desktop
