// JSON values keep their keys in insertion order: request bodies, schemas and
// replies to the page are written in the order the code builds them.
//
// Records take part in reading and writing through two customisation points:
//   template <> struct Leitor<T>  { static std::expected<T, std::string> ler(const Valor&); };
//   template <> struct Escritor<T> { static Valor escrever(const T&); };
// The error text of a reader is the reader's own message ("missing field `x`", ...).
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <string>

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

// A plain value reads as itself (null included).
template <>
struct Leitor<Valor> {
  static std::expected<Valor, std::string> ler(const Valor& valor) { return valor; }
};

template <>
struct Escritor<Valor> {
  static Valor escrever(const Valor& valor) { return valor; }
};

}  // namespace quorvel::json
