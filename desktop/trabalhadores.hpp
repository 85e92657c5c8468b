// The worker threads of the page's commands, of the shell's reading of large
// arguments and of the program's background work (the start-up credential
// task). Each piece of work gets a thread of its own while fewer than the
// limit run, since many hold a lock across long waits (a service request, the
// assistant's lock, an engine start, a browser sign-in); beyond the limit,
// work waits in line for the next free thread. None of that work ever waits
// for work still in line behind it (the quick commands that end a wait, such
// as `cancelar_entrada`, run on the delivering thread), so a full pool only
// delays, it never deadlocks.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::desktop {

// Called once: on a worker thread with no text, or, when no thread could take
// it at all, at once on the caller's thread with the system's text.
using Trabalho = std::move_only_function<void(std::optional<std::string> falha)>;

class Trabalhadores {
 public:
  explicit Trabalhadores(std::size_t limite);
  // Waits for the work in line and at work: none is cut off midway.
  ~Trabalhadores();
  Trabalhadores(const Trabalhadores&) = delete;
  Trabalhadores& operator=(const Trabalhadores&) = delete;

  // Hands `trabalho` to a free thread, to a new one while fewer than the limit
  // run, or puts it in line. A thread that cannot be started is no failure
  // while another runs, which takes the work later; with none, the work gets
  // the system's text instead of running.
  void iniciar(Trabalho trabalho);

 private:
  void trabalhar();

  const std::size_t limite_;
  std::mutex trava_;
  std::condition_variable ha_trabalho_;
  std::deque<Trabalho> fila_;
  std::vector<std::thread> fios_;
  std::size_t livres_ = 0;
  bool fim_ = false;
};

}  // namespace quorvel::desktop
