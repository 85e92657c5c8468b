// What the page shows of the person's data: links with their folders, notes
// with their folders and files, and packages. Each read holds the assistant's
// lock across all of its requests, so it runs one at a time with the
// assistant's commands; none touches the pending change, the engine or the
// events. Nothing is cached: every call asks the service again.
#pragma once

#include "core/api/registros.hpp"
#include "core/api/registros_notas.hpp"
#include "core/base/json.hpp"
#include "desktop/aplicacao.hpp"
#include "shell/comando.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::desktop {

// The reply of `carregar_tudo`.
struct Tudo {
  std::vector<api::Pasta> pastas;  // as the assistant holds them after the refresh
  std::vector<api::Favorito> favoritos;
};

// The reply of `carregar_notas`.
struct Notas {
  std::vector<api::PastaNota> pastas;
  std::vector<api::NotaResumo> notas;
  std::vector<api::ArquivoNota> arquivos;
  api::UsoArquivos uso;
};

// Pages of 100, so at most 2,000 links. One folder's links stop at 5 pages
// and the notes at 10, inside the client.
inline constexpr std::uint32_t paginas_de_tudo = 20;

// Refreshes the assistant's folders, then reads every link by name.
shell::Resultado carregar_tudo(const Aplicacao& app);
// A failure of the note-file list other than a refused key gives no files and
// no use, not a failure: the notes are still worth showing.
shell::Resultado carregar_notas(const Aplicacao& app);
// `pasta` none: the links in no folder.
shell::Resultado links_da_pasta(const Aplicacao& app, std::optional<std::uint64_t> pasta);
shell::Resultado pacotes(const Aplicacao& app);
shell::Resultado pacote(const Aplicacao& app, std::string identificador);

}  // namespace quorvel::desktop

namespace quorvel::json {

template <>
struct Registro<desktop::Tudo> {
  using R = desktop::Tudo;
  static constexpr std::string_view nome = "Tudo";
  static constexpr std::tuple campos{obrigatorio("pastas", &R::pastas),
                                     obrigatorio("favoritos", &R::favoritos)};
};

template <>
struct Registro<desktop::Notas> {
  using R = desktop::Notas;
  static constexpr std::string_view nome = "Notas";
  static constexpr std::tuple campos{
      obrigatorio("pastas", &R::pastas), obrigatorio("notas", &R::notas),
      obrigatorio("arquivos", &R::arquivos), obrigatorio("uso", &R::uso)};
};

}  // namespace quorvel::json
