/*
 * Starts child programs from one dedicated thread and keeps each child unreaped until it is
 * stopped. `Lancador::lancar` places a pointer to the `Comando` in the shared `Nucleo`, wakes the
 * thread through the eventfd and sleeps until `resultado` is filled. The thread builds everything
 * the child needs, forks, and learns through a close-on-exec pipe whether exec failed. A
 * `Processo` holds the child's pidfd. Dropping it sends SIGKILL and hands the pidfd to the thread,
 * which polls it and reaps the child; after the thread has ended, the reap happens in the caller
 * instead.
 */
#include "core/llm/processo.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>

extern char** environ;

namespace quorvel::llm {

namespace {

std::string erro_do_sistema(int codigo) {
  return std::error_code(codigo, std::system_category()).message();
}

// Everything the child needs, prepared before the fork: between fork and exec
// only async-signal-safe calls are allowed, so nothing there may allocate.
struct Preparo {
  // Owns the "NAME=value" strings that `envp` points into. `argv` points into the caller's
  // `Comando`, which stays alive because `lancar` blocks until the fork is done.
  std::vector<std::string> ambiente;
  std::vector<char*> argv;
  std::vector<char*> envp;
  Descritor nulo;
  Descritor tubo_ler;
  Descritor tubo_escrever;
  // Bound for the fallback close loop in the child; used only when `close_range` fails.
  unsigned max_fd = 0;
  // Our pid, taken before the fork, so the child can tell whether its parent has already gone.
  pid_t pai = 0;
};

// Descriptors at 3 or above, so that placing the standard streams cannot clobber them.
Descritor acima_dos_padroes(int fd) {
  // Negative (failed) descriptors pass through unchanged. A descriptor at 0–2 is duplicated to 3
  // or above, because the child's `dup2` onto 0, 1 and 2 would otherwise overwrite it. Example:
  // with stdout closed, the pipe's write end could land on 1, and `dup2(nulo, 1)` would replace
  // it.
  if (fd < 0 || fd > 2) return Descritor(fd);
  Descritor original(fd);
  return Descritor(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

std::expected<Preparo, std::string> preparar(const Comando& comando) {
  Preparo p;
  // Keeps every inherited entry whose name the command does not override; an entry without '='
  // uses the whole string as its name.
  for (char** e = environ; e && *e; ++e) {
    std::string_view entrada(*e);
    auto nome = entrada.substr(0, entrada.find('='));
    bool trocada =
        std::ranges::any_of(comando.ambiente, [&](const auto& par) { return par.first == nome; });
    if (!trocada) p.ambiente.emplace_back(entrada);
  }
  // Overrides go after the inherited entries. A name given twice in `comando.ambiente` appears
  // twice.
  for (const auto& [nome, valor] : comando.ambiente) p.ambiente.push_back(nome + "=" + valor);
  for (const auto& a : comando.argumentos) p.argv.push_back(const_cast<char*>(a.c_str()));
  p.argv.push_back(nullptr);
  // Safe to take `data()` here: `ambiente` is not resized after this point.
  for (auto& e : p.ambiente) p.envp.push_back(e.data());
  p.envp.push_back(nullptr);

  p.nulo = acima_dos_padroes(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!p.nulo) return std::unexpected(erro_do_sistema(errno));
  int tubo[2];
  if (::pipe2(tubo, O_CLOEXEC) != 0) return std::unexpected(erro_do_sistema(errno));
  p.tubo_ler = acima_dos_padroes(tubo[0]);
  p.tubo_escrever = acima_dos_padroes(tubo[1]);
  if (!p.tubo_ler || !p.tubo_escrever) return std::unexpected(erro_do_sistema(errno));

  rlimit limite{};
  // Uses the soft descriptor limit capped at 2^20. An unlimited soft limit, or a failed
  // `getrlimit`, gives 65536.
  p.max_fd = ::getrlimit(RLIMIT_NOFILE, &limite) == 0 && limite.rlim_cur != RLIM_INFINITY
                 ? static_cast<unsigned>(std::min<rlim_t>(limite.rlim_cur, 1u << 20))
                 : 1u << 16;
  p.pai = ::getpid();
  return p;
}

void fechar_de(unsigned primeiro, unsigned ultimo, unsigned max_fd) {
  // An empty range happens when the pipe end is exactly 3: `fechar_de(3, 2, ...)`.
  if (primeiro > ultimo) return;
  if (::close_range(primeiro, ultimo, 0) == 0) return;
  // `ultimo` may be `~0u`, so the loop stops at `max_fd` instead.
  for (unsigned fd = primeiro; fd <= ultimo && fd < max_fd; ++fd) ::close(static_cast<int>(fd));
}

// In the child, between fork and exec. A failure is reported to the parent
// through the pipe, which exec closes on success.
[[noreturn]] void no_filho(const char* programa, const Preparo& p) {
  // `falhar` sends the current errno as one int and exits with 127; the parent reads exactly that
  // int.
  const int erro = p.tubo_escrever.get();
  auto falhar = [erro] {
    int codigo = errno;
    [[maybe_unused]] auto n = ::write(erro, &codigo, sizeof codigo);
    ::_exit(127);
  };
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) falhar();
  // The program died before the signal was armed: nobody would ever stop this child.
  if (::getppid() != p.pai) ::_exit(0);

  // The forking thread blocks every signal, and a signal mask survives fork and exec, so it is
  // cleared here.
  sigset_t nenhum;
  ::sigemptyset(&nenhum);
  ::sigprocmask(SIG_SETMASK, &nenhum, nullptr);
  // An ignored SIGPIPE would stay ignored across exec, so the default action is restored.
  struct sigaction padrao {};
  padrao.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &padrao, nullptr);

  // `nulo` is at 3 or above, so these three copies cannot overwrite it.
  for (int fd = 0; fd < 3; ++fd)
    if (::dup2(p.nulo.get(), fd) < 0) falhar();
  // Closes every descriptor except the pipe's write end. That end is close-on-exec, so a
  // successful exec closes it and the parent reads end-of-file.
  const auto e = static_cast<unsigned>(erro);
  fechar_de(3, e - 1, p.max_fd);
  fechar_de(e + 1, ~0u, p.max_fd);

  ::execve(programa, p.argv.data(), p.envp.data());
  // Reached only when `execve` returned, so errno holds its failure.
  falhar();
  ::_exit(127);
}

// A normal exit gives "código N". A child killed by SIGKILL gives "sinal SIGKILL". An unknown
// signal number is shown as a plain number.
std::string descrever(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return "código " + std::to_string(info.si_status);
  const char* nome = ::sigabbrev_np(info.si_status);
  return nome ? std::string("sinal SIG") + nome : "sinal " + std::to_string(info.si_status);
}

// Blocks until the child has ended and reaps it, retrying only on EINTR.
void esperar_fim(int pidfd) {
  siginfo_t info{};
  while (::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED) != 0 && errno == EINTR) {
  }
}

}  // namespace

