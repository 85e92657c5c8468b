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

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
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

// The one slot of what waits for the person's answer. Each change stored in
// it gets a number that its question carries to the page ("pendente"), and
// an answer that names that number acts only while the slot still holds that
// very change: between a question drawn and its answer, another reply may
// have replaced it (a request overtaken by a later one, a manual call, a
// reply the page dropped). An answer that names no number takes whatever
// waits, as it always did.
class SlotPendente {
 public:
  // The answer's number names a change that no longer waits.
  struct Substituido {};

  // Puts `pendente` (or nothing) in place of whatever waits; the number its
  // question carries, or 0 for nothing.
  std::uint64_t gravar(std::optional<Pendente> pendente);
  // A number that no stored change has or will have: the question of a reply
  // that stores nothing (one of an earlier connection) still carries one, and
  // no answer to it finds a change.
  std::uint64_t numerar() { return ++contagem_; }
  // Takes out what waits, leaving the slot empty, when `numero` is none or is
  // the number of what waits; otherwise leaves the slot as it is.
  std::expected<std::optional<Pendente>, Substituido> tirar(std::optional<std::uint64_t> numero);
  std::optional<Pendente> ler() const;
  // The number of what waits, or 0.
  std::uint64_t numero() const;

 private:
  mutable std::mutex trava_;
  std::optional<Pendente> pendente_;
  std::uint64_t numero_ = 0;
  std::atomic<std::uint64_t> contagem_{0};
};

// The reply to the page, replacing whatever was pending by what this reply
// asks the person (or by nothing), only while the connection counted `geracao`
// (the one whose assistant replied) is still the current one; otherwise the
// slot stays as it is. A question ("confirmar", "escolher", "escolher_nota")
// ends with "pendente", the number that its answer names. Never fails.
json::Valor para_saida(Estado& estado, assistente::Resposta resposta, std::uint64_t geracao);

// The text a command rejects with: a refused credential gets the program's
// own sentence, anything else its display text.
std::string texto_erro(const assistente::Erro& erro);
std::string texto_erro(const api::ErroApi& erro);

inline constexpr std::string_view chave_recusada =
    "Chave inválida, vencida ou revogada. Conecte de novo com uma chave nova.";
inline constexpr std::string_view sem_conexao = "Conecte sua chave primeiro.";
// The refusal of a call that names a connection no longer in place: nothing of
// it was staged or sent, and the person learns so where she is.
inline constexpr std::string_view conexao_trocada =
    "Nada foi feito: a conexão mudou enquanto isso. Peça de novo.";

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
