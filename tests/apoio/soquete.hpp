// The browser's side of the program's loopback listener, in plain sockets, so
// every byte sent and answered is the test's own.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/descritor.hpp"

namespace quorvel::teste {

// A connection to `ip`:`porta`, whose reads give up after 5 s (a test that
// goes wrong fails instead of hanging); invalid when nothing listens there.
Descritor conectar(std::uint16_t porta, const char* ip = "127.0.0.1");

// Everything the other side wrote before closing; empty when it closed unanswered.
std::string ler_tudo(const Descritor& fd);

}  // namespace quorvel::teste
