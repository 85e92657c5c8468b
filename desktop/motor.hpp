// The local model engine on demand: started when something needs the model,
// its chat client handed to the assistant, warmed up with a throw-away request,
// stopped after a while without use, at exit and before an update. Every change
// of its status reaches the page as "ia-status", in the order it happened.
//
// The engine's slot lives in the program's state (`Estado::motor`). Its lock is
// held only to look at the slot or change it, never across the start: a start
// marks itself in the slot, runs unlocked and comes back to publish its result,
// so quitting, connecting and installing an update never wait behind one (they
// take out what runs and cancel a start in progress). Callers of `garantir_ia`
// that find a start in progress wait for its end instead. The slot's lock is
// never held while the assistant's is taken (a connection may look through it
// while it holds the assistant's: `cliente`).
//
// The edition without the assistant never starts an engine.
#pragma once

#include "core/llm/cliente.hpp"
#include "core/llm/motor.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace quorvel::desktop {

struct Aplicacao;
struct Estado;
enum class StatusIa;

inline constexpr std::string_view texto_sem_ia =
    "Esta versão do Quorvel não tem IA. Use o modo manual, ou instale a versão com IA.";
inline constexpr std::string_view arquivo_modelo = "gemma-4-E2B-it-Q4_K_M.gguf";
inline constexpr const char* variavel_modelo = "QUORVEL_MODELO";
inline constexpr std::string_view texto_aquecer = "oi";
inline constexpr unsigned threads_motor = 4;
inline constexpr std::uint32_t contexto_motor = 4096;

// Where the engine's files are and how long its waits last. The program sets
// the folders once at start-up; tests shorten the times.
struct AjustesMotor {
  // The application's resource folder (the server is under "llama/") and its
  // per-user data folder (the model under "models/"); none: not known.
  std::optional<std::filesystem::path> recursos;
  std::optional<std::filesystem::path> dados;
  std::chrono::milliseconds limite_pronto = llm::LIMITE_PRONTO;
  // The idle watcher looks every `periodo_ocioso` and stops an engine whose
  // last use lies more than `limite_ocioso` back.
  std::chrono::milliseconds periodo_ocioso = std::chrono::seconds(30);
  std::chrono::milliseconds limite_ocioso = std::chrono::seconds(600);
};

// Background work of the engine (the show task, the warm-up after a write, the
// idle watcher): each on a thread of its own, all stopped and joined by
// `encerrar` or at the owner's end.
class Tarefas {
 public:
  Tarefas() = default;
  Tarefas(const Tarefas&) = delete;
  Tarefas& operator=(const Tarefas&) = delete;
  ~Tarefas() { encerrar(); }

  // False, and the task dropped, when no thread could be started for it.
  bool lancar(std::function<void(std::stop_token)> tarefa);
  // Asks every task to stop and waits for them.
  void encerrar();

 private:
  struct Tarefa {
    std::jthread fio;
    std::shared_ptr<std::atomic<bool>> acabou;
  };
  std::mutex trava_;
  std::list<Tarefa> tarefas_;
  bool encerrado_ = false;
};

// The engine's slot in the program's state.
class MotorLocal {
 public:
  MotorLocal() = default;
  MotorLocal(const MotorLocal&) = delete;
  MotorLocal& operator=(const MotorLocal&) = delete;

  void ajustar(AjustesMotor ajustes);
  AjustesMotor ajustes() const;

  // A copy of the running engine's chat client; none while none runs (also
  // while one starts). What a new connection hands its assistant.
  std::optional<llm::ClienteIa> cliente() const;

 private:
  friend std::expected<llm::ClienteIa, std::string> garantir_ia(const Aplicacao& app);
  friend void vigiar_ociosidade(const Aplicacao& app);
  friend void desligar_ia(Estado& estado);
  friend void encerrar_ia(Estado& estado);
  friend void aquecer_depois(const Aplicacao& app);
  friend void tarefa_mostrar(const Aplicacao& app);
  struct Partida;

  // Stores the status and announces it, under the slot's lock so that the page
  // hears the changes in the order the slot went through them.
  void anunciar(const Aplicacao& app, StatusIa status, std::optional<std::string> erro);
  void parar_ociosos(const Aplicacao& app, std::stop_token parar);

  mutable std::mutex trava_;
  std::condition_variable_any mudou_;
  AjustesMotor ajustes_;
  std::optional<llm::Motor> motor_;
  // The start that made `motor_`, and the start in progress, if any.
  std::uint64_t geracao_motor_ = 0;
  std::shared_ptr<Partida> partida_;
  std::uint64_t partidas_ = 0;
  // Counts the status changes; a late "desligada" is sent only if none came between.
  std::uint64_t anuncios_ = 0;
  // The show task at work, and whether a show came while it was: shows share
  // one thread, however many come, and the last one is always followed.
  bool mostrando_ = false;
  bool mostrar_de_novo_ = false;
  // Forks the server; made at the first start and kept for the program's life,
  // since the server dies with its thread.
  std::unique_ptr<llm::Lancador> lancador_;
  Tarefas tarefas_;
};

// A ready engine's chat client, starting the engine first when none runs (or the
// one in the slot has died): "carregando", then "pronta" once the assistant
// holds the client and the warm-up is done, or "erro" with the text that is
// also returned. Without the assistant edition: `texto_sem_ia` at once.
std::expected<llm::ClienteIa, std::string> garantir_ia(const Aplicacao& app);

// The warm-up: one throw-away model request with the assistant's client and
// folder names, when there are both an assistant and a client. Reports nothing.
void aquecer(const Aplicacao& app);
// The same on a background task, for the write that `confirmar` carried out.
void aquecer_depois(const Aplicacao& app);

// At every show: when an account is connected and the page is not in its manual
// mode, starts the engine on a background task, one for all the shows that
// come while it works (it makes the engine ready once more after the last).
// Nothing without the assistant.
void tarefa_mostrar(const Aplicacao& app);

// Starts the idle watcher on a background task: every `periodo_ocioso` it
// stops the engine when the last use lies more than `limite_ocioso` back,
// clears the assistant's client if it is still that engine's, and sends
// "desligada".
void vigiar_ociosidade(const Aplicacao& app);

// Takes the engine out of the slot, cancels a start in progress, and stops the
// server, without any status change. For the exit and the update installer.
void desligar_ia(Estado& estado);

// The program's end: `desligar_ia`, then every background task stopped and
// waited for, while the shell still exists.
void encerrar_ia(Estado& estado);

// The set-up step's part: the engine's folders for this application
// identifier, then the idle watcher.
void preparar_ia(const Aplicacao& app, std::string_view identificador);

// Where the server program and the model file are. Neither is tested here but
// a candidate in the resource or data folder; `Motor::iniciar` names a missing one.
std::filesystem::path caminho_llama(const Aplicacao& app);
std::filesystem::path caminho_modelo(const Aplicacao& app);

}  // namespace quorvel::desktop
