/*
 * Holds the test HTTP server's workings. Each request body is read in full, or split into
 * multipart parts, and handed to `atender`. `atender` records the request, then answers in this
 * order: a queued script for that method and decoded path, then a fixed script, then the first
 * matching handler, else a 404. `Portao` lets a scripted answer be held on the server thread until
 * the test opens it. The helpers at the end produce long or chunked bodies without holding them in
 * memory.
 */
#include "tests/apoio/servidor_local.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace quorvel::teste {

// Names are compared case-insensitively, byte by byte, and must also be the same length. The first
// matching header wins, so a repeated header yields only its first value.
std::optional<std::string> PedidoRecebido::cabecalho(std::string_view nome) const {
  for (const auto& [n, v] : cabecalhos)
    if (std::ranges::equal(n, nome, [](unsigned char a, unsigned char b) {
          return std::tolower(a) == std::tolower(b);
        }))
      return v;
  return std::nullopt;
}

// With a repeated query key the multimap holds several values; `find` returns just one of them.
std::optional<std::string> PedidoRecebido::parametro(const std::string& nome) const {
  if (auto it = parametros.find(nome); it != parametros.end()) return it->second;
  return std::nullopt;
}

// Opening here releases any thread still blocked in `esperar`. Waiting for `dentro_` to reach zero
// keeps the mutex and condition variable alive until those threads have left them.
Portao::~Portao() {
  std::unique_lock l(trava_);
  aberto_ = true;
  mudou_.notify_all();
  mudou_.wait(l, [this] { return dentro_ == 0; });
}

// `chegadas_` only ever grows, so `chegaram` counts every arrival so far, including ones already
// released.
void Portao::esperar() {
  std::unique_lock l(trava_);
  ++chegadas_;
  ++dentro_;
  mudou_.notify_all();
  mudou_.wait(l, [this] { return aberto_; });
  --dentro_;
  mudou_.notify_all();
}

// Returns false if fewer than `n` arrivals have happened when `limite` runs out.
bool Portao::chegaram(std::size_t n, std::chrono::milliseconds limite) {
  std::unique_lock l(trava_);
  return mudou_.wait_for(l, limite, [&] { return chegadas_ >= n; });
}

void Portao::abrir() {
  std::lock_guard l(trava_);
  aberto_ = true;
  mudou_.notify_all();
}

