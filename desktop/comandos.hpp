// The dispatcher of the page's named commands: the one handler that the program
// gives the shell. It knows the 38 names, decodes each command's arguments into
// the typed parameters of the function that does its work, runs the quick
// commands (those that only read or set the state in memory, or hand a request
// on) at once on the delivering thread and every other one on a worker thread,
// and answers with the function's JSON reply or its error text.
//
// A command's work is a function of its role's module:
//   std::expected<json::Valor, std::string> f(const Aplicacao&, typed args...);
// and wiring it is one line of the table in comandos.cpp, which names the
// function and its argument keys in order. The parameter types decide how each
// key is read: std::string (text), bool, std::uint64_t (whole number),
// std::optional<std::uint64_t> (null or absent means none), a record with a
// JSON reader (`acao::Acao`, `assistente::Manual`), or `CorpoBruto` for the one
// command that takes a raw body. A function whose first parameter after the
// application is a `Chegada` gets the state as it stood when the page's message
// arrived (the connection's counts, a listening to the sign-in's cancels),
// taken on the delivering thread before the command may wait in line, so a
// cancel that the page sends after the command counts for it.
#pragma once

#include "desktop/aplicacao.hpp"
#include "desktop/trabalhadores.hpp"
#include "shell/comando.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::desktop {

using Resultado = shell::Resultado;

// The raw body of a call and its headers (names in lower case), as sent.
struct CorpoBruto {
  std::optional<std::string> bytes;  // none when the page sent JSON instead
  std::map<std::string, std::string> cabecalhos;
};

// The refusal of a name the program does not know: "Command NAME not found".
std::string comando_desconhecido(std::string_view nome);

// An argument that cannot be decoded:
// "invalid args `KEY` for command `NAME`: DETAIL".
std::string argumento_invalido(std::string_view chave, std::string_view comando,
                               std::string_view detalhe);

// Where a known command runs: at once on the delivering thread; on a worker
// thread; or on one of the few worker threads kept for the commands that change
// the connection, which commands held up by a slow service cannot take.
enum class Onde { agora, tarefa, reserva };

// None for a name outside the table (compared whole and case-sensitive).
std::optional<Onde> onde_roda(std::string_view nome);

// The arguments of a known command decoded as the dispatcher decodes them,
// without running it: the first argument's error text, or none when all decode.
// None too for an unknown name.
std::optional<std::string> erro_argumentos(const shell::Comando& comando);

// How many commands and background tasks have a thread at once; the rest wait
// their turn. Far above what the page keeps in flight, so waiting is for a
// flood of calls only.
inline constexpr std::size_t limite_de_trabalhadores = 32;
// The threads kept for a sign-out, a key change or a browser sign-in, so that
// none of them waits in line behind a flood of other commands. The page sends
// those one at a time.
inline constexpr std::size_t limite_da_reserva = 4;

class Comandos : public shell::Despachante {
 public:
  Comandos();
  // Waits for the commands still running on worker threads.
  ~Comandos() override;
  Comandos(const Comandos&) = delete;
  Comandos& operator=(const Comandos&) = delete;

  // The shell is built with the dispatcher, so the handle arrives afterwards,
  // before the page can call anything.
  void ligar(Aplicacao app) { app_.emplace(app); }

  // On the thread that delivers the page's message. The quick commands answer
  // before this returns; the others answer from a worker thread, or at once
  // with the system's text when no thread can be had.
  void despachar(shell::Comando comando, shell::Retorno retorno) override;

  // The shell's own slow work for a command goes to the same worker threads,
  // in line with the commands beyond the limit.
  void fora_da_gui(shell::Trabalho trabalho) override;

  // Runs background work of the program (the start-up credential task and the
  // like) on the same worker threads, so that it too ends before the
  // dispatcher goes. Work that gets no thread is dropped.
  void em_segundo_plano(std::function<void()> tarefa);

 private:
  std::optional<Aplicacao> app_;
  std::unique_ptr<Trabalhadores> trabalhadores_;
  std::unique_ptr<Trabalhadores> reserva_;
};

}  // namespace quorvel::desktop
