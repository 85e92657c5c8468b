// Accepting a typed web address and naming a new link after its page: the
// scheme completion, the http/https check, the title read out of a page's HTML,
// the redirect rule of the title fetch and the fetch itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/texto/endereco.hpp"

namespace quorvel::titulo {

// The og:title meta tag in either attribute order: group 1 when the property
// attribute comes first, group 2 when the content attribute does.
inline constexpr std::string_view RE_OG =
    R"re((?is)<meta[^>]+property\s*=\s*["']og:title["'][^>]*content\s*=\s*["']([^"']*)["']|<meta[^>]+content\s*=\s*["']([^"']*)["'][^>]*property\s*=\s*["']og:title["'])re";
// The title element; group 1 is the text between the tags, shortest match.
inline constexpr std::string_view RE_TITLE = R"re((?is)<title[^>]*>(.*?)</title>)re";
// A numeric character reference; group 1 is "x" with hex digits, or decimal digits.
inline constexpr std::string_view RE_NUM = R"re(&#(x[0-9a-fA-F]+|[0-9]+);)re";

// The address trimmed, with "https://" in front unless it begins with "http://"
// or "https://" (exact bytes).
std::string completar_esquema(std::string_view endereco);

// The parsed address when it is an http or https address with a host.
std::optional<endereco::Endereco> endereco_valido(std::string_view endereco);

// The page's title (og:title first, then the title element), entities decoded
// and white space collapsed, at most 255 characters; none when there is none.
std::optional<std::string> titulo_do_html(std::string_view html);

// Numeric references (scalar values only) and the six named entities decoded.
std::string decodificar_entidades(std::string_view texto);

// The redirect rule of the title fetch: follow a redirect to `destino` when at
// most five addresses were requested before it and it leads to http or https.
bool seguir_redirecionamento(std::string_view destino, std::size_t ja_pedidos);

inline constexpr std::string_view AGENTE_TITULO = "Mozilla/5.0 (QuorvelDesktop)";
inline constexpr std::chrono::milliseconds TEMPO_TITULO = std::chrono::seconds(5);
inline constexpr std::size_t LIMITE_PAGINA = 512 * 1024;

// Whether the numeric address `ip` lies inside this machine or its local network:
// loopback, the unspecified address, RFC 1918, link-local, unique-local IPv6, and
// IPv4-mapped IPv6 forms of these. Text that is no address counts as inside.
bool endereco_interno(std::string_view ip);

// The title of the page at an http or https address: fetched with GET, redirects
// followed one hop at a time under the redirect rule, at most `tempo_total` for
// the whole fetch and the first LIMITE_PAGINA bytes of the body, read as UTF-8
// whatever the page declares. A body cut short by the time-out or the network is
// read as far as it came. Every failure gives none. Blocks; call it off the GUI thread.
// The address given is fetched whatever it is, but a page served from outside
// (not `endereco_interno`) cannot send the fetch inside: such a hop is refused
// once the name is resolved and connected, before the request is sent.
std::optional<std::string> buscar_titulo(std::string_view endereco,
                                         std::chrono::milliseconds tempo_total = TEMPO_TITULO);

// As above, with `interno` in place of `endereco_interno`.
std::optional<std::string> buscar_titulo(std::string_view endereco,
                                         std::chrono::milliseconds tempo_total,
                                         const std::function<bool(std::string_view ip)>& interno);

}  // namespace quorvel::titulo
