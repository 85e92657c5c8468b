// Child processes that die with the program. The kernel's parent-death signal
// follows the thread that forked, not the process, so every child is forked by
// one thread that lives as long as its `Lancador`: a short-lived worker thread
// would take its children with it when it ends.
#pragma once

#include "core/base/descritor.hpp"

#include <sys/types.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvel::llm {

struct Comando {
  // Run as given (no PATH search), with `argumentos` as its argv.
  std::string programa;
  std::vector<std::string> argumentos;
  // Set in the child's copy of the program's environment, replacing any value there.
  std::vector<std::pair<std::string, std::string>> ambiente;
};

class Processo;

// Owns the thread that forks the children. A child's standard streams go to the
// null device, it inherits no other descriptor, and it gets SIGKILL when this
// thread ends: at the program's death, or when the `Lancador` goes.
class Lancador {
 public:
  Lancador();
  ~Lancador();
  Lancador(const Lancador&) = delete;
  Lancador& operator=(const Lancador&) = delete;

  // Forks and execs `comando` on the owning thread and waits for that; the error
  // is the system's text (program not executable, fork refused, ...).
  std::expected<Processo, std::string> lancar(const Comando& comando);

  struct Nucleo;

 private:
  std::shared_ptr<Nucleo> nucleo_;
  std::thread fio_;
};

// A running child, kept unreaped until it is stopped so its pid is never reused
// under us. Dropping it without `parar` kills it, and the `Lancador`'s thread
// reaps it in the background.
class Processo {
 public:
  Processo(Processo&&) noexcept = default;
  Processo& operator=(Processo&& outro) noexcept;
  ~Processo();

  pid_t pid() const { return pid_; }

  // When the child has ended: the description of its exit status. Does not reap it.
  std::optional<std::string> terminou() const;

  // SIGKILL, then wait until the child has ended and reap it.
  void parar() &&;

 private:
  friend class Lancador;
  Processo(pid_t pid, Descritor pidfd, std::shared_ptr<Lancador::Nucleo> nucleo)
      : pid_(pid), pidfd_(std::move(pidfd)), nucleo_(std::move(nucleo)) {}
  void abandonar();

  pid_t pid_ = -1;
  Descritor pidfd_;
  std::shared_ptr<Lancador::Nucleo> nucleo_;
};

}  // namespace quorvel::llm
