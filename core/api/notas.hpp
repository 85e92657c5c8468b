// Notes, note folders and note files: one request each over the service
// client's transport, unless said otherwise. A note-folder reference is the
// folder's id in decimal or "sem-pasta", sent unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/arquivos.hpp"
#include "core/api/cliente.hpp"
#include "core/api/registros_notas.hpp"

namespace quorvel::api {

// How `editar_nota` applies new content.
enum class ModoConteudo { acrescentar, substituir };

// A downloaded note file: its bytes and the type recognised from them.
struct ArquivoBaixado {
  std::string bytes;
  TipoArquivo tipo;
};

// The largest note file the program downloads.
inline constexpr std::size_t max_arquivo_nota = 10 * 1024 * 1024;

Resultado<std::pair<std::vector<NotaResumo>, Meta>> notas(const ApiQuorvel& api,
                                                          std::optional<std::string_view> busca,
                                                          std::uint32_t limite,
                                                          std::uint32_t pagina);
// Every summary, at most 10 pages of 100.
Resultado<std::vector<NotaResumo>> todas_notas(const ApiQuorvel& api);
Resultado<Nota> nota(const ApiQuorvel& api, std::uint64_t id);
Resultado<Nota> criar_nota(const ApiQuorvel& api, std::string_view titulo,
                           std::string_view conteudo, std::optional<std::string_view> pasta);
Resultado<Nota> editar_nota(const ApiQuorvel& api, std::uint64_t id,
                            std::optional<std::string_view> titulo,
                            std::optional<std::string_view> pasta,
                            std::optional<std::pair<std::string_view, ModoConteudo>> conteudo);
Resultado<json::Valor> excluir_nota(const ApiQuorvel& api, std::uint64_t id);
Resultado<std::vector<PastaNota>> pastas_notas(const ApiQuorvel& api);
Resultado<PastaNota> criar_pasta_nota(const ApiQuorvel& api, std::string_view nome);
// A new folder that takes in the notes and files that were in no folder.
Resultado<PastaNota> nomear_sem_pasta_nota(const ApiQuorvel& api, std::string_view nome);
Resultado<PastaNota> renomear_pasta_nota(const ApiQuorvel& api, std::uint64_t id,
                                         std::string_view nome);
// `confirmar`: the folder's notes and files go with it.
Resultado<PastaNotaExcluida> excluir_pasta_nota(const ApiQuorvel& api, std::uint64_t id,
                                                bool confirmar);
Resultado<std::pair<std::vector<ArquivoNota>, UsoArquivos>> arquivos_notas(const ApiQuorvel& api);
// Neither size nor type is checked here: the callers do.
Resultado<ArquivoNota> enviar_arquivo_nota(const ApiQuorvel& api, std::string_view nome,
                                           std::string_view dados,
                                           std::optional<std::string_view> pasta);
// At most `max_arquivo_nota` bytes, and only a PDF or an image.
Resultado<ArquivoBaixado> baixar_arquivo_nota(const ApiQuorvel& api, std::uint64_t id);
Resultado<ArquivoNota> mover_arquivo_nota(const ApiQuorvel& api, std::uint64_t id,
                                          std::string_view pasta);
Resultado<json::Valor> excluir_arquivo_nota(const ApiQuorvel& api, std::uint64_t id);

}  // namespace quorvel::api