ServidorLocal::ServidorLocal(std::uint16_t porta_pedida, std::string ip) : ip_(std::move(ip)) {
  auto sem_corpo = [this](const httplib::Request& req, httplib::Response& res) {
    atender(req, {}, {}, res);
  };
  // The server hands multipart bodies only to its multipart parser, so those
  // arrive as parts; every other body is kept as sent.
  auto com_corpo = [this](const httplib::Request& req, httplib::Response& res,
                          const httplib::ContentReader& leitor) {
    std::string corpo;
    std::vector<ParteRecebida> partes;
    bool lido = req.is_multipart_form_data()
                    ? leitor(
                          [&](const httplib::MultipartFormData& parte) {
                            // The parser reports a part's header before its content, so the
                            // content callback below always has a `partes.back()` to append to.
                            partes.push_back({parte.name, parte.filename, parte.content_type, {}});
                            return true;
                          },
                          [&](const char* dados, size_t n) {
                            partes.back().conteudo.append(dados, n);
                            return true;
                          })
                    : leitor([&](const char* dados, size_t n) {
                        corpo.append(dados, n);
                        return true;
                      });
    // A body that failed to read gets a bare 400 and is never recorded.
    if (!lido) {
      res.status = 400;
      return;
    }
    atender(req, std::move(corpo), std::move(partes), res);
  };
  // Every method is routed to the same catch-all pattern, so the actual dispatch happens only in
  // `atender`.
  servidor_.Get(".*", sem_corpo);
  servidor_.Options(".*", sem_corpo);
  servidor_.Post(".*", com_corpo);
  servidor_.Put(".*", com_corpo);
  servidor_.Patch(".*", com_corpo);
  servidor_.Delete(".*", com_corpo);
  // Without it a reply written in two pieces waits for the client's delayed ACK
  // (tens of milliseconds per request).
  servidor_.set_tcp_nodelay(true);
  // Keeps a client's connection open as a real server would, instead of closing it every 5
  // requests.
  servidor_.set_keep_alive_max_count(1000);
  // Large uploads (10 MiB note files and more) must reach the handlers.
  servidor_.set_payload_max_length(64u << 20);
  // Both branches yield -1 on failure, so the single check below covers both bind calls.
  int porta = porta_pedida == 0 ? servidor_.bind_to_any_port(ip_)
                                : (servidor_.bind_to_port(ip_, porta_pedida) ? porta_pedida : -1);
  if (porta <= 0) throw std::runtime_error("servidor de teste: bind falhou");
  porta_ = static_cast<std::uint16_t>(porta);
  // The constructor returns only once `is_running` is true, so a test can send requests right
  // away.
  fio_ = std::thread([this] { servidor_.listen_after_bind(); });
  while (!servidor_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// `stop` makes `listen_after_bind` return, which lets the join finish.
ServidorLocal::~ServidorLocal() {
  servidor_.stop();
  if (fio_.joinable()) fio_.join();
}

std::string ServidorLocal::endereco(std::string_view sufixo) const {
  return "http://" + ip_ + ":" + std::to_string(porta_) + std::string(sufixo);
}

void ServidorLocal::roteirizar(std::string metodo, std::string caminho, Roteiro roteiro) {
  std::lock_guard l(trava_);
  fila_[{std::move(metodo), std::move(caminho)}].push_back(std::move(roteiro));
}

void ServidorLocal::fixar(std::string metodo, std::string caminho, Roteiro roteiro) {
  std::lock_guard l(trava_);
  // Replaces any earlier fixed answer for the same method and path.
  fixos_[{std::move(metodo), std::move(caminho)}] = std::move(roteiro);
}

void ServidorLocal::tratar(std::string metodo, std::string padrao, Tratador tratador) {
  std::lock_guard l(trava_);
  // An invalid pattern makes the `std::regex` constructor throw. Routes are tried in the order
  // they were added.
  rotas_.push_back({std::move(metodo), std::regex(padrao), std::move(tratador)});
}

void ServidorLocal::limpar_roteiros() {
  std::lock_guard l(trava_);
  fila_.clear();
  fixos_.clear();
}

std::vector<PedidoRecebido> ServidorLocal::pedidos() const {
  std::lock_guard l(trava_);
  return pedidos_;
}

void ServidorLocal::limpar_pedidos() {
  std::lock_guard l(trava_);
  pedidos_.clear();
}

void ServidorLocal::atender(const httplib::Request& req, std::string corpo,
                            std::vector<ParteRecebida> partes, httplib::Response& res) {
  PedidoRecebido recebido;
  recebido.metodo = req.method;
  auto interrogacao = req.target.find('?');
  // `caminho` keeps the raw, percent-encoded target. Scripts and routes are looked up by the
  // decoded `req.path` instead.
  recebido.caminho = req.target.substr(0, interrogacao);
  if (interrogacao != std::string::npos) recebido.consulta = req.target.substr(interrogacao + 1);
  for (const auto& [n, v] : req.headers) recebido.cabecalhos.emplace_back(n, v);
  recebido.corpo = std::move(corpo);
  recebido.partes = std::move(partes);
  recebido.caminho_decodificado = req.path;
  for (const auto& [n, v] : req.params) recebido.parametros.emplace(n, v);
  const std::string caminho = req.path;

  std::optional<Roteiro> roteiro;
  Tratador tratador;
  {
    std::lock_guard l(trava_);
    // The request is recorded before any answer is chosen, so scripted failures appear in
    // `pedidos` too.
    pedidos_.push_back(recebido);
    auto chave = std::make_pair(req.method, caminho);
    if (auto it = fila_.find(chave); it != fila_.end() && !it->second.empty()) {
      roteiro = std::move(it->second.front());
      it->second.pop_front();
    } else if (auto f = fixos_.find(chave); f != fixos_.end()) {
      // A fixed script is copied, so it stays in place for later requests.
      roteiro = f->second;
    } else {
      for (const auto& rota : rotas_)
        if (rota.metodo == req.method && std::regex_match(caminho, rota.padrao)) {
          tratador = rota.tratador;
          break;
        }
    }
  }

  // Runs outside the lock, so a held `antes` or a delay does not block other requests from being
  // recorded or answered.
  if (roteiro) {
    if (roteiro->antes) roteiro->antes();
    if (roteiro->atraso.count() > 0) std::this_thread::sleep_for(roteiro->atraso);
    res.status = roteiro->status;
    for (const auto& [n, v] : roteiro->cabecalhos) res.set_header(n, v);
    // A 204 with an empty body gets no content at all, not even a Content-Type.
    if (!roteiro->corpo.empty() || roteiro->status != 204)
      res.set_content(roteiro->corpo, roteiro->tipo);
    return;
  }
  if (tratador) {
    tratador(recebido, res);
    return;
  }
  res.status = 404;
  res.set_content(R"({"message":"Não encontrado."})", "application/json");
}

void responder_em_pedacos(
    httplib::Response& res, std::size_t total, const std::string& tipo, bool anunciado,
    std::function<bool(std::size_t desde, httplib::DataSink& destino)> escrever) {
  // A provider of no bytes would never end the reply.
  if (total == 0) return res.set_content("", tipo);
  if (anunciado) {
    res.set_content_provider(
        total, tipo, [escrever](std::size_t desde, std::size_t, httplib::DataSink& destino) {
          return escrever(desde, destino);
        });
    return;
  }
  // The chunked provider ends the reply itself once `desde` reaches `total`.
  res.set_chunked_content_provider(
      tipo, [escrever, total](std::size_t desde, httplib::DataSink& destino) {
        if (desde >= total) {
          destino.done();
          return true;
        }
        return escrever(desde, destino);
      });
}

void responder_longo(httplib::Response& res, std::string inicio, std::size_t recheio,
                     std::string fim, bool anunciado) {
  // For example, `inicio` of 10 bytes, `recheio` of 100000 and `fim` of 2 give a total of 100012.
  // The first piece is the 10 bytes plus 65526 'x'. From `desde` 65536, `inicio` is skipped,
  // leaving `desde` at 65526, and the piece is the remaining 34474 'x' plus `fim`.
  const std::size_t total = inicio.size() + recheio + fim.size();
  // Up to 64 KiB of the body from byte `desde` on.
  auto pedaco = [inicio = std::move(inicio), recheio, fim = std::move(fim)](std::size_t desde) {
    constexpr std::size_t maximo = 64 * 1024;
    std::string saida;
    // Each part in turn: skipped while `desde` lies beyond it, else appended from there.
    auto parte = [&](std::size_t tamanho, auto acrescentar) {
      if (desde >= tamanho) {
        desde -= tamanho;
        return;
      }
      acrescentar(desde, std::min(tamanho - desde, maximo - saida.size()));
      desde = 0;
    };
    parte(inicio.size(), [&](std::size_t de, std::size_t n) { saida.append(inicio, de, n); });
    parte(recheio, [&](std::size_t, std::size_t n) { saida.append(n, 'x'); });
    parte(fim.size(), [&](std::size_t de, std::size_t n) { saida.append(fim, de, n); });
    return saida;
  };
  responder_em_pedacos(res, total, "application/json", anunciado,
                       [pedaco](std::size_t desde, httplib::DataSink& destino) {
                         const auto bytes = pedaco(desde);
                         return destino.write(bytes.data(), bytes.size());
                       });
}

std::string envelope(const std::string& data_json, const std::string& meta_json) {
  // An empty `meta_json` leaves the "meta" key out entirely.
  if (meta_json.empty()) return R"({"data":)" + data_json + "}";
  return R"({"data":)" + data_json + R"(,"meta":)" + meta_json + "}";
}

}  // namespace quorvel::teste
