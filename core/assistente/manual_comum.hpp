// What the sources of the manual mode share: how a typed field is cleaned, the
// answers more than one form gives, and the package forms, which live in a
// source of their own. Internal to core/assistente.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "core/assistente/assistente.hpp"
#include "core/texto/texto.hpp"

namespace quorvel::assistente::manual_comum {

inline constexpr std::size_t max_titulo = 255;
inline constexpr std::size_t max_nome_pasta = 100;
inline constexpr std::size_t max_texto_nota = 100'000;
inline constexpr std::size_t max_descricao_pacote = 255;

inline constexpr std::string_view pasta_sumiu = "Essa pasta não existe mais.";
inline constexpr std::string_view pasta_nota_sumiu = "Essa pasta de notas não existe mais.";
inline constexpr std::string_view nada_mudou = "Nada mudou.";

// A typed field trimmed of white space, then cut to `n` characters.
inline std::string aparado(std::string_view campo, std::size_t n) {
  return texto::cortar(texto::aparar(campo), n);
}

// A failed service read or assistant call, as the operation's error.
template <class E>
std::unexpected<Erro> falha(E&& erro) {
  return std::unexpected<Erro>(Erro(std::forward<E>(erro)));
}

inline Resposta responder(std::string_view texto) { return mensagem(std::string(texto)); }

Resultado<Resposta> criar_pacote(Assistente& a, Manual::CriarPacote op);
Resultado<Resposta> carregar_pacote(Assistente& a, Manual::CarregarPacote op);
Resultado<Resposta> excluir_pacote(Assistente& a, Manual::ExcluirPacote op);

}  // namespace quorvel::assistente::manual_comum
