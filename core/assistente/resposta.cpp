/*
 * Turns each kind of assistant error into the text shown to the person: service and engine errors
 * give their own text, and the two local cases give a fixed sentence.
 */
#include "core/assistente/resposta.hpp"

namespace quorvel::assistente {

std::string Erro::texto() const {
  struct Visitante {
    std::string operator()(const Api& e) const { return e.erro.texto(); }
    std::string operator()(const Ia& e) const { return e.erro.texto(); }
    std::string operator()(const SemIa&) const {
      return "esse pedido precisa da IA, que não está ligada";
    }
    std::string operator()(const NotaMudou&) const {
      return "A nota mudou enquanto você confirmava. Peça de novo para ver a versão atual.";
    }
  };
  return std::visit(Visitante{}, variante());
}

}  // namespace quorvel::assistente
