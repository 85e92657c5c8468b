/*
 * Blocking IPv4 client helpers for tests: conectar opens a connection whose reads time out after 5
 * s, and ler_tudo drains it until the peer closes.
 */
#include "tests/apoio/soquete.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace quorvel::teste {

Descritor conectar(std::uint16_t porta, const char* ip) {
  Descritor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  timeval limite{5, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(porta);
  ::inet_pton(AF_INET, ip, &a.sin_addr);
  // A failed connect returns a default Descritor rather than the socket.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return {};
  return fd;
}

std::string ler_tudo(const Descritor& fd) {
  std::string tudo;
  char bloco[4096];
  ssize_t n;
  // The loop stops at end of stream, on an error, or when the receive timeout expires, keeping
  // whatever arrived.
  while ((n = ::recv(fd.get(), bloco, sizeof bloco, 0)) > 0)
    tudo.append(bloco, static_cast<std::size_t>(n));
  return tudo;
}

}  // namespace quorvel::teste
