#include "shell/comando.hpp"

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

}  // namespace quorvel::shell
