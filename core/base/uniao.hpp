// A value that is exactly one of several cases, each a struct of its own.
//
// A type derives from `Uniao<Casos>`, where `Casos` declares every case as a
// nested struct and lists them, in order, as `Variante`. The cases are then
// named through the type itself (`ErroApi::Rede`), each case converts into the
// type, and every such type is asked the same way: `eh<Caso>()`, `como<Caso>()`,
// `tipo()` and `variante()` for a visit.
#pragma once

#include <concepts>
#include <cstddef>
#include <utility>
#include <variant>

namespace quorvel {

template <class Casos>
class Uniao : public Casos {
 public:
  using Variante = typename Casos::Variante;

  template <class V>
  requires std::constructible_from<Variante, V&&> Uniao(V&& variante)
      : variante_(std::forward<V>(variante)) {}

  const Variante& variante() const& { return variante_; }
  Variante&& variante() && { return std::move(variante_); }
  // The case's position in `Variante`.
  std::size_t tipo() const { return variante_.index(); }
  template <class V>
  bool eh() const {
    return std::holds_alternative<V>(variante_);
  }
  template <class V>
  const V* como() const {
    return std::get_if<V>(&variante_);
  }

  // Written out, not defaulted: `Casos` holds only types and has nothing to compare.
  bool operator==(const Uniao& outro) const { return variante_ == outro.variante_; }

 private:
  Variante variante_;
};

}  // namespace quorvel
