// Sole owner of one file descriptor: closed when the owner goes, on every road out.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace quorvel {

class Descritor {
 public:
  Descritor() = default;
  explicit Descritor(int fd) : fd_(fd) {}
  Descritor(Descritor&& outro) noexcept : fd_(std::exchange(outro.fd_, -1)) {}
  Descritor& operator=(Descritor&& outro) noexcept {
    if (this != &outro) {
      fechar();
      fd_ = std::exchange(outro.fd_, -1);
    }
    return *this;
  }
  Descritor(const Descritor&) = delete;
  Descritor& operator=(const Descritor&) = delete;
  ~Descritor() { fechar(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  void fechar() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

// Writes every byte, again after an interruption. False on a failure, with
// errno saying why.
inline bool escrever_tudo(int fd, std::string_view dados) {
  while (!dados.empty()) {
    const auto n = ::write(fd, dados.data(), dados.size());
    if (n > 0) {
      dados.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // Nothing written and no error: no progress will come of trying again.
      if (n == 0) errno = EIO;
      return false;
    }
  }
  return true;
}

}  // namespace quorvel
