#include "core/oauth/pedido.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/aleatorio.hpp"
#include "core/base/http.hpp"
#include "quorvel/configuracao.hpp"

namespace quorvel::oauth {
namespace {

struct LiberaUrl {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct LiberaCurl {
  void operator()(char* p) const { curl_free(p); }
};
using Url = std::unique_ptr<CURLU, LiberaUrl>;
using TextoCurl = std::unique_ptr<char, LiberaCurl>;

ErroOauth erro_local() {
  return {ErroOauth::Local{std::error_code(errno, std::system_category())}};
}

std::optional<std::string> parte(CURLU* url, CURLUPart qual) {
  char* valor = nullptr;
  if (curl_url_get(url, qual, &valor, 0) != CURLUE_OK) return std::nullopt;
  TextoCurl dono(valor);
  return std::string(valor);
}

// Invalid UTF-8 becomes U+FFFD, one per maximal ill-formed subpart.
std::string utf8_com_substituicao(std::string_view bytes) {
  std::string saida;
  icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())))
      .toUTF8String(saida);
  return saida;
}

// The second word of the request line, words split at Unicode White_Space.
std::string alvo(const std::string& texto) {
  std::string_view linha(texto);
  if (auto lf = linha.find('\n'); lf != std::string_view::npos) {
    linha = linha.substr(0, lf);
    if (linha.ends_with('\r')) linha.remove_suffix(1);
  }
  auto u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(linha.data(), static_cast<int32_t>(linha.size())));
  int palavra = 0;
  int32_t i = 0;
  while (i < u.length()) {
    while (i < u.length() && u_isUWhiteSpace(u.char32At(i))) i = u.moveIndex32(i, 1);
    if (i >= u.length()) break;
    int32_t inicio = i;
    while (i < u.length() && !u_isUWhiteSpace(u.char32At(i))) i = u.moveIndex32(i, 1);
    if (++palavra == 2) {
      std::string saida;
      u.tempSubStringBetween(inicio, i).toUTF8String(saida);
      return saida;
    }
  }
  return {};
}

// application/x-www-form-urlencoded decoding: "+" is a space, then percent escapes.
std::string decodificar_formulario(std::string_view texto) {
  std::string com_espacos(texto);
  std::ranges::replace(com_espacos, '+', ' ');
  int tamanho = 0;
  TextoCurl decodificado(curl_easy_unescape(nullptr, com_espacos.data(),
                                            static_cast<int>(com_espacos.size()), &tamanho));
  if (!decodificado) throw std::bad_alloc();
  return utf8_com_substituicao(
      std::string_view(decodificado.get(), static_cast<std::size_t>(tamanho)));
}

// The value of the first pair named exactly `nome`.
std::optional<std::string> parametro(std::string_view consulta, std::string_view nome) {
  while (!consulta.empty()) {
    auto e = consulta.find('&');
    auto par = consulta.substr(0, e);
    consulta = e == std::string_view::npos ? std::string_view{} : consulta.substr(e + 1);
    if (par.empty()) continue;
    auto igual = par.find('=');
    auto valor = igual == std::string_view::npos ? std::string_view{} : par.substr(igual + 1);
    if (decodificar_formulario(par.substr(0, igual)) == nome) return decodificar_formulario(valor);
  }
  return std::nullopt;
}

// The state is compared in constant time, so its bytes cannot be found one by one.
bool mesmo_state(std::string_view recebido, std::string_view state) {
  return recebido.size() == state.size() &&
         sodium_memcmp(recebido.data(), state.data(), state.size()) == 0;
}

// A connection of the listener whose request is being read.
struct Conexao {
  Descritor fd;
  std::string recebido;
  std::chrono::steady_clock::time_point prazo;  // when whatever arrived is judged
};

// Connections read side by side; one more drops the oldest, unanswered.
constexpr std::size_t MAX_CONEXOES = 16;

// Takes what the connection has ready, without waiting. True once the request
// is whole: CR LF CR LF arrived, 8192 bytes did, the stream ended or failed.
bool ler_disponivel(Conexao& conexao) {
  auto& recebido = conexao.recebido;
  while (recebido.size() < TAMANHO_PEDIDO) {
    const auto antes = recebido.size();
    recebido.resize(TAMANHO_PEDIDO);
    auto n = ::recv(conexao.fd.get(), recebido.data() + antes, TAMANHO_PEDIDO - antes, 0);
    recebido.resize(antes + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n <= 0) return true;
    if (recebido.find("\r\n\r\n") != std::string::npos) return true;
  }
  return true;
}

