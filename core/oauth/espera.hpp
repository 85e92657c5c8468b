// The sign-in's waits: a time limit for the whole wait and a cancel signal that
// another thread fires. Every blocking step of the listener goes through
// `Espera::aguardar`, a poll on the step's descriptors and the cancel wake-up,
// and each request to the site watches the same wake-up (`Despertador`), so
// nothing ever sleeps beyond reach of the limit or the cancel.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include <poll.h>

#include "core/base/descritor.hpp"

namespace quorvel::oauth {

// Held by the desktop program for as long as it may run sign-ins; `cancelar`
// is called from any thread. Cancels are counted: a sign-in takes its
// `Escuta` when it begins and is ended by every cancel counted after that,
// whether its wait is open then or opens later, while a cancel from before it
// began never ends it.
class Cancelamento {
 public:
  // One sign-in's view of the cancels: those counted since it was taken.
  class Escuta {
   public:
    bool cancelada() const;

   private:
    friend class Cancelamento;
    friend class Despertador;
    Escuta(Cancelamento& cancelamento, std::uint64_t desde)
        : cancelamento_(&cancelamento), desde_(desde) {}
    Cancelamento* cancelamento_;
    std::uint64_t desde_;
  };

  Cancelamento() = default;
  Cancelamento(const Cancelamento&) = delete;
  Cancelamento& operator=(const Cancelamento&) = delete;

  Escuta escutar();
  // Counts one and wakes the waits open now.
  void cancelar();

 private:
  friend class Despertador;
  std::mutex trava_;
  std::uint64_t contados_ = 0;
  std::vector<int> despertadores_;  // one eventfd per `Despertador`, owned by it
};

// A descriptor that turns readable once a cancel is counted after its `Escuta`
// was taken, from its start when one already was: what a poll or a request
// (http::Pedido::cancelamento) watches for the cancel.
class Despertador {
 public:
  static std::expected<Despertador, std::error_code> criar(const Cancelamento::Escuta& escuta);

  int fd() const { return inscricao_->despertador.get(); }

 private:
  // Its place in its `Cancelamento`: removed before its eventfd is closed, so
  // `cancelar` never writes to a descriptor number since reused.
  struct Inscricao {
    Cancelamento* cancelamento;
    Descritor despertador;
    ~Inscricao();
  };

  explicit Despertador(std::unique_ptr<Inscricao> inscricao) : inscricao_(std::move(inscricao)) {}
  std::unique_ptr<Inscricao> inscricao_;
};

class Espera {
 public:
  enum class Evento { Pronto, FimDoPasso, TempoEsgotado, Cancelado };

  // The limit starts now. Without an `Escuta` only the limit ends the wait;
  // with one, a cancel counted since it was taken ends it, so a wait opened
  // after such a cancel is cancelled from its start.
  static std::expected<Espera, std::error_code> criar(std::chrono::milliseconds limite,
                                                      const Cancelamento::Escuta* escuta = nullptr);

  // Waits until one of `fds` shows one of its events (or an error or hang-up),
  // the wait's limit passes, the cancel fires, or, when given, the instant
  // `ate` passes; the descriptors' `revents` tell which are ready. When a
  // descriptor and the cancel are ready together, which one counts is drawn
  // with even odds, so neither side can starve the other.
  std::expected<Evento, std::error_code> aguardar(
      std::span<pollfd> fds, std::optional<std::chrono::steady_clock::time_point> ate);

 private:
  std::chrono::steady_clock::time_point fim_;
  std::optional<Despertador> despertador_;
};

}  // namespace quorvel::oauth
