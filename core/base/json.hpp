// JSON values keep their keys in insertion order: request bodies, schemas and
// replies to the page are written in the order the code builds them.
//
// Records take part in reading and writing through two customisation points:
//   template <> struct Leitor<T>  { static std::expected<T, std::string> ler(const Valor&); };
//   template <> struct Escritor<T> { static Valor escrever(const T&); };
// The error text of a reader is the reader's own message ("missing field `x`", ...),
// worded as the service's own JSON library words it, since those texts reach the person.
//
// Most records need neither specialisation: they describe their fields once in a
// Registro<T> specialisation and the generic reader and writer below follow it.
//
//   template <> struct Registro<api::PastaRef> {
//     static constexpr std::string_view nome = "PastaRef";
//     static constexpr std::tuple campos{obrigatorio("id", &api::PastaRef::id),
//                                        obrigatorio("nome", &api::PastaRef::nome)};
//   };
//
// Enumerations describe their text forms (`variantes`, in the enumerators' order); a
// std::variant of described records tagged by one key describes `nome`, `etiqueta` and
// the tag's `variantes` (see the end of this file).
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quorvel::json {

using Valor = nlohmann::ordered_json;

template <class T>
struct Leitor;

template <class T>
struct Escritor;

template <class T>
std::expected<T, std::string> ler(const Valor& valor) {
  return Leitor<T>::ler(valor);
}

template <class T>
Valor escrever(const T& registro) {
  return Escritor<T>::escrever(registro);
}

// JSON text to a value, strictly: one value and nothing after it, a key given twice in
// one object fails with "duplicate field `x`" (a parsed value would silently keep one of
// them), and nesting deeper than 128 levels fails rather than exhausting the stack of
// whoever walks the value later.
std::expected<Valor, std::string> analisar(std::string_view texto);

// The body of a reply from another program (the service, the sign-in site, the model
// server) as a value. A key given twice keeps its last value, in the place of the first,
// as such replies have always been read; nesting deeper than analisar allows fails like
// any other text that is not JSON, so no reply can exhaust the stack of the code that
// copies, prints or walks it.
std::expected<Valor, std::string> analisar_resposta(std::string_view texto);

template <class T>
std::expected<T, std::string> ler_texto(std::string_view texto) {
  auto valor = analisar(texto);
  if (!valor) return std::unexpected(std::move(valor.error()));
  return Leitor<T>::ler(*valor);
}

namespace detalhe {

// Where the parser stood, in bytes taken from the text, when it finished the outermost
// value (`fim`) and each entry of it (`entradas`, in the text's order).
struct Situacao {
  std::vector<std::size_t> entradas;
  std::size_t fim = 0;
};

// As analisar, keeping the Situacao; its own errors already end with their place.
std::expected<Valor, std::string> analisar_situado(std::string_view texto, Situacao& situacao);

// The 32 bits of a key's hash that the index of a large object's keys keeps beside the
// key's position. The hash is keyed with a key drawn once per process, so no text can
// bring many keys that share them; two keys that do share them are still two keys.
std::uint32_t marca_de_chave(std::string_view chave);

// `erro` followed by " at line L column C" of the last byte taken when `lidos` bytes were.
std::string situar(std::string erro, std::string_view texto, std::size_t lidos);

}  // namespace detalhe

// Compact JSON text. Never fails: bytes that are not UTF-8 become U+FFFD.
std::string texto(const Valor& valor);

template <class T>
std::string escrever_texto(const T& registro) {
  return texto(escrever(registro));
}

// The readers' error texts.
std::string tipo_invalido(const Valor& encontrado, std::string_view esperado);
std::string valor_invalido(const Valor& encontrado, std::string_view esperado);
std::string campo_ausente(std::string_view campo);
std::string campo_duplicado(std::string_view campo);
std::string tamanho_invalido(std::size_t tamanho, std::string_view esperado);
std::string variante_desconhecida(std::string_view variante,
                                  std::span<const std::string_view> nomes);

// ---- Plain values ------------------------------------------------------------------

// A plain value reads as itself (null included).
template <>
struct Leitor<Valor> {
  static std::expected<Valor, std::string> ler(const Valor& valor) { return valor; }
};

template <>
struct Escritor<Valor> {
  static Valor escrever(const Valor& valor) { return valor; }
};

template <>
struct Leitor<std::string> {
  static std::expected<std::string, std::string> ler(const Valor& valor) {
    if (!valor.is_string()) return std::unexpected(tipo_invalido(valor, "a string"));
    return valor.get_ref<const std::string&>();
  }
};

template <>
struct Escritor<std::string> {
  static Valor escrever(const std::string& texto) { return texto; }
};

template <>
struct Leitor<bool> {
  static std::expected<bool, std::string> ler(const Valor& valor) {
    if (!valor.is_boolean()) return std::unexpected(tipo_invalido(valor, "a boolean"));
    return valor.get<bool>();
  }
};

template <>
struct Escritor<bool> {
  static Valor escrever(bool sim) { return sim; }
};

template <class N>
concept Natural = std::unsigned_integral<N> && !std::same_as<N, bool>;

// Unsigned integers take JSON integers only: a fraction (even 5.0), a negative number,
// a text of digits or a number beyond the type's width fails.
template <Natural N>
struct Leitor<N> {
  static constexpr std::string_view nome = sizeof(N) == 1   ? "u8"
                                           : sizeof(N) == 2 ? "u16"
                                           : sizeof(N) == 4 ? "u32"
                                                            : "u64";

  static std::expected<N, std::string> ler(const Valor& valor) {
    // Values built in code from a signed type hold a signed integer.
    if (valor.is_number_integer()) {
      if (!valor.is_number_unsigned() && valor.get<std::int64_t>() < 0)
        return std::unexpected(valor_invalido(valor, nome));
      auto numero = valor.get<std::uint64_t>();
      if (numero > std::numeric_limits<N>::max())
        return std::unexpected(valor_invalido(valor, nome));
      return static_cast<N>(numero);
    }
    return std::unexpected(tipo_invalido(valor, nome));
  }
};

template <Natural N>
struct Escritor<N> {
  static Valor escrever(N numero) { return static_cast<std::uint64_t>(numero); }
};

// null is none; anything else must read as T.
template <class T>
struct Leitor<std::optional<T>> {
  static std::expected<std::optional<T>, std::string> ler(const Valor& valor) {
    if (valor.is_null()) return std::optional<T>{};
    auto lido = Leitor<T>::ler(valor);
    if (!lido) return std::unexpected(std::move(lido.error()));
    return std::optional<T>{std::move(*lido)};
  }
};

template <class T>
struct Escritor<std::optional<T>> {
  static Valor escrever(const std::optional<T>& talvez) {
    return talvez ? Escritor<T>::escrever(*talvez) : Valor(nullptr);
  }
};

// The first element that fails fails the whole list.
template <class T>
struct Leitor<std::vector<T>> {
  static std::expected<std::vector<T>, std::string> ler(const Valor& valor) {
    if (!valor.is_array()) return std::unexpected(tipo_invalido(valor, "a sequence"));
    std::vector<T> lista;
    lista.reserve(valor.size());
    for (const auto& elemento : valor) {
      auto lido = Leitor<T>::ler(elemento);
      if (!lido) return std::unexpected(std::move(lido.error()));
      lista.push_back(std::move(*lido));
    }
    return lista;
  }
};

template <class T>
struct Escritor<std::vector<T>> {
  static Valor escrever(const std::vector<T>& lista) {
    Valor array = Valor::array();
    auto& elementos = array.get_ref<Valor::array_t&>();
    elementos.reserve(lista.size());
    for (const auto& item : lista) elementos.push_back(Escritor<T>::escrever(item));
    return array;
  }
};

// ---- Records -----------------------------------------------------------------------

template <class T>
struct Registro;

// How a field reads when its key is absent, and whether it is written when empty.
enum class Presenca {
  obrigatorio,  // absent fails ("missing field `x`")
  padrao,       // absent keeps the member's initial value; null fails like any wrong type
  opcional,     // absent and null are none; written as null
  omitivel,     // as opcional, but left out of the written object when none
  anulavel,     // as opcional, but the array form must reach its position
};

template <class R, class M>
struct Campo {
  std::string_view chave;
  M R::*membro;
  Presenca presenca;
};

template <class R, class M>
constexpr Campo<R, M> obrigatorio(std::string_view chave, M R::*membro) {
  return {chave, membro, Presenca::obrigatorio};
}

// The default is the member's initial value in the record's definition.
template <class R, class M>
constexpr Campo<R, M> padrao(std::string_view chave, M R::*membro) {
  return {chave, membro, Presenca::padrao};
}

template <class R, class M>
constexpr Campo<R, std::optional<M>> opcional(std::string_view chave, std::optional<M> R::*membro) {
  return {chave, membro, Presenca::opcional};
}

template <class R, class M>
constexpr Campo<R, std::optional<M>> omitivel(std::string_view chave, std::optional<M> R::*membro) {
  return {chave, membro, Presenca::omitivel};
}

template <class R, class M>
constexpr Campo<R, std::optional<M>> anulavel(std::string_view chave, std::optional<M> R::*membro) {
  return {chave, membro, Presenca::anulavel};
}

template <class T>
concept Descrito = requires {
  { Registro<T>::nome } -> std::convertible_to<std::string_view>;
  std::tuple_size<std::remove_cvref_t<decltype(Registro<T>::campos)>>::value;
};

namespace detalhe {

template <class F>
std::optional<std::string> ler_campo(const F& campo, const Valor& valor, auto& registro) {
  using Membro = std::remove_cvref_t<decltype(registro.*campo.membro)>;
  auto lido = Leitor<Membro>::ler(valor);
  if (!lido) return std::move(lido.error());
  registro.*campo.membro = std::move(*lido);
  return std::nullopt;
}

}  // namespace detalhe

// Object form by key (unknown keys skipped, the first missing required field named in the
// table's order), array form by position (a shorter array leaves the tail at its defaults
// as long as no required or nullable field is cut off; a longer one fails).
// `parada`, when given, receives on failure the position of the entry at which reading
// stopped, or the number of entries when it stopped after the last one.
template <Descrito R>
struct Leitor<R> {
  static std::expected<R, std::string> ler(const Valor& valor, std::size_t* parada = nullptr) {
    constexpr const auto& campos = Registro<R>::campos;
    constexpr std::size_t total = std::tuple_size_v<std::remove_cvref_t<decltype(campos)>>;
    static_assert(total <= 64, "the fields met are kept in one 64-bit mask");
    R registro{};
    std::optional<std::string> erro;
    std::size_t onde = 0;

    if (valor.is_object()) {
      std::uint64_t vistos = 0;
      for (const auto& [chave, membro] : valor.get_ref<const Valor::object_t&>()) {
        std::apply(
            [&](const auto&... campo) {
              std::size_t i = 0;
              // Stops at the field whose key matches; a key that matches none is skipped.
              (void)((campo.chave == chave
                          ? (vistos |= std::uint64_t{1} << i,
                             erro = detalhe::ler_campo(campo, membro, registro), true)
                          : (++i, false)) ||
                     ...);
            },
            campos);
        if (erro) break;
        ++onde;
      }
      if (!erro)
        std::apply(
            [&](const auto&... campo) {
              std::size_t i = 0;
              (void)((campo.presenca == Presenca::obrigatorio && !(vistos >> i & 1)
                          ? (erro = campo_ausente(campo.chave), true)
                          : (++i, false)) ||
                     ...);
            },
            campos);
    } else if (valor.is_array()) {
      const auto& elementos = valor.get_ref<const Valor::array_t&>();
      std::apply(
          [&](const auto&... campo) {
            (void)((onde < elementos.size()
                        ? (erro = detalhe::ler_campo(campo, elementos[onde], registro),
                           erro || (++onde, false))
                    : campo.presenca == Presenca::obrigatorio ||
                            campo.presenca == Presenca::anulavel
                        ? (erro = tamanho_invalido(elementos.size(), com_elementos()), true)
                        : false) ||
                   ...);
          },
          campos);
      if (!erro && elementos.size() > total)
        erro = tamanho_invalido(elementos.size(), "fewer elements in array");
    } else {
      erro = tipo_invalido(valor, "struct " + std::string(Registro<R>::nome));
    }
    if (!erro) return registro;
    if (parada) *parada = onde;
    return std::unexpected(std::move(*erro));
  }

 private:
  static std::string com_elementos() {
    constexpr std::size_t total =
        std::tuple_size_v<std::remove_cvref_t<decltype(Registro<R>::campos)>>;
    return "struct " + std::string(Registro<R>::nome) + " with " + std::to_string(total) +
           (total == 1 ? " element" : " elements");
  }
};

// A described record read from JSON text, its error ending with the line and column where
// reading stopped: for a value that fails, the end of the entry that holds it; for a field
// missing, the end of the record.
template <Descrito R>
std::expected<R, std::string> ler_texto_situado(std::string_view texto) {
  detalhe::Situacao situacao;
  auto valor = detalhe::analisar_situado(texto, situacao);
  if (!valor) return std::unexpected(std::move(valor.error()));
  std::size_t parada = situacao.entradas.size();
  auto lido = Leitor<R>::ler(*valor, &parada);
  if (lido) return lido;
  auto lidos = parada < situacao.entradas.size() ? situacao.entradas[parada] : situacao.fim;
  return std::unexpected(detalhe::situar(std::move(lido.error()), texto, lidos));
}

// Every key in the table's order; optional fields that are none as null, except the
// omissible ones, which are left out.
template <Descrito R>
struct Escritor<R> {
  static Valor escrever(const R& registro) {
    Valor objeto = Valor::object();
    auto& membros = objeto.get_ref<Valor::object_t&>();
    std::apply(
        [&](const auto&... campo) { (acrescentar(membros, campo, registro.*campo.membro), ...); },
        Registro<R>::campos);
    return objeto;
  }

 private:
  template <class F, class M>
  static void acrescentar(Valor::object_t& membros, const F& campo, const M& membro) {
    if constexpr (requires { membro.has_value(); }) {
      if (campo.presenca == Presenca::omitivel && !membro.has_value()) return;
    }
    // The table's keys are distinct, so the ordered map's search for an existing key is skipped.
    membros.emplace_back(std::string(campo.chave), Escritor<M>::escrever(membro));
  }
};

// ---- Enumerations ------------------------------------------------------------------

// An enumeration whose Registro lists the text form of each enumerator in order
// (`variantes`), the enumerators being 0, 1, 2, ...
template <class E>
concept EnumDescrito = std::is_enum_v<E> && requires {
  {std::span<const std::string_view>(Registro<E>::variantes)};
};

namespace detalhe {
// The position of the name that `valor` holds; `forma_objeto` also takes {"name": null}.
std::expected<std::size_t, std::string> ler_variante(const Valor& valor,
                                                     std::span<const std::string_view> variantes,
                                                     bool forma_objeto);
}  // namespace detalhe

// A text names the value, exactly; so does an object with that one key and null, the
// other form the service's JSON library accepts for a plain enumeration value.
template <EnumDescrito E>
struct Leitor<E> {
  static std::expected<E, std::string> ler(const Valor& valor) {
    auto posicao = detalhe::ler_variante(valor, Registro<E>::variantes, true);
    if (!posicao) return std::unexpected(std::move(posicao.error()));
    return static_cast<E>(*posicao);
  }
};

template <EnumDescrito E>
struct Escritor<E> {
  static Valor escrever(E valor) {
    return std::string(Registro<E>::variantes[static_cast<std::size_t>(valor)]);
  }
};

template <EnumDescrito E>
constexpr std::string_view nome_de(E valor) {
  return Registro<E>::variantes[static_cast<std::size_t>(valor)];
}

// ---- Tagged variants ---------------------------------------------------------------

// A std::variant of described records, read from one object whose key `etiqueta` (in any
// position) names the alternative; the other keys are the alternative's fields. An array
// reads too: the tag's value first, then the alternative's fields by position. Registro
// gives `nome`, `etiqueta` and `variantes`: one name per alternative, in the variant's order.
template <class V>
concept VarianteDescrita = requires {
  { Registro<V>::nome } -> std::convertible_to<std::string_view>;
  { Registro<V>::etiqueta } -> std::convertible_to<std::string_view>;
  {std::span<const std::string_view>(Registro<V>::variantes)};
  std::variant_size<V>::value;
};

template <VarianteDescrita V>
struct Leitor<V> {
  static std::expected<V, std::string> ler(const Valor& valor) {
    constexpr std::string_view etiqueta = Registro<V>::etiqueta;
    static_assert(std::size(Registro<V>::variantes) == std::variant_size_v<V>);
    if (valor.is_array()) {
      if (valor.empty()) return std::unexpected(campo_ausente(etiqueta));
      auto posicao = detalhe::ler_variante(valor.front(), Registro<V>::variantes, false);
      if (!posicao) return std::unexpected(std::move(posicao.error()));
      return ler_alternativa(*posicao, Valor(valor.begin() + 1, valor.end()),
                             std::make_index_sequence<std::variant_size_v<V>>{});
    }
    if (!valor.is_object())
      return std::unexpected(
          tipo_invalido(valor, "internally tagged enum " + std::string(Registro<V>::nome)));
    auto marca = valor.find(etiqueta);
    if (marca == valor.end()) return std::unexpected(campo_ausente(etiqueta));
    auto posicao = detalhe::ler_variante(*marca, Registro<V>::variantes, false);
    if (!posicao) return std::unexpected(std::move(posicao.error()));
    return ler_alternativa(*posicao, valor, std::make_index_sequence<std::variant_size_v<V>>{});
  }

 private:
  template <std::size_t... I>
  static std::expected<V, std::string> ler_alternativa(std::size_t posicao, const Valor& valor,
                                                       std::index_sequence<I...>) {
    std::expected<V, std::string> resultado = std::unexpected(std::string());
    (void)((posicao == I ? (resultado = ler_como<I>(valor), true) : false) || ...);
    return resultado;
  }

  template <std::size_t I>
  static std::expected<V, std::string> ler_como(const Valor& valor) {
    auto lido = Leitor<std::variant_alternative_t<I, V>>::ler(valor);
    if (!lido) return std::unexpected(std::move(lido.error()));
    return V(std::in_place_index<I>, std::move(*lido));
  }
};

// The tag first, then the alternative's own keys.
template <VarianteDescrita V>
struct Escritor<V> {
  static Valor escrever(const V& variante) {
    Valor objeto = Valor::object();
    auto& membros = objeto.get_ref<Valor::object_t&>();
    membros.emplace_back(std::string(Registro<V>::etiqueta),
                         std::string(Registro<V>::variantes[variante.index()]));
    std::visit(
        [&](const auto& alternativa) {
          Valor proprios =
              Escritor<std::remove_cvref_t<decltype(alternativa)>>::escrever(alternativa);
          for (auto& membro : proprios.get_ref<Valor::object_t&>())
            membros.emplace_back(membro.first, std::move(membro.second));
        },
        variante);
    return objeto;
  }
};

}  // namespace quorvel::json
