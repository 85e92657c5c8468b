/*
 * Builds the cancel signal and the bounded wait from Linux eventfds and `poll`. `Cancelamento`
 * counts cancels under its mutex and writes to every registered eventfd. Each `Despertador`
 * registers one eventfd and fires it at once when a cancel was already counted since its `Escuta`.
 * `Espera::aguardar` polls the caller's descriptors plus that eventfd, looping until a descriptor
 * is ready, the cancel fires, the limit passes or the step's instant passes. Nothing here reads
 * the eventfd, so once woken it stays readable for every later poll.
 */
#include "core/oauth/espera.hpp"

#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "core/base/aleatorio.hpp"

namespace quorvel::oauth {

namespace relogio = std::chrono;

namespace {

void despertar(int fd) {
  const std::uint64_t um = 1;
  // The eventfd only saturates after 2^64 - 2 writes; a failed write leaves it readable anyway.
  (void)::write(fd, &um, sizeof um);
}

}  // namespace

bool Cancelamento::Escuta::cancelada() const {
  std::lock_guard l(cancelamento_->trava_);
  // Compares counts, so any cancel after `escutar` makes this true and one from before never does.
  return cancelamento_->contados_ != desde_;
}

Cancelamento::Escuta Cancelamento::escutar() {
  std::lock_guard l(trava_);
  return Escuta(*this, contados_);
}

void Cancelamento::cancelar() {
  std::lock_guard l(trava_);
  ++contados_;
  for (int fd : despertadores_) despertar(fd);
}

Despertador::Inscricao::~Inscricao() {
  std::lock_guard l(cancelamento->trava_);
  // Erased under the lock in the destructor body, which runs before the `Descritor` member closes
  // the eventfd.
  std::erase(cancelamento->despertadores_, despertador.get());
}

std::expected<Despertador, std::error_code> Despertador::criar(const Cancelamento::Escuta& escuta) {
  Cancelamento* cancelamento = escuta.cancelamento_;
  Descritor despertador(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!despertador) return std::unexpected(std::error_code(errno, std::system_category()));
  auto inscricao = std::make_unique<Inscricao>(cancelamento, std::move(despertador));
  const int fd = inscricao->despertador.get();
  // In the same hold as the registration: a cancel counted before it is seen
  // here, one after it wakes the descriptor.
  std::lock_guard l(cancelamento->trava_);
  cancelamento->despertadores_.push_back(fd);
  // Checked under the same lock as the registration, so no cancel can fall between the check and
  // the registration.
  if (cancelamento->contados_ != escuta.desde_) despertar(fd);
  return Despertador(std::move(inscricao));
}

std::expected<Espera, std::error_code> Espera::criar(relogio::milliseconds limite,
                                                     const Cancelamento::Escuta* escuta) {
  Espera espera;
  espera.fim_ = relogio::steady_clock::now() + limite;
  if (escuta) {
    auto despertador = Despertador::criar(*escuta);
    if (!despertador) return std::unexpected(despertador.error());
    espera.despertador_ = std::move(*despertador);
  }
  return espera;
}

std::expected<Espera::Evento, std::error_code> Espera::aguardar(
    std::span<pollfd> fds, std::optional<relogio::steady_clock::time_point> ate) {
  // The caller's descriptors, then the cancel wake-up.
  std::vector<pollfd> todos(fds.begin(), fds.end());
  // Without a `Despertador`, fd -1 makes `poll` ignore the entry, its `revents` stays 0 and no
  // cancel is reported.
  todos.push_back({despertador_ ? despertador_->fd() : -1, POLLIN, 0});

  for (;;) {
    const auto agora = relogio::steady_clock::now();
    if (agora >= fim_) return Evento::TempoEsgotado;
    if (ate && agora >= *ate) return Evento::FimDoPasso;
    // For example, with the limit 5 s away and `ate` 200 ms away, `poll` waits at most 200 ms; the
    // wait is also capped at 2^30 ms to fit an int.
    auto prazo = std::min(fim_, ate.value_or(fim_));
    // Rounded up: a wait rounded down to 0 ms would spin until the instant passes.
    auto ms = relogio::ceil<relogio::milliseconds>(prazo - agora).count();
    int prontos =
        ::poll(todos.data(), todos.size(), static_cast<int>(std::min<long long>(ms, 1 << 30)));
    if (prontos < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::system_category()));
    }
    // A timeout loops back, so the checks at the top return `TempoEsgotado` or `FimDoPasso`.
    if (prontos == 0) continue;
    const bool cancelado = todos.back().revents != 0;
    bool pronto = false;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // `revents` is copied back for every caller descriptor, even when the cancel wins the draw.
      fds[i].revents = todos[i].revents;
      pronto = pronto || todos[i].revents != 0;
    }
    if (cancelado && pronto)
      return aleatorio::uniforme(2) == 0 ? Evento::Cancelado : Evento::Pronto;
    if (cancelado) return Evento::Cancelado;
    return Evento::Pronto;
  }
}

}  // namespace quorvel::oauth
