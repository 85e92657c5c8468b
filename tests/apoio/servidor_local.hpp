// A real HTTP server on 127.0.0.1 (port chosen by the kernel) for the tests: it
// records every request and answers from per-path scripts, then from handlers
// the test installs, else with the service's 404 body.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvel::teste {

// One part of a multipart/form-data body, as the server's parser read it.
struct ParteRecebida {
  std::string nome;
  std::string arquivo;  // filename
  std::string tipo;     // Content-Type of the part
  std::string conteudo;
};

struct PedidoRecebido {
  std::string metodo;
  std::string caminho;   // as sent, still percent-encoded, without the query
  std::string consulta;  // raw query, without "?"
  std::vector<std::pair<std::string, std::string>> cabecalhos;
  std::string corpo;  // raw bytes; empty for multipart bodies, which arrive as `partes`
  std::vector<ParteRecebida> partes;
  std::string caminho_decodificado;
  std::multimap<std::string, std::string> parametros;  // decoded query pairs

  std::optional<std::string> cabecalho(std::string_view nome) const;
  std::optional<std::string> parametro(const std::string& nome) const;
};

struct Roteiro {
  int status = 200;
  std::string corpo;
  std::string tipo = "application/json";
  std::vector<std::pair<std::string, std::string>> cabecalhos;
  std::chrono::milliseconds atraso{0};
  // Runs before the answer goes out, on the server's thread: a test holds the
  // answer there (`Portao::esperar`) to order the client's steps around it.
  std::function<void()> antes;
};

// Where a stand-in's answer waits until the test lets it go. It opens by
// itself when it goes, and waits for the answers inside it to leave first, so
// a test that fails midway never leaves a server thread waiting.
class Portao {
 public:
  Portao() = default;
  Portao(const Portao&) = delete;
  Portao& operator=(const Portao&) = delete;
  ~Portao();

  // On the server's thread: counts the arrival and waits for `abrir`.
  void esperar();
  // Whether `n` answers have arrived, waiting up to `limite` for them.
  bool chegaram(std::size_t n = 1, std::chrono::milliseconds limite = std::chrono::seconds(30));
  void abrir();

 private:
  std::mutex trava_;
  std::condition_variable mudou_;
  std::size_t chegadas_ = 0;
  std::size_t dentro_ = 0;
  bool aberto_ = false;
};

class ServidorLocal {
 public:
  using Tratador = std::function<void(const PedidoRecebido&, httplib::Response&)>;

  // `porta` 0: the kernel chooses one. `ip`: another loopback address, if need be.
  explicit ServidorLocal(std::uint16_t porta = 0, std::string ip = "127.0.0.1");
  ~ServidorLocal();
  ServidorLocal(const ServidorLocal&) = delete;
  ServidorLocal& operator=(const ServidorLocal&) = delete;

  std::uint16_t porta() const { return porta_; }
  // "http://IP:PORT" followed by `sufixo`.
  std::string endereco(std::string_view sufixo = "") const;

  // Queues an answer for one request of that method and path (path without
  // query); queued answers are used once each, in order, before any handler.
  void roteirizar(std::string metodo, std::string caminho, Roteiro roteiro);
  // The same answer for every request of that method and path, until cleared.
  void fixar(std::string metodo, std::string caminho, Roteiro roteiro);
  // A handler for requests whose method matches and whose path matches the regex.
  void tratar(std::string metodo, std::string padrao, Tratador tratador);
  void limpar_roteiros();

  std::vector<PedidoRecebido> pedidos() const;
  void limpar_pedidos();

 private:
  void atender(const httplib::Request& req, std::string corpo, std::vector<ParteRecebida> partes,
               httplib::Response& res);

  struct Rota {
    std::string metodo;
    std::regex padrao;
    Tratador tratador;
  };

  httplib::Server servidor_;
  std::thread fio_;
  std::uint16_t porta_ = 0;
  std::string ip_;
  mutable std::mutex trava_;
  std::vector<PedidoRecebido> pedidos_;
  std::map<std::pair<std::string, std::string>, std::deque<Roteiro>> fila_;
  std::map<std::pair<std::string, std::string>, Roteiro> fixos_;
  std::vector<Rota> rotas_;
};

// Answers with a body of `total` bytes, sent piece by piece as the client reads:
// with its Content-Length when `anunciado`, else in chunks. `escrever` writes
// the piece that starts at byte `desde` into `destino`.
void responder_em_pedacos(
    httplib::Response& res, std::size_t total, const std::string& tipo, bool anunciado,
    std::function<bool(std::size_t desde, httplib::DataSink& destino)> escrever);

// Answers with `inicio`, then `recheio` bytes of 'x', then `fim`, produced piece by
// piece as the client reads (a body of any size costs the server no memory): with
// its Content-Length when `anunciado`, else in chunks.
void responder_longo(httplib::Response& res, std::string inicio, std::size_t recheio,
                     std::string fim, bool anunciado);

// {"data": data, "meta": meta} as text.
std::string envelope(const std::string& data_json, const std::string& meta_json = "");

}  // namespace quorvel::teste
