#include "core/titulo/titulo.hpp"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <utility>

#include "core/base/expressao.hpp"
#include "core/base/http.hpp"
#include "core/texto/texto.hpp"

namespace quorvel::titulo {
namespace {

struct Padroes {
  std::unique_ptr<const icu::RegexPattern> og = expressao::fixo(RE_OG);
  std::unique_ptr<const icu::RegexPattern> title = expressao::fixo(RE_TITLE);
  std::unique_ptr<const icu::RegexPattern> num = expressao::fixo(RE_NUM);
};

const Padroes& padroes() {
  static const Padroes p;
  return p;
}

// A hostile page can make the tag patterns backtrack for a very long time (a
// "<meta" with no closing '>' before the end, repeated many times). Past this
// many matching steps (roughly milliseconds) the search counts as finding nothing.
constexpr int32_t LIMITE_PASSOS = 2000;

// The first match of `padrao` in `texto`, or null; a search that runs out of
// time or stack finds nothing.
std::unique_ptr<icu::RegexMatcher> primeiro(const icu::RegexPattern& padrao,
                                            const icu::UnicodeString& texto) {
  UErrorCode erro = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(padrao.matcher(texto, erro));
  if (U_FAILURE(erro)) return nullptr;
  m->setTimeLimit(LIMITE_PASSOS, erro);
  if (U_FAILURE(erro) || !m->find(erro) || U_FAILURE(erro)) return nullptr;
  return m;
}

// 127/8, 0/8 (which reaches this machine), 10/8, 172.16/12, 192.168/16, 169.254/16.
bool ipv4_interno(const unsigned char* a) {
  return a[0] == 127 || a[0] == 0 || a[0] == 10 || (a[0] == 172 && (a[1] & 0xf0) == 16) ||
         (a[0] == 192 && a[1] == 168) || (a[0] == 169 && a[1] == 254);
}

// The statuses whose Location a browser follows.
bool e_redirecionamento(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool em_branco(std::string_view s) { return texto::aparar(s).empty(); }

// The value of a reference's digits when it names a Unicode scalar value.
std::optional<char32_t> escalar(std::string_view digitos) {
  int base = 10;
  if (!digitos.empty() && digitos[0] == 'x') {
    base = 16;
    digitos.remove_prefix(1);
  }
  std::uint64_t valor = 0;
  for (char c : digitos) {
    const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    valor = valor * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    if (valor > 0xFFFFFFFF) return std::nullopt;
  }
  if (valor > 0x10FFFF || (valor >= 0xD800 && valor <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(valor);
}

}  // namespace

std::string completar_esquema(std::string_view endereco) {
  const std::string_view aparado = texto::aparar(endereco);
  if (aparado.starts_with("http://") || aparado.starts_with("https://"))
    return std::string(aparado);
  return "https://" + std::string(aparado);
}

std::optional<endereco::Endereco> endereco_valido(std::string_view texto) {
  auto lido = endereco::ler(texto);
  if (!lido || (lido->esquema != "http" && lido->esquema != "https") || !lido->tem_host())
    return std::nullopt;
  return lido;
}

std::string decodificar_entidades(std::string_view texto) {
  const icu::UnicodeString origem = expressao::utf16(texto);
  UErrorCode erro = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(padroes().num->matcher(origem, erro));
  icu::UnicodeString numericas;
  int32_t ultimo = 0;
  while (U_SUCCESS(erro) && m->find(erro) && U_SUCCESS(erro)) {
    numericas.append(origem, ultimo, m->start(erro) - ultimo);
    if (auto c = escalar(expressao::grupo(*m, 1))) numericas.append(static_cast<UChar32>(*c));
    ultimo = m->end(erro);
  }
  numericas.append(origem, ultimo, origem.length() - ultimo);

  std::string saida = expressao::utf8(numericas);
  // "&amp;" last, so "&amp;lt;" ends as "&lt;" and is not decoded twice.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> nomeadas{{
      {"&quot;", "\""},
      {"&apos;", "'"},
      {"&lt;", "<"},
      {"&gt;", ">"},
      {"&nbsp;", " "},
      {"&amp;", "&"},
  }};
  for (const auto& [entidade, caractere] : nomeadas)
    quorvel::texto::substituir_todos(saida, entidade, caractere);
  return saida;
}

std::optional<std::string> titulo_do_html(std::string_view html) {
  const icu::UnicodeString pagina = expressao::utf16(html);
  std::optional<std::string> bruto;
  if (auto og = primeiro(*padroes().og, pagina)) {
    std::string conteudo = expressao::grupo(*og, expressao::participou(*og, 1) ? 1 : 2);
    if (!em_branco(conteudo)) bruto = std::move(conteudo);
  }
  if (!bruto) {
    auto t = primeiro(*padroes().title, pagina);
    if (!t) return std::nullopt;
    bruto = expressao::grupo(*t, 1);
  }
  const std::string titulo = texto::recolher_espacos(decodificar_entidades(*bruto));
  if (titulo.empty()) return std::nullopt;
  return texto::cortar(titulo, 255);
}

bool seguir_redirecionamento(std::string_view destino, std::size_t ja_pedidos) {
  if (ja_pedidos > 5) return false;
  const auto lido = endereco::ler(destino);
  return lido && (lido->esquema == "http" || lido->esquema == "https");
}

bool endereco_interno(std::string_view ip) {
  const std::string texto(ip);
  std::array<unsigned char, 16> b{};
  if (::inet_pton(AF_INET, texto.c_str(), b.data()) == 1) return ipv4_interno(b.data());
  if (::inet_pton(AF_INET6, texto.c_str(), b.data()) != 1) return true;
  constexpr std::array<unsigned char, 12> mapeado{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::equal(mapeado.begin(), mapeado.end(), b.begin())) return ipv4_interno(b.data() + 12);
  const bool zeros_ate_o_ultimo =
      std::all_of(b.begin(), b.end() - 1, [](auto x) { return x == 0; });
  return (zeros_ate_o_ultimo && b[15] <= 1)           // :: and ::1
         || (b[0] & 0xfe) == 0xfc                     // fc00::/7, unique-local
         || (b[0] == 0xfe && (b[1] & 0xc0) == 0x80);  // fe80::/10, link-local
}

std::optional<std::string> buscar_titulo(std::string_view endereco,
                                         std::chrono::milliseconds tempo_total) {
  return buscar_titulo(endereco, tempo_total, endereco_interno);
}

std::optional<std::string> buscar_titulo(std::string_view endereco,
                                         std::chrono::milliseconds tempo_total,
                                         const std::function<bool(std::string_view ip)>& interno) {
  const auto valido = endereco_valido(endereco);
  if (!valido) return std::nullopt;

  // Redirects are followed here rather than by libcurl so that the rule judges every hop.
  const http::Cliente cliente({.tempo_total = tempo_total, .agente = std::string(AGENTE_TITULO)});
  const auto prazo = std::chrono::steady_clock::now() + tempo_total;
  http::Pedido pedido{
      .url = valido->href, .limite_corpo = LIMITE_PAGINA, .aceitar_interrompida = true};
  for (std::size_t pedidos = 1;; ++pedidos) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
        prazo - std::chrono::steady_clock::now());
    if (resta <= std::chrono::milliseconds::zero())
      return std::nullopt;  // libcurl reads 0 as "no limit"
    pedido.tempo_total = resta;
    auto resposta = cliente.enviar(pedido);
    if (!resposta) return std::nullopt;
    if (e_redirecionamento(resposta->status) && resposta->redirecionamento &&
        seguir_redirecionamento(*resposta->redirecionamento, pedidos)) {
      pedido.url = std::move(*resposta->redirecionamento);
      // Judged on the address actually connected to, so a name that resolves
      // inside counts as inside, whatever the address looks like.
      if (!interno(resposta->ip))
        pedido.aceitar_servidor = [&interno](std::string_view ip) { return !interno(ip); };
      else
        pedido.aceitar_servidor = nullptr;
      continue;
    }
    if (resposta->status < 200 || resposta->status > 299) return std::nullopt;
    return titulo_do_html(expressao::utf8(expressao::utf16(resposta->corpo)));
  }
}

}  // namespace quorvel::titulo
