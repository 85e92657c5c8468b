/*
 * Writes a launcher entry and its icon under the user's data folder, so the desktop menu starts
 * the application image with "--toggle". The image path passes through two escaping levels of the
 * entry format: quoting inside Exec, then the string-value doubling of backslashes. A path
 * containing "%" is reached through a symbolic link at a fixed path under the data folder. Files
 * are written only when their content differs.
 */
#include "desktop/atualizar_menu.hpp"

#include "icone_menu.hpp"

#include <glib.h>

#include <fstream>
#include <iterator>
#include <system_error>

namespace quorvel::desktop::atualizar {

namespace fs = std::filesystem;

namespace {

// An entry value is a single line, so a line feed or other control character would break the
// entry; such paths are refused.
bool tem_controle(std::string_view texto) {
  for (unsigned char c : texto)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// The string-value level of the format: a backslash is written twice.
std::string valor_texto(std::string_view texto) {
  std::string saida;
  for (char c : texto) {
    if (c == '\\') saida += '\\';
    saida += c;
  }
  return saida;
}

std::optional<std::string> ler(const fs::path& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) return std::nullopt;
  std::string conteudo((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) return std::nullopt;
  return conteudo;
}

// Writes `conteudo` unless the file already holds exactly that.
void gravar_se_mudou(const fs::path& caminho, std::string_view conteudo) {
  // A missing file compares unequal and is written. Directory and write failures go unreported;
  // the content still differs, so the next run tries again.
  if (ler(caminho) == conteudo) return;
  std::error_code erro;
  fs::create_directories(caminho.parent_path(), erro);
  std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
  f.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
}

// Makes `elo` a link to `alvo`, unless it is one already; replaced in one
// step, so a launch never meets it half made.
bool apontar(const fs::path& elo, const fs::path& alvo) {
  std::error_code erro;
  if (const auto atual = fs::read_symlink(elo, erro); !erro && atual == alvo) return true;
  fs::create_directories(elo.parent_path(), erro);
  // The link is built beside `elo` and renamed over it; a leftover from an earlier attempt is
  // removed first.
  const fs::path novo = elo.string() + ".novo";
  fs::remove(novo, erro);
  fs::create_symlink(alvo, novo, erro);
  if (erro) return false;
  fs::rename(novo, elo, erro);
  if (!erro) return true;
  fs::remove(novo, erro);
  return false;
}

std::optional<fs::path> pasta_de_dados() {
  // An empty XDG_DATA_HOME counts as unset; with no HOME either, no menu entry is made.
  if (const char* xdg = g_getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg);
  if (const char* home = g_getenv("HOME")) return fs::path(home) / ".local/share";
  return std::nullopt;
}

}  // namespace

std::span<const std::uint8_t> icone_menu() { return contexto::icone_menu(); }

fs::path elo_da_imagem(const fs::path& dados, std::string_view identificador) {
  return dados / identificador / "quorvel-desktop";
}

std::optional<std::string> exec_da_imagem(std::string_view imagem) {
  if (tem_controle(imagem)) return std::nullopt;
  // The quoting level: inside double quotes these four keep their meaning
  // only behind a backslash; "%" would start a field code.
  std::string citado = "\"";
  // Worked example: /a/b"c becomes "/a/b\"c", then valor_texto turns it into "/a/b\\"c"; 50%
  // becomes 50%%.
  for (char c : imagem) {
    if (c == '"' || c == '$' || c == '\\' || c == '`') citado += '\\';
    if (c == '%') citado += '%';
    citado += c;
  }
  citado += '"';
  return valor_texto(citado) + " --toggle";
}

std::optional<std::string> texto_entrada(std::string_view imagem, const fs::path& icone) {
  const auto exec = exec_da_imagem(imagem);
  const std::string i = icone.string();
  if (!exec || tem_controle(i)) return std::nullopt;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quorvel\n"
         "Comment=Suas pastas do Quorvel ao lado do relógio\n"
         "Exec=" +
         *exec +
         "\n"
         "Icon=" +
         valor_texto(i) +
         "\n"
         "Terminal=false\n"
         "Categories=Utility;Network;\n"
         "StartupNotify=false\n";
}

void integrar_menu(const std::optional<std::string>& imagem, std::string_view identificador) {
  if (!imagem || !g_utf8_validate(imagem->data(), static_cast<gssize>(imagem->size()), nullptr))
    return;
  const auto dados = pasta_de_dados();
  if (!dados) return;
  const auto icone = *dados / "icons/hicolor/128x128/apps/quorvel-app.png";
  const auto png = icone_menu();
  gravar_se_mudou(icone, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  std::string executavel = *imagem;
  // A path with control characters skips the link, since texto_entrada refuses it anyway.
  if (executavel.find('%') != std::string::npos && !tem_controle(executavel)) {
    const auto elo = elo_da_imagem(*dados, identificador);
    std::error_code erro;
    // Made absolute so the link does not depend on the directory it is resolved from.
    const auto absoluto = fs::absolute(executavel, erro);
    if (erro || elo.string().find('%') != std::string::npos || !apontar(elo, absoluto)) return;
    executavel = elo.string();
  }
  if (const auto texto = texto_entrada(executavel, icone))
    gravar_se_mudou(*dados / "applications/quorvelapp.desktop", *texto);
}

}  // namespace quorvel::desktop::atualizar
