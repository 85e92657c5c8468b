#include "shell/comando.hpp"

#include <memory>
#include <system_error>
#include <thread>

namespace quorvel::shell {

Retorno& Retorno::operator=(Retorno&& outro) noexcept {
  if (this != &outro) {
    if (entregar_) entregar_(std::unexpected("o comando terminou sem resposta"));
    entregar_ = std::exchange(outro.entregar_, nullptr);
  }
  return *this;
}

Retorno::~Retorno() {
  if (entregar_) entregar_(std::unexpected("o comando terminou sem resposta"));
}

void Retorno::responder(Resultado resultado) && {
  if (auto entregar = std::exchange(entregar_, nullptr)) entregar(std::move(resultado));
}

void Despachante::fora_da_gui(Trabalho trabalho) {
  // Kept here until the thread has it: a thread that cannot start must not
  // take the work down with it.
  auto guardado = std::make_shared<Trabalho>(std::move(trabalho));
  try {
    std::thread([guardado] { (*guardado)(std::nullopt); }).detach();
  } catch (const std::system_error& erro) {
    (*guardado)(std::string(erro.what()));
  }
}

}  // namespace quorvel::shell
