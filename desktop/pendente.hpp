// What waits for the person's answer, and the replies that the page renders.
//
// Every successful reply of the assistant becomes a `Saida` (the JSON object
// the page draws, tagged by "tipo") through `para_saida`, which at the same
// moment replaces the one pending change of the program: a staged write to
// confirm, a list of links or notes to choose from, or nothing. A pending
// change belongs to the connection whose assistant gave the reply: a reply that
// comes after a sign-out or another connection is still drawn, but leaves the
// slot to the connection now in place.
#pragma once

#include "core/acao/acao.hpp"
#include "core/api/registros.hpp"
#include "core/api/registros_notas.hpp"
#include "core/assistente/escrita.hpp"
#include "core/assistente/resposta.hpp"
#include "core/base/json.hpp"
#include "core/base/uniao.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::desktop {

struct Estado;

struct CasosPendente {
  struct Escrita {
    assistente::Escrita escrita;
  };
  // `itens` in the order the page was shown them: `escolher` sends a position.
  struct Escolher {
    acao::Acao acao;
    std::vector<api::Favorito> itens;
  };
  struct EscolherNota {
    acao::Acao acao;
    std::vector<api::NotaResumo> itens;
  };

  using Variante = std::variant<Escrita, Escolher, EscolherNota>;
};

class Pendente : public Uniao<CasosPendente> {
 public:
  using Uniao::Uniao;
};

// The reply to the page, replacing whatever was pending by what this reply
// asks the person (or by nothing), only while the connection counted `geracao`
// (the one whose assistant replied) is still the current one; otherwise the
// slot stays as it is. Never fails.
json::Valor para_saida(Estado& estado, assistente::Resposta resposta, std::uint64_t geracao);

// The text a command rejects with: a refused credential gets the program's
// own sentence, anything else its display text.
std::string texto_erro(const assistente::Erro& erro);
std::string texto_erro(const api::ErroApi& erro);

inline constexpr std::string_view chave_recusada =
    "Chave inválida, vencida ou revogada. Conecte de novo com uma chave nova.";
inline constexpr std::string_view sem_conexao = "Conecte sua chave primeiro.";

// The reply of `pedir`, `executar`, `escolher`, `manual` and `abrir_nota`.
struct RespostaPedido {
  json::Valor saida;
  bool pela_ia = false;  // "caminho": "ia", else "direto"
  std::chrono::milliseconds ms{0};
};

}  // namespace quorvel::desktop

namespace quorvel::json {
// {"saida", "caminho", "ms"}, in this order.
template <>
struct Escritor<desktop::RespostaPedido> {
  static Valor escrever(const desktop::RespostaPedido& resposta);
};
}  // namespace quorvel::json