// Shared by the `Lancador`, its thread and every `Processo`, so a child that outlives the
// `Lancador` can still reach `ceifar`.
struct Lancador::Nucleo {
  // Serialises `lancar`, so `pedido` and `resultado` hold a single request at a time.
  std::mutex vez;  // one start at a time
  std::mutex trava;
  std::condition_variable pronto;
  // Non-blocking, so the drain after `poll` cannot hang when only a pidfd woke the thread.
  Descritor acordar{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  const Comando* pedido = nullptr;
  // Empty while a request is pending; filled by the thread, then emptied by `lancar`.
  std::optional<std::expected<std::pair<pid_t, Descritor>, std::string>> resultado;
  std::vector<Descritor> a_ceifar;  // pidfds of killed children still to be reaped
  bool encerrar = false;
  bool encerrado = false;

  // Adds 1 to the eventfd counter. Several notices sent before the thread reads merge into one
  // wake-up.
  void avisar() const {
    std::uint64_t um = 1;
    [[maybe_unused]] auto n = ::write(acordar.get(), &um, sizeof um);
  }

  std::expected<std::pair<pid_t, Descritor>, std::string> bifurcar(const Comando& comando) const {
    auto preparo = preparar(comando);
    if (!preparo) return std::unexpected(preparo.error());
    pid_t pid = ::fork();
    if (pid < 0) return std::unexpected(erro_do_sistema(errno));
    if (pid == 0) no_filho(comando.programa.c_str(), *preparo);

    // The parent must drop its own write end; otherwise the read below would never see end-of-file
    // after a successful exec.
    preparo->tubo_escrever = Descritor();
    int codigo = 0;
    ssize_t lidos;
    while ((lidos = ::read(preparo->tubo_ler.get(), &codigo, sizeof codigo)) < 0 &&
           errno == EINTR) {
    }
    // A full int means the child failed before or at exec and exited with 127; it is reaped here.
    if (lidos == sizeof codigo) {
      ::waitpid(pid, nullptr, 0);
      return std::unexpected(erro_do_sistema(codigo));
    }
    // The child is not reaped yet, so its pid cannot have been reused.
    Descritor pidfd(::pidfd_open(pid, 0));
    // Without a pidfd the child could not be tracked, so it is killed and reaped at once.
    if (!pidfd) {
      int e = errno;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return std::unexpected(erro_do_sistema(e));
    }
    return std::pair{pid, std::move(pidfd)};
  }

  void rodar() {
    // Signals meant for the program are handled elsewhere; the child starts with none blocked.
    sigset_t todos;
    ::sigfillset(&todos);
    ::pthread_sigmask(SIG_BLOCK, &todos, nullptr);

    std::unique_lock l(trava);
    while (true) {
      // Rebuilt on every pass under the lock, because `ceifar` adds pidfds to `a_ceifar`.
      std::vector<pollfd> fds{{acordar.get(), POLLIN, 0}};
      for (const auto& d : a_ceifar) fds.push_back({d.get(), POLLIN, 0});
      l.unlock();
      ::poll(fds.data(), fds.size(), -1);
      std::uint64_t contagem;
      // Drains the counter; when only a pidfd fired, this read just fails with EAGAIN.
      [[maybe_unused]] auto n = ::read(acordar.get(), &contagem, sizeof contagem);
      l.lock();

      // Reaps and drops each child that has ended, and any pidfd that `waitid` rejects; children
      // still running stay in the list.
      std::erase_if(a_ceifar, [](const Descritor& d) {
        siginfo_t info{};
        int r = ::waitid(P_PIDFD, static_cast<id_t>(d.get()), &info, WEXITED | WNOHANG);
        return r != 0 || info.si_pid != 0;
      });
      if (const Comando* comando = std::exchange(pedido, nullptr)) {
        // The lock is released during the fork, so `ceifar` and `lancar` are not held up by a slow
        // start.
        l.unlock();
        auto r = bifurcar(*comando);
        l.lock();
        resultado = std::move(r);
        pronto.notify_all();
      }
      // Checked only after a pending request has been answered.
      if (encerrar) break;
    }
    // Set under the lock before the list is taken, so any later `ceifar` reaps by itself instead
    // of adding to a list nobody reads.
    encerrado = true;
    auto restantes = std::move(a_ceifar);
    l.unlock();
    // These children have already been sent SIGKILL, so each wait is expected to end.
    for (const auto& d : restantes) esperar_fim(d.get());
  }

  // Called by a dropped child: it was killed; reap it here, or at once when
  // this thread has ended.
  void ceifar(Descritor pidfd) {
    {
      std::lock_guard g(trava);
      // Before `encerrado` is set, the thread owns the reap; afterwards, the caller waits here
      // itself.
      if (!encerrado) {
        a_ceifar.push_back(std::move(pidfd));
        avisar();
        return;
      }
    }
    esperar_fim(pidfd.get());
  }
};

Lancador::Lancador() : nucleo_(std::make_shared<Nucleo>()) {
  // The thread is started only after the eventfd exists.
  if (!nucleo_->acordar) throw std::system_error(errno, std::system_category(), "eventfd");
  fio_ = std::thread([n = nucleo_] { n->rodar(); });
}

// Sets the stop flag under the lock, wakes the thread, then joins it, which includes its final
// blocking reaps. Children still held by a `Processo` get SIGKILL from the parent-death signal
// when the thread ends.
Lancador::~Lancador() {
  {
    std::lock_guard g(nucleo_->trava);
    nucleo_->encerrar = true;
  }
  nucleo_->avisar();
  fio_.join();
}

std::expected<Processo, std::string> Lancador::lancar(const Comando& comando) {
  std::lock_guard vez(nucleo_->vez);
  std::unique_lock l(nucleo_->trava);
  nucleo_->pedido = &comando;
  nucleo_->resultado.reset();
  nucleo_->avisar();
  // The predicate guards against spurious wake-ups and against a notify meant for no one.
  nucleo_->pronto.wait(l, [this] { return nucleo_->resultado.has_value(); });
  auto r = std::move(*nucleo_->resultado);
  nucleo_->resultado.reset();
  if (!r) return std::unexpected(std::move(r.error()));
  // The `Processo` keeps the `Nucleo`, so dropping it can reach the forking thread.
  return Processo(r->first, std::move(r->second), nucleo_);
}

Processo& Processo::operator=(Processo&& outro) noexcept {
  if (this != &outro) {
    // Assigning over a live child kills it first.
    abandonar();
    pid_ = outro.pid_;
    pidfd_ = std::move(outro.pidfd_);
    nucleo_ = std::move(outro.nucleo_);
  }
  return *this;
}

Processo::~Processo() { abandonar(); }

void Processo::abandonar() {
  // An empty pidfd means the child was already stopped or moved out.
  if (!pidfd_) return;
  ::pidfd_send_signal(pidfd_.get(), SIGKILL, nullptr, 0);
  // Without a `Nucleo`, the reap happens synchronously here.
  if (nucleo_)
    nucleo_->ceifar(std::move(pidfd_));
  else
    esperar_fim(pidfd_.get());
  pidfd_ = Descritor();
  nucleo_.reset();
}

std::optional<std::string> Processo::terminou() const {
  if (!pidfd_) return std::nullopt;
  siginfo_t info{};
  // WNOWAIT leaves the child reapable, so its pid stays reserved and `parar` or `abandonar` can
  // still reap it. A `waitid` error reads as "not ended".
  if (::waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return std::nullopt;
  if (info.si_pid == 0) return std::nullopt;
  return descrever(info);
}

void Processo::parar() && {
  if (!pidfd_) return;
  // A pidfd names this child and no other, even if its pid were ever reused;
  // the signal fails only when the child has already been reaped.
  if (::pidfd_send_signal(pidfd_.get(), SIGKILL, nullptr, 0) == 0) esperar_fim(pidfd_.get());
  pidfd_ = Descritor();
  nucleo_.reset();
}

}  // namespace quorvel::llm
