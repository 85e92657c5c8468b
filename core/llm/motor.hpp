// The local model server: started as a child process on a free loopback port
// with a fresh random key, waited for until healthy, and stopped on demand.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>
#include <system_error>

#include "core/llm/cliente.hpp"
#include "core/llm/erro.hpp"
#include "core/llm/processo.hpp"

namespace quorvel::llm {

struct ConfigMotor {
  std::filesystem::path llama;   // the llama-server program
  std::filesystem::path modelo;  // the model file
  unsigned threads = 0;          // 0: the server chooses
  std::uint32_t contexto = 0;    // context size in tokens
};

inline constexpr std::chrono::milliseconds LIMITE_PRONTO = std::chrono::seconds(120);

class Motor {
 public:
  // Starts the server through `lancador`, whose thread must live as long as the
  // program (the server dies with that thread), and returns once the server is
  // healthy, `limite` has passed or `parar` asks it to give up (the server is
  // then killed). Holds no lock; callers serialise starts.
  static std::expected<Motor, ErroIa> iniciar(Lancador& lancador, const ConfigMotor& config,
                                              std::chrono::milliseconds limite = LIMITE_PRONTO,
                                              std::stop_token parar = {});

  // Polls the server's health until a 2xx answer, the end of the process,
  // `limite`, or a stop requested through `parar`. The key goes out only once
  // the server's port is proven to be the server's own (`ouvido_so_por`): until
  // then another local process that took the port first is simply waited out.
  std::expected<void, ErroIa> esperar_pronto(std::chrono::milliseconds limite,
                                             std::stop_token parar = {}) const;

  // False once the server has ended (it is not reaped here). Never blocks.
  bool vivo() const { return !processo_.terminou(); }

  // Kills the server, waits until it has ended and reaps it, then drops the
  // client. Never fails. Dropping a `Motor` without it also kills the server,
  // which is then reaped in the background.
  static void parar(Motor motor);

  Motor(Motor&&) noexcept = default;
  Motor& operator=(Motor&&) noexcept = default;

  const ClienteIa& cliente() const { return cliente_; }
  pid_t pid() const { return processo_.pid(); }

 private:
  Motor(Processo processo, ClienteIa cliente, std::uint16_t porta)
      : processo_(std::move(processo)), cliente_(std::move(cliente)), porta_(porta) {}

  Processo processo_;
  ClienteIa cliente_;
  std::uint16_t porta_;
};

// A port the system had free on 127.0.0.1 a moment ago (the socket is closed again).
std::expected<std::uint16_t, std::error_code> porta_livre();

// Whether a connection to 127.0.0.1:`porta` can only reach process `pid`: something
// listens there, and every listening socket that could take it (on that address or
// a wildcard one, IPv4 or IPv6) is among the process's open descriptors.
bool ouvido_so_por(pid_t pid, std::uint16_t porta);

// The library path for the server: its own directory first, then the program's
// LD_LIBRARY_PATH when that is set, valid UTF-8 and not empty.
std::string juntar_ld_path(const std::filesystem::path& pasta);

}  // namespace quorvel::llm
