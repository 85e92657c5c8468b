#include "core/base/http.hpp"

#include <curl/curl.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quorvel::http {
namespace {

void iniciar_curl() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct LiberaEasy {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LiberaLista {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct LiberaShare {
  void operator()(CURLSH* s) const { curl_share_cleanup(s); }
};
struct LiberaMulti {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

bool iguais_sem_caixa(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// A line break would end the header early and start one the caller never wrote;
// a NUL byte would end it silently.
bool cabe_numa_linha(std::string_view texto) {
  return texto.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The body length the reply announces; none without one.
std::optional<std::uint64_t> anunciado(CURL* transferencia) {
  curl_off_t total = -1;
  if (curl_easy_getinfo(transferencia, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) != CURLE_OK ||
      total < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(total);
}

struct Leitura {
  const Pedido& pedido;
  Resposta& resposta;
  CURL* transferencia;
  // A larger announced length refuses the body; checked once, at its first piece.
  bool conferir_anunciado;
};

size_t escrever(char* dados, size_t, size_t n, void* usuario) {
  auto& leitura = *static_cast<Leitura*>(usuario);
  if (leitura.pedido.ao_receber) {
    // A 2xx body goes piece by piece to the caller.
    long status = 0;
    curl_easy_getinfo(leitura.transferencia, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status <= 299)
      return leitura.pedido.ao_receber(std::string_view(dados, n), anunciado(leitura.transferencia))
                 ? n
                 : 0;
  }
  auto& corpo = leitura.resposta.corpo;
  const auto& limite = leitura.pedido.limite_corpo;
  if (leitura.conferir_anunciado && limite && corpo.empty()) {
    if (auto total = anunciado(leitura.transferencia); total && *total > *limite) {
      leitura.resposta.corpo_excedido = true;
      return 0;
    }
    leitura.conferir_anunciado = false;
  }
  if (limite && corpo.size() + n > *limite) {
    corpo.append(dados, *limite - corpo.size());
    leitura.resposta.corpo_excedido = true;
    return 0;  // aborts the transfer; the caller sees a cut body, not an error
  }
  corpo.append(dados, n);
  return n;
}

int antes_de_enviar(void* usuario, char* ip, char*, int, int) {
  const auto& aceitar = *static_cast<const std::function<bool(std::string_view)>*>(usuario);
  return aceitar(ip) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

size_t cabecalho(char* dados, size_t, size_t n, void* usuario) {
  auto* resposta = static_cast<Resposta*>(usuario);
  std::string_view linha(dados, n);
  while (!linha.empty() && (linha.back() == '\n' || linha.back() == '\r')) linha.remove_suffix(1);
  if (linha.starts_with("HTTP/")) {
    // A new status line: the headers of an earlier (redirect or 100) reply no longer count.
    resposta->cabecalhos.clear();
    return n;
  }
  auto dois_pontos = linha.find(':');
  if (dois_pontos == std::string_view::npos) return n;
  auto valor = linha.substr(dois_pontos + 1);
  while (!valor.empty() && (valor.front() == ' ' || valor.front() == '\t')) valor.remove_prefix(1);
  while (!valor.empty() && (valor.back() == ' ' || valor.back() == '\t')) valor.remove_suffix(1);
  resposta->cabecalhos.emplace_back(std::string(linha.substr(0, dois_pontos)), std::string(valor));
  return n;
}

// Whether `fd` is readable now, without waiting.
bool legivel(int fd) {
  pollfd aviso{fd, POLLIN, 0};
  int prontos = 0;
  do prontos = ::poll(&aviso, 1, 0);
  while (prontos < 0 && errno == EINTR);
  return prontos > 0 && (aviso.revents & POLLIN) != 0;
}

// The transfer of `c` on a multi handle of its own, which also wakes for
// `cancelamento`: none once that is readable, the transfer cut off where it
// stood (nothing sent, when it was readable from the start); else the
// transfer's own result. A reply read in the same step as the cancel counts
// as cut off: the cancel came first.
std::optional<CURLcode> transferir_ate_cancelar(CURL* c, int cancelamento) {
  if (legivel(cancelamento)) return std::nullopt;
  // A name lookup still at work when the transfer is taken out is left to
  // end on its own thread: waited for, a resolver that hangs would hold the
  // cancel back until it gives up, seconds later.
  curl_easy_setopt(c, CURLOPT_QUICK_EXIT, 1L);
  const std::unique_ptr<CURLM, LiberaMulti> multi(curl_multi_init());
  if (!multi) return CURLE_OUT_OF_MEMORY;
  if (curl_multi_add_handle(multi.get(), c) != CURLM_OK) return CURLE_FAILED_INIT;
  // Taken out before the multi handle goes, on every road.
  struct Retirada {
    CURLM* multi;
    CURL* c;
    ~Retirada() { curl_multi_remove_handle(multi, c); }
  } retirada{multi.get(), c};
  for (;;) {
    int correndo = 0;
    if (curl_multi_perform(multi.get(), &correndo) != CURLM_OK) return CURLE_FAILED_INIT;
    if (legivel(cancelamento)) return std::nullopt;
    if (correndo == 0) break;
    // Until the transfer's sockets or timers need it again, or the cancel
    // comes; its own report of the cancel is not needed.
    curl_waitfd aviso{.fd = cancelamento, .events = CURL_WAIT_POLLIN, .revents = 0};
    if (curl_multi_poll(multi.get(), &aviso, 1, 1000, nullptr) != CURLM_OK)
      return CURLE_FAILED_INIT;
  }
  int restantes = 0;
  while (const CURLMsg* fim = curl_multi_info_read(multi.get(), &restantes))
    if (fim->msg == CURLMSG_DONE) return fim->data.result;
  return CURLE_FAILED_INIT;
}

}  // namespace

std::optional<std::string_view> Resposta::cabecalho(std::string_view nome) const {
  for (const auto& [n, v] : cabecalhos)
    if (iguais_sem_caixa(n, nome)) return v;
  return std::nullopt;
}

// What every copy of a client shares: the DNS cache and the idle easy handles.
// Connections are not shared between handles: libcurl does not support one
// connection cache used by concurrent threads, even behind the lock callbacks.
// Each easy handle keeps its own live connections across curl_easy_reset, so a
// handle taken from `livres` reuses the connection its last request left open.
struct Cliente::Pool {
  // Members go in reverse order: the idle handles (still attached to the share)
  // first, then the share, whose cleanup takes its own lock through `travar`,
  // and the locks last.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> travas;
  std::unique_ptr<CURLSH, LiberaShare> share{curl_share_init()};

  Pool() {
    curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share.get(), CURLSHOPT_USERDATA, this);
    curl_share_setopt(share.get(), CURLSHOPT_LOCKFUNC, &Pool::travar);
    curl_share_setopt(share.get(), CURLSHOPT_UNLOCKFUNC, &Pool::destravar);
  }

  // Idle easy handles, reused across requests: a fresh one costs an internal
  // multi handle with its wake-up sockets on every request.
  std::mutex livres_trava;
  std::vector<std::unique_ptr<CURL, LiberaEasy>> livres;
  static constexpr std::size_t max_livres = 8;

  std::unique_ptr<CURL, LiberaEasy> pegar() {
    {
      std::lock_guard l(livres_trava);
      if (!livres.empty()) {
        auto easy = std::move(livres.back());
        livres.pop_back();
        return easy;
      }
    }
    return std::unique_ptr<CURL, LiberaEasy>{curl_easy_init()};
  }

  void devolver(std::unique_ptr<CURL, LiberaEasy> easy) {
    // Drops the options, whose pointers are about to dangle; the handle's live
    // connections stay with it for the next request.
    curl_easy_reset(easy.get());
    std::lock_guard l(livres_trava);
    if (livres.size() < max_livres) livres.push_back(std::move(easy));
  }

  static void travar(CURL*, curl_lock_data dado, curl_lock_access, void* usuario) {
    static_cast<Pool*>(usuario)->travas[dado].lock();
  }
  static void destravar(CURL*, curl_lock_data dado, void* usuario) {
    static_cast<Pool*>(usuario)->travas[dado].unlock();
  }
};

Cliente::Cliente(Opcoes opcoes)
    : opcoes_(std::make_shared<const Opcoes>(std::move(opcoes))),
      pool_((iniciar_curl(), std::make_shared<Pool>())) {}

std::expected<Resposta, Erro> Cliente::enviar(const Pedido& pedido) const {
  auto easy = pool_->pegar();
  if (!easy) return std::unexpected(Erro{"não foi possível criar a requisição"});
  CURL* c = easy.get();
  // Back to the pool on every path, after the header list it points to is gone.
  struct Devolucao {
    Pool& pool;
    std::unique_ptr<CURL, LiberaEasy>& easy;
    ~Devolucao() { pool.devolver(std::move(easy)); }
  } devolucao{*pool_, easy};

  Resposta resposta;
  Leitura leitura{pedido, resposta, c, pedido.recusar_anunciado_maior};
  std::array<char, CURL_ERROR_SIZE> detalhe{};

  std::unique_ptr<curl_slist, LiberaLista> lista;
  for (const auto& h : pedido.cabecalhos) {
    if (!cabe_numa_linha(h.nome) || !cabe_numa_linha(h.valor))
      return std::unexpected(Erro{"um cabeçalho da requisição tem quebra de linha"});
    auto linha = h.valor.empty() ? h.nome + ";" : h.nome + ": " + h.valor;
    curl_slist* nova = curl_slist_append(lista.get(), linha.c_str());
    if (!nova) return std::unexpected(Erro{"sem memória"});
    (void)lista.release();
    lista.reset(nova);
  }

  curl_easy_setopt(c, CURLOPT_SHARE, pool_->share.get());
  curl_easy_setopt(c, CURLOPT_URL, pedido.url.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, pedido.metodo.c_str());
  if (pedido.metodo == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, lista.get());
  curl_easy_setopt(c, CURLOPT_USERAGENT, opcoes_->agente.c_str());
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(pedido.tempo_total.value_or(opcoes_->tempo_total).count()));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detalhe.data());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  if (opcoes_->sem_proxy) curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  if (opcoes_->max_redirecionamentos > 0) {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, opcoes_->max_redirecionamentos);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  }
  if (pedido.corpo) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(pedido.corpo->size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, pedido.corpo->data());
  }
  if (pedido.aceitar_servidor) {
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &antes_de_enviar);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &pedido.aceitar_servidor);
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &escrever);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &leitura);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &cabecalho);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &resposta);

  CURLcode codigo = CURLE_OK;
  if (pedido.cancelamento < 0) {
    codigo = curl_easy_perform(c);
  } else if (auto feita = transferir_ate_cancelar(c, pedido.cancelamento)) {
    codigo = *feita;
  } else {
    return std::unexpected(Erro{"requisição cancelada", true});
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &resposta.status);
  if (codigo != CURLE_OK && !(codigo == CURLE_WRITE_ERROR && resposta.corpo_excedido)) {
    // A status line means the reply had begun.
    if (pedido.aceitar_interrompida && resposta.status != 0) {
      resposta.interrompida = true;
    } else {
      std::string texto = detalhe[0] ? std::string(detalhe.data()) : curl_easy_strerror(codigo);
      return std::unexpected(Erro{std::move(texto)});
    }
  }
  char* url_final = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &url_final) == CURLE_OK && url_final)
    resposta.url_final = url_final;
  char* ip = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip) resposta.ip = ip;
  char* destino = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &destino) == CURLE_OK && destino)
    resposta.redirecionamento = destino;
  return resposta;
}

std::string codificar_formulario(std::string_view texto) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string saida;
  saida.reserve(texto.size());
  for (unsigned char b : texto) {
    bool alnum = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
    if (alnum || b == '*' || b == '-' || b == '.' || b == '_') {
      saida += static_cast<char>(b);
    } else if (b == ' ') {
      saida += '+';
    } else {
      saida += '%';
      saida += hex[b >> 4];
      saida += hex[b & 0xF];
    }
  }
  return saida;
}

std::string codificar_pares(const std::vector<std::pair<std::string, std::string>>& pares) {
  std::string saida;
  for (const auto& [nome, valor] : pares) {
    if (!saida.empty()) saida += '&';
    saida += codificar_formulario(nome);
    saida += '=';
    saida += codificar_formulario(valor);
  }
  return saida;
}

}  // namespace quorvel::http