// Judges the request and answers it; the result when it ends the wait.
std::optional<std::expected<std::string, ErroOauth>> atender(Conexao conexao,
                                                             std::string_view state) {
  auto decisao = julgar(conexao.recebido, state);
  responder(std::move(conexao.fd), decisao.status, decisao.texto);
  switch (decisao.fim) {
    case Decisao::Fim::Codigo:
      return std::move(decisao.codigo);
    case Decisao::Fim::Negado:
      return std::unexpected(ErroOauth{ErroOauth::Negado{}});
    case Decisao::Fim::Continua:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::string site_padrao() {
  std::string_view base = configuracao::api_base;
  if (base.ends_with("/api/v1")) base.remove_suffix(std::string_view("/api/v1").size());
  return std::string(base);
}

std::string escopos() {
  std::string juntos;
  for (auto escopo : ESCOPOS) {
    if (!juntos.empty()) juntos += ' ';
    juntos += escopo;
  }
  return juntos;
}

std::string aleatorio(std::size_t n) { return aleatorio::alfanumerico(n); }

std::string desafio(std::string_view verificador) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> resumo{};
  crypto_hash_sha256(resumo.data(), reinterpret_cast<const unsigned char*>(verificador.data()),
                     verificador.size());
  constexpr int variante = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string texto(sodium_base64_ENCODED_LEN(resumo.size(), variante), '\0');
  sodium_bin2base64(texto.data(), texto.size(), resumo.data(), resumo.size(), variante);
  texto.resize(texto.find('\0'));
  return texto;
}

Decisao julgar(std::string_view recebido, std::string_view state) {
  auto texto = utf8_com_substituicao(recebido.substr(0, TAMANHO_PEDIDO));
  Url url(curl_url());
  if (!url) throw std::bad_alloc();
  auto absoluto = "http://127.0.0.1" + alvo(texto);
  if (curl_url_set(url.get(), CURLUPART_URL, absoluto.c_str(), 0) != CURLUE_OK)
    return {400, "Pedido inválido."};
  if (parte(url.get(), CURLUPART_PATH) != "/callback") return {404, "Nada aqui."};
  auto consulta = parte(url.get(), CURLUPART_QUERY).value_or("");
  auto state_recebido = parametro(consulta, "state");
  if (!state_recebido || !mesmo_state(*state_recebido, state))
    return {400, "Este link não é deste login. Volte ao Quorvel e tente de novo."};
  if (parametro(consulta, "error"))
    return {200, "Você não autorizou. Pode fechar esta aba.", Decisao::Fim::Negado};
  auto codigo = parametro(consulta, "code");
  if (!codigo || codigo->empty()) return {400, "Faltou o código. Tente de novo."};
  return {200, "Pronto! Pode fechar esta aba e voltar ao Quorvel.", Decisao::Fim::Codigo,
          std::move(*codigo)};
}

std::expected<Pedido, ErroOauth> preparar(std::string_view site, std::string_view client_id) {
  Pedido pedido;
  // Loopback only: the redirect carries the code, which nothing off this machine may see.
  pedido.ouvinte_ = Descritor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!pedido.ouvinte_) return std::unexpected(erro_local());
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = 0;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(pedido.ouvinte_.get(), reinterpret_cast<const sockaddr*>(&endereco),
             sizeof endereco) != 0 ||
      ::listen(pedido.ouvinte_.get(), SOMAXCONN) != 0)
    return std::unexpected(erro_local());
  socklen_t tamanho = sizeof endereco;
  if (::getsockname(pedido.ouvinte_.get(), reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0)
    return std::unexpected(erro_local());
  pedido.porta_ = ntohs(endereco.sin_port);

  pedido.client_id_ = client_id;
  pedido.redirect_uri_ = "http://127.0.0.1:" + std::to_string(pedido.porta_) + "/callback";
  pedido.verificador_ = aleatorio(64);
  pedido.state_ = aleatorio(32);

  Url url(curl_url());
  if (!url) throw std::bad_alloc();
  auto autorizar = std::string(site) + "/oauth/authorize";
  if (auto r = curl_url_set(url.get(), CURLUPART_URL, autorizar.c_str(), 0); r != CURLUE_OK)
    return std::unexpected(ErroOauth{ErroOauth::Mensagem{curl_url_strerror(r)}});
  curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
  auto base = parte(url.get(), CURLUPART_URL);
  if (!base)
    return std::unexpected(ErroOauth{ErroOauth::Mensagem{"endereço de autorização inválido"}});
  // Appended by hand, not set through curl, which would rewrite the escapes in lower case.
  auto texto = *base + (parte(url.get(), CURLUPART_QUERY) ? "&" : "?") +
               http::codificar_pares({
                   {"response_type", "code"},
                   {"client_id", pedido.client_id_},
                   {"redirect_uri", pedido.redirect_uri_},
                   {"scope", escopos()},
                   {"state", pedido.state_},
                   {"code_challenge", desafio(pedido.verificador_)},
                   {"code_challenge_method", "S256"},
               });
  pedido.endereco_ = std::move(texto);
  return pedido;
}

