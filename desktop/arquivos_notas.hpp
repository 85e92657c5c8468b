// Note files (PDF documents and images) between the service and the desktop:
// a download goes into a private cache folder and opens in the desktop's
// default application for its kind; an upload takes the bytes the page read
// from the file the person picked.
//
// The cache folder "pdfs", inside the application's cache directory, is the
// owner's alone (0700). A file is written under a temporary name and renamed
// over the old one, so a link planted at its name is replaced, never written
// through. Paths stay bytes all the way to the opener: a cache directory whose
// name is not UTF-8 still opens the file it holds. Files older than a day go
// at the next download; nothing else removes them.
#pragma once

#include "desktop/aplicacao.hpp"
#include "desktop/comandos.hpp"
#include "shell/comando.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::desktop {

inline constexpr std::string_view pasta_dos_arquivos = "pdfs";
inline constexpr std::chrono::seconds idade_maxima_no_cache{86'400};

// Opens a file (its path, as bytes) with the desktop's default application
// for its kind; the error is the opener's text.
using Abridor = std::function<std::expected<void, std::string>(const std::string& caminho)>;

// Through GIO, naming no program and running no command line.
std::expected<void, std::string> abrir_com_o_padrao(const Aplicacao& app,
                                                    const std::string& caminho);

// Where downloads are kept and how they are opened.
struct DestinoArquivos {
  std::string pasta;  // the cache folder, as bytes
  Abridor abrir;
};

// The application's cache directory's "pdfs", opened through GIO.
DestinoArquivos destino_padrao(const Aplicacao& app);

shell::Resultado abrir_pdf_nota(const Aplicacao& app, std::uint64_t id, std::string nome);
shell::Resultado abrir_pdf_nota(const Aplicacao& app, std::uint64_t id, std::string nome,
                                const DestinoArquivos& destino);

// The raw body's bytes (none when the page sent JSON) with the headers
// "x-nome" (the file name, percent-encoded), "x-pasta" (the folder's id in
// decimal; absent or empty: no folder) and "x-conexao" (the connection the
// upload is meant for, `ConexaoPedida`, in decimal; absent or empty: none).
shell::Resultado enviar_pdf_nota(const Aplicacao& app, CorpoBruto corpo);

// Percent-decoding of %XX only ('+' stays), read as UTF-8 with U+FFFD for
// every invalid sequence.
std::string decodificar_url(std::string_view texto);

// A safe name for the cache: the first 80 characters of `nome` (fewer when
// they would not fit a file name with the id before them), with every
// character but letters, digits, blank, '-', '.' and '_' as '_', trimmed of
// '.' and blanks ("arquivo" when nothing is left), ending in `extensao`.
std::string nome_de_arquivo(std::string_view nome, std::string_view extensao);

// Writes the whole file, readable by its owner only, replacing what is there
// at once. Gives the system's error text.
std::expected<void, std::string> gravar_so_para_mim(const std::string& caminho,
                                                    std::string_view bytes);

// Removes the files of the folder last changed more than a day ago. Reports
// nothing: what cannot be read or removed (a subfolder) stays.
void limpar_pdfs_antigos(const std::string& pasta);
void limpar_pdfs_antigos(const std::string& pasta, std::chrono::system_clock::time_point agora);

}  // namespace quorvel::desktop
