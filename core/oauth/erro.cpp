/*
 * Maps each case of the sign-in error to the text shown to the person, through `std::visit`.
 * `Rede` and `Local` append their detail, and `Cancelado` returns `texto_cancelado` exactly, so
 * the page can recognise it.
 */
#include "core/oauth/erro.hpp"

namespace quorvel::oauth {

std::string ErroOauth::texto() const {
  struct Visitante {
    std::string operator()(const Rede& r) const { return "sem conexão com o site: " + r.detalhe; }
    std::string operator()(const Mensagem& m) const { return m.texto; }
    std::string operator()(const Negado&) const {
      return "Você não autorizou o Quorvel Desktop no site.";
    }
    std::string operator()(const TempoEsgotado&) const {
      return "O tempo para autorizar acabou. Tente de novo.";
    }
    std::string operator()(const Cancelado&) const { return std::string(texto_cancelado); }
    std::string operator()(const Local& l) const { return "erro local: " + l.erro.message(); }
  };
  return std::visit(Visitante{}, variante());
}

}  // namespace quorvel::oauth
