// Packages, and the two probes of the service's published API description.
#include <string>

#include "core/api/operacoes.hpp"
#include "core/api/pacotes.hpp"

namespace quorvel::api {
namespace {

using operacoes::ou_nulo;
using operacoes::repassar;
using operacoes::so_dados;

// Larger descriptions are refused rather than held whole in memory.
constexpr std::size_t max_descricao = 16 * 1024 * 1024;

// Some callers pass the service's own text: only an identifier of the form
// apelido.nome may reach the path, so no text can choose another path.
Resultado<std::string> caminho_do_pacote(std::string_view identificador,
                                         std::string_view resto = "") {
  // A refused identifier fails at once, with no request sent and identificador_recusado as the
  // message.
  if (!identificador_valido(identificador))
    return std::unexpected(ErroApi::Invalido{std::string(identificador_recusado)});
  // resto is appended unchecked; the callers here pass only "" or the literal "/carregar".
  return "/pacotes/" + std::string(identificador) + std::string(resto);
}

// The description is public: whatever the status, a JSON body is read as the
// description.
Resultado<bool> descricao_tem(const ApiQuorvel& api, std::string_view ponteiro) {
  // publico fetches with a cap of max_descricao bytes; the reply's status is not looked at.
  auto r = api.publico("/openapi.json", max_descricao);
  if (!r) return std::unexpected(std::move(r.error()));
  // A body cut at the cap is refused as a whole rather than parsed in part.
  if (r->corpo_excedido)
    return std::unexpected(ErroApi::Rede{"a descrição da API é grande demais"});
  auto descricao = json::analisar_resposta(r->corpo);
  if (!descricao) return std::unexpected(ErroApi::Rede{"a descrição da API não é JSON"});
  // contains is true when the pointer's path exists in the description, whatever value sits there.
  return descricao->contains(json::Valor::json_pointer(std::string(ponteiro)));
}

}  // namespace

Resultado<std::vector<PacoteResumo>> pacotes(const ApiQuorvel& api) {
  return so_dados(api.chamar<std::vector<PacoteResumo>>(Metodo::Get, "/pacotes"));
}

Resultado<Pacote> pacote(const ApiQuorvel& api, std::string_view identificador) {
  auto caminho = caminho_do_pacote(identificador);
  if (!caminho) return std::unexpected(std::move(caminho.error()));
  // The request goes out only once the identifier has passed the check above.
  return so_dados(api.chamar<Pacote>(Metodo::Get, *caminho));
}

Resultado<PacoteResumo> criar_pacote(const ApiQuorvel& api, std::string_view nome,
                                     std::optional<std::string_view> descricao,
                                     std::optional<std::uint64_t> pasta) {
  // The package name is sent under the key "slug".
  json::Valor corpo{{"slug", nome}};
  // An empty description counts as none and is left out, as is a missing folder.
  if (descricao && !descricao->empty()) corpo["descricao"] = *descricao;
  if (pasta) corpo["pasta"] = *pasta;
  return so_dados(api.chamar<PacoteResumo>(Metodo::Post, "/pacotes", {}, std::move(corpo)));
}

Resultado<CargaPacote> carregar_pacote(const ApiQuorvel& api, std::string_view identificador) {
  auto caminho = caminho_do_pacote(identificador, "/carregar");
  if (!caminho) return std::unexpected(std::move(caminho.error()));
  // A plain load always asks for the "adicionar" mode.
  return so_dados(
      api.chamar<CargaPacote>(Metodo::Post, *caminho, {}, json::Valor{{"modo", "adicionar"}}));
}

Resultado<PacoteCriado> criar_pacote_completo(const ApiQuorvel& api, std::string_view nome,
                                              std::optional<std::string_view> descricao,
                                              std::optional<std::uint64_t> pasta, bool codigo,
                                              bool publico) {
  // Every member is sent: descricao and pasta go as null when absent, unlike criar_pacote, which
  // leaves them out. The reply's data is carried whole as PacoteCriado.
  return repassar<PacoteCriado>(
      api.chamar<json::Valor>(Metodo::Post, "/pacotes", {},
                              json::Valor{{"slug", nome},
                                          {"descricao", ou_nulo(descricao)},
                                          {"pasta", ou_nulo(pasta)},
                                          {"completo", true},
                                          {"codigo", codigo},
                                          {"publico", publico}}));
}

Resultado<CargaCompleta> carregar_pacote_completo(const ApiQuorvel& api,
                                                  std::string_view identificador,
                                                  std::optional<std::string_view> codigo) {
  auto caminho = caminho_do_pacote(identificador, "/carregar");
  if (!caminho) return std::unexpected(std::move(caminho.error()));
  // completo is always true, and a missing access code is sent as null.
  return repassar<CargaCompleta>(api.chamar<json::Valor>(
      Metodo::Post, *caminho, {}, json::Valor{{"completo", true}, {"codigo", ou_nulo(codigo)}}));
}

Resultado<json::Valor> excluir_pacote(const ApiQuorvel& api, std::string_view identificador) {
  auto caminho = caminho_do_pacote(identificador);
  if (!caminho) return std::unexpected(std::move(caminho.error()));
  return so_dados(api.chamar<json::Valor>(Metodo::Delete, *caminho));
}

Resultado<bool> aceita_excluir_pacote(const ApiQuorvel& api) {
  // In a JSON pointer "~1" stands for "/", so this asks whether the path
  // "/pacotes/{identificador}" has a delete operation.
  return descricao_tem(api, "/paths/~1pacotes~1{identificador}/delete");
}

Resultado<bool> aceita_pasta_no_pacote(const ApiQuorvel& api) {
  // True when the JSON body schema of POST "/pacotes" declares a property "pasta".
  return descricao_tem(
      api, "/paths/~1pacotes/post/requestBody/content/application~1json/schema/properties/pasta");
}

}  // namespace quorvel::api
