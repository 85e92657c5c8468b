// The folder tree and its writes.
#include "core/api/arvore.hpp"

#include "core/api/operacoes.hpp"

#include <array>

namespace quorvel::api {
namespace {

using operacoes::caminho;
using operacoes::ou_nulo;
using operacoes::repassar;

// The collection of each kind, in the order of TipoItem.
constexpr std::array<std::string_view, 3> colecoes{"/favoritos", "/notas", "/arquivos-notas"};
static_assert(colecoes.size() == json::Registro<TipoItem>::variantes.size());

std::string_view colecao(TipoItem tipo) { return colecoes[static_cast<std::size_t>(tipo)]; }

}  // namespace

Resultado<Arvore> arvore(const ApiQuorvel& api) {
  return repassar<Arvore>(api.chamar<json::Valor>(Metodo::Get, "/arvore"));
}

Resultado<PastaArvore> criar_pasta_arvore(const ApiQuorvel& api, std::string_view nome,
                                          std::optional<std::uint64_t> pai) {
  json::Valor corpo{{"nome", nome}};
  // Absent and null differ for the service: no key means the top level.
  if (pai) corpo["pai"] = *pai;
  return repassar<PastaArvore>(
      api.chamar<json::Valor>(Metodo::Post, "/pastas", {}, std::move(corpo)));
}

Resultado<PastaArvore> renomear_pasta_arvore(const ApiQuorvel& api, std::uint64_t id,
                                             std::string_view nome) {
  return repassar<PastaArvore>(api.chamar<json::Valor>(Metodo::Patch, caminho("/pastas", id), {},
                                                       json::Valor{{"nome", nome}}));
}

Resultado<PastaArvore> mover_pasta_arvore(const ApiQuorvel& api, std::uint64_t id,
                                          std::optional<std::uint64_t> pai) {
  // Here the key is always there: null moves the folder to the top level.
  return repassar<PastaArvore>(api.chamar<json::Valor>(Metodo::Patch, caminho("/pastas", id), {},
                                                       json::Valor{{"pai", ou_nulo(pai)}}));
}

Resultado<ExclusaoPasta> excluir_pasta_arvore(const ApiQuorvel& api, std::uint64_t id,
                                              bool confirmar) {
  auto r = repassar<PastaArvoreExcluida>(api.chamar<json::Valor>(
      Metodo::Delete, caminho("/pastas", id), {{"confirmar", confirmar ? "true" : "false"}}));
  if (r) return ExclusaoPasta::Excluida{std::move(*r)};
  // The service names its parameter in the refusal it wants confirmed; no fixed
  // text of this client has the word, so a refused key never reads as a question.
  if (auto texto = r.error().texto(); !confirmar && texto.find("confirmar") != std::string::npos)
    return ExclusaoPasta::PedeConfirmacao{std::move(texto)};
  return std::unexpected(std::move(r.error()));
}

Resultado<ItemArvore> mover_item(const ApiQuorvel& api, TipoItem tipo, std::uint64_t id,
                                 std::optional<std::uint64_t> pasta) {
  // A text here, unlike the folder writes: the item collections take a folder
  // reference, where "sem-pasta" means no folder.
  return repassar<ItemArvore>(api.chamar<json::Valor>(
      Metodo::Patch, caminho(colecao(tipo), id), {},
      json::Valor{{"pasta", pasta ? std::to_string(*pasta) : "sem-pasta"}}));
}

Resultado<ItemArvore> excluir_item(const ApiQuorvel& api, TipoItem tipo, std::uint64_t id) {
  return repassar<ItemArvore>(api.chamar<json::Valor>(Metodo::Delete, caminho(colecao(tipo), id)));
}

Resultado<ItemArvore> editar_link(const ApiQuorvel& api, std::uint64_t id, std::string_view titulo,
                                  std::string_view url) {
  const DadosFavorito dados{.titulo = std::string(titulo), .url = std::string(url)};
  return repassar<ItemArvore>(api.chamar<json::Valor>(
      Metodo::Patch, caminho(colecao(TipoItem::link), id), {}, json::escrever(dados)));
}

}  // namespace quorvel::api
