// The page's commands as the program sees them: a name with JSON arguments or a
// raw body with its headers, answered once with a JSON reply or an error text.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace quorvel::shell {

// The JSON value at the shell's boundary: objects keep their keys in the order
// they were written.
using Json = nlohmann::ordered_json;

using Resultado = std::expected<Json, std::string>;

// The failure of a command, or of any step whose error is the text to show.
inline std::unexpected<std::string> falha(std::string texto) {
  return std::unexpected(std::move(texto));
}

struct Comando {
  std::string nome;
  Json args;                         // the JSON arguments; null for a raw body
  std::optional<std::string> corpo;  // the raw body's bytes, for a call with a raw body
  // The raw call's headers, names in lower case (the shell's own left out).
  std::map<std::string, std::string> cabecalhos;
};

// The one answer to a command. It may be given from any thread: the shell hands
// it to the page on the GUI thread. A command dropped without an answer
// rejects, so the page's call never hangs.
class Retorno {
 public:
  explicit Retorno(std::function<void(Resultado)> entregar) : entregar_(std::move(entregar)) {}
  Retorno(Retorno&& outro) noexcept : entregar_(std::exchange(outro.entregar_, nullptr)) {}
  Retorno& operator=(Retorno&&) noexcept;
  Retorno(const Retorno&) = delete;
  Retorno& operator=(const Retorno&) = delete;
  ~Retorno();

  void responder(Resultado resultado) &&;

 private:
  std::function<void(Resultado)> entregar_;
};

// Work handed off the GUI thread: called once, on another thread with no
// text, or, when no thread can take it, at once on the caller's thread with
// the system's text.
using Trabalho = std::move_only_function<void(std::optional<std::string> falha)>;

// The program's side: called on the GUI thread for each command of the page
// that is not the shell's own, its arguments already read. A synchronous
// command answers before returning; a long one moves the Retorno to a thread
// of its own.
class Despachante {
 public:
  virtual ~Despachante() = default;
  virtual void despachar(Comando comando, Retorno retorno) = 0;
  // Where the shell does a command's own slow work before dispatching it (the
  // reading of a large body's arguments), away from the GUI thread: by
  // default on a thread of its own; a program that bounds its threads takes
  // it on them.
  virtual void fora_da_gui(Trabalho trabalho);
};

}  // namespace quorvel::shell