std::expected<std::string, ErroOauth> Pedido::esperar_codigo(
    Espera& espera, std::chrono::milliseconds limite_leitura) {
  // Oldest first. Each has its own deadline, so a client that sends its
  // request slowly (or never) holds nobody else up.
  std::vector<Conexao> conexoes;
  std::vector<pollfd> fds;
  for (;;) {
    fds.assign(1, pollfd{ouvinte_.get(), POLLIN, 0});
    std::optional<std::chrono::steady_clock::time_point> primeiro_prazo;
    for (const auto& c : conexoes) {
      fds.push_back({c.fd.get(), POLLIN, 0});
      primeiro_prazo = std::min(primeiro_prazo.value_or(c.prazo), c.prazo);
    }
    auto evento = espera.aguardar(fds, primeiro_prazo);
    if (!evento) return std::unexpected(ErroOauth{ErroOauth::Local{evento.error()}});
    if (*evento == Espera::Evento::TempoEsgotado)
      return std::unexpected(ErroOauth{ErroOauth::TempoEsgotado{}});
    if (*evento == Espera::Evento::Cancelado)
      return std::unexpected(ErroOauth{ErroOauth::Cancelado{}});

    // A request that is whole, or whose time is up with what arrived, is judged.
    const auto agora = std::chrono::steady_clock::now();
    std::vector<Conexao> restantes;
    for (std::size_t i = 0; i < conexoes.size(); ++i) {
      auto& c = conexoes[i];
      const bool inteiro = fds[i + 1].revents != 0 && ler_disponivel(c);
      if (!inteiro && agora < c.prazo) {
        restantes.push_back(std::move(c));
        continue;
      }
      if (auto fim = atender(std::move(c), state_)) return std::move(*fim);
    }
    conexoes = std::move(restantes);
    if (fds[0].revents == 0) continue;

    // Every connection waiting to be taken; a browser's request has usually
    // arrived with it already.
    for (;;) {
      Descritor fd(::accept4(ouvinte_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!fd) {
        // The peer gave up between poll and accept: nothing wrong with the listener.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return std::unexpected(erro_local());
      }
      Conexao nova{std::move(fd), {}, std::chrono::steady_clock::now() + limite_leitura};
      if (!ler_disponivel(nova)) {
        if (conexoes.size() == MAX_CONEXOES) conexoes.erase(conexoes.begin());
        conexoes.push_back(std::move(nova));
      } else if (auto fim = atender(std::move(nova), state_)) {
        return std::move(*fim);
      }
    }
  }
}

void responder(Descritor conexao, std::uint16_t status, std::string_view texto) {
  std::string_view razao = status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request";
  std::string pagina =
      R"(<!doctype html><html lang="pt-BR"><meta charset="utf-8"><title>Quorvel</title>)"
      R"(<body style="background:#000;color:#00ff41;font:16px ui-monospace,monospace;)"
      R"(display:grid;place-items:center;height:90vh"><p>&gt; )";
  pagina += texto;  // fixed texts of ours, never anything from the request
  pagina += "</p></body></html>";
  std::string resposta = "HTTP/1.1 " + std::to_string(status) + " " + std::string(razao) + "\r\n";
  resposta += "Content-Type: text/html; charset=utf-8\r\n";
  resposta += "Content-Length: " + std::to_string(pagina.size()) + "\r\n";
  resposta += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
  resposta += pagina;

  // A short answer on a fresh socket fits its send buffer; a peer that went
  // away must neither block us nor raise SIGPIPE.
  std::string_view falta(resposta);
  while (!falta.empty()) {
    auto n = ::send(conexao.get(), falta.data(), falta.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    falta.remove_prefix(static_cast<std::size_t>(n));
  }
  ::shutdown(conexao.get(), SHUT_WR);
}

}  // namespace quorvel::oauth
