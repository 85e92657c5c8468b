/*
 * Runs queued work on threads that share one mutex, one queue and one idle count: iniciar queues
 * work and either wakes an idle thread or starts a new one up to the limit, trabalhar loops taking
 * work from the front, and the destructor sets fim_, wakes every thread and joins them once the
 * queue is empty.
 */
#include "desktop/trabalhadores.hpp"

#include <system_error>
#include <utility>

namespace quorvel::desktop {

Trabalhadores::Trabalhadores(std::size_t limite) : limite_(limite) {}

Trabalhadores::~Trabalhadores() {
  {
    std::lock_guard trava(trava_);
    fim_ = true;
  }
  ha_trabalho_.notify_all();
  for (auto& fio : fios_) fio.join();
}

void Trabalhadores::iniciar(Trabalho trabalho) {
  std::unique_lock trava(trava_);
  fila_.push_back(std::move(trabalho));
  // Idle threads already cover the whole queue, so one is woken and no new thread is started.
  if (livres_ >= fila_.size()) return ha_trabalho_.notify_one();
  if (fios_.size() >= limite_) return;
  try {
    fios_.emplace_back([this] { trabalhar(); });
  } catch (const std::system_error& erro) {
    if (!fios_.empty()) return;
    auto recusado = std::move(fila_.back());
    fila_.pop_back();
    trava.unlock();
    recusado(std::string(erro.what()));
  }
}

void Trabalhadores::trabalhar() {
  std::unique_lock trava(trava_);
  for (;;) {
    ++livres_;
    ha_trabalho_.wait(trava, [this] { return fim_ || !fila_.empty(); });
    --livres_;
    // At the end, the work still in line is done first.
    if (fila_.empty()) return;
    auto trabalho = std::move(fila_.front());
    fila_.pop_front();
    trava.unlock();
    trabalho(std::nullopt);
    trava.lock();
  }
}

}  // namespace quorvel::desktop
