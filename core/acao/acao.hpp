// One action of the assistant: its kind and the texts the kind needs. Typed requests end
// as one (through the router or the local model's answer), the page sends one to
// `executar`, and the manual operations build their own with `Acao::nova`.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/api/registros.hpp"
#include "core/base/json.hpp"

namespace quorvel::acao {

// In this order: lists and masks elsewhere use the position.
enum class TipoAcao {
  buscar,
  listar,
  listar_pastas,
  adicionar,
  mover,
  renomear_favorito,
  criar_pasta,
  renomear_pasta,
  excluir,
  excluir_pasta,
  listar_notas,
  buscar_notas,
  ver_nota,
  criar_nota,
  acrescentar_nota,
  editar_nota,
  renomear_nota,
  excluir_nota,
  nao_entendi,
};

// Whether the kind changes the person's data, and so is staged for confirmation.
constexpr bool escreve(TipoAcao tipo) {
  return (tipo >= TipoAcao::adicionar && tipo <= TipoAcao::excluir_pasta) ||
         (tipo >= TipoAcao::criar_nota && tipo <= TipoAcao::excluir_nota);
}

// An empty text means the text was not given. Copies are deep.
struct Acao {
  TipoAcao acao = TipoAcao::buscar;
  std::string busca;
  std::string pasta;  // a link folder's name, never an id
  std::string pasta_nova_nome;
  std::string titulo;
  std::string url;
  std::optional<api::Ordem> ordem;
  std::string nota_busca;
  std::string nota_titulo;
  std::string nota_texto;  // Markdown
  std::string nota_instrucao;
  std::string resposta;

  // A record of that kind with every text empty and no order.
  static Acao nova(TipoAcao tipo);

  // The readers never trim; their error is the JSON reader's text. The text reader, used
  // on the model's answer, ends it with the line and column where reading stopped and
  // refuses a key given twice in one object.
  static std::expected<Acao, std::string> ler(const json::Valor& valor);
  static std::expected<Acao, std::string> ler_texto(std::string_view texto);

  // Strips Unicode white space from both ends of the ten texts; the kind and the order stay.
  Acao& limpa() &;
  Acao limpa() &&;

  bool operator==(const Acao&) const = default;
};

}  // namespace quorvel::acao

namespace quorvel::json {

template <>
struct Registro<acao::TipoAcao> {
  static constexpr std::array<std::string_view, 19> variantes{
      "buscar",        "listar",         "listar_pastas",
      "adicionar",     "mover",          "renomear_favorito",
      "criar_pasta",   "renomear_pasta", "excluir",
      "excluir_pasta", "listar_notas",   "buscar_notas",
      "ver_nota",      "criar_nota",     "acrescentar_nota",
      "editar_nota",   "renomear_nota",  "excluir_nota",
      "nao_entendi"};
};

// Only `acao` is required; the array form takes the fields in this order.
template <>
struct Registro<acao::Acao> {
  using R = acao::Acao;
  static constexpr std::string_view nome = "Acao";
  static constexpr std::tuple campos{obrigatorio("acao", &R::acao),
                                     padrao("busca", &R::busca),
                                     padrao("pasta", &R::pasta),
                                     padrao("pasta_nova_nome", &R::pasta_nova_nome),
                                     padrao("titulo", &R::titulo),
                                     padrao("url", &R::url),
                                     opcional("ordem", &R::ordem),
                                     padrao("nota_busca", &R::nota_busca),
                                     padrao("nota_titulo", &R::nota_titulo),
                                     padrao("nota_texto", &R::nota_texto),
                                     padrao("nota_instrucao", &R::nota_instrucao),
                                     padrao("resposta", &R::resposta)};
};

}  // namespace quorvel::json
