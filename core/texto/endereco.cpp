/*
 * Parses an absolute address text into an Endereco by the WHATWG basic URL parser and builds its
 * serialized href. The public ler first strips outer blanks and every tab and line break. A Leitor
 * then walks the bytes as a state machine, filling the scheme, credentials, host, port, query and
 * fragment of its Endereco, keeping path segments in a separate list and the part being read in a
 * local buffer. Hosts go through ler_host, which picks IPv6, an opaque host, or a domain mapped by
 * ICU's UTS 46 and possibly read as IPv4. finalizar joins the segments and writes href, and any
 * rejected input gives no value.
 */
#include "core/texto/endereco.hpp"

#include <unicode/uidna.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/texto/texto.hpp"

// libcurl's URL API reads addresses as RFC 3986 does, which differs from what a
// browser does with the same text ("https:example.org", backslashes, "0x7f.1",
// tabs inside the address, hosts that need UTS 46 mapping). This module follows
// the WHATWG URL Standard's basic parser instead, for absolute addresses only,
// and leaves the Unicode work (UTS 46) to ICU.

namespace quorvel::endereco {
namespace {

// Marks the end of input in the byte readers; it lies outside 0..255, so it never equals a real
// byte.
constexpr int FIM = -1;

bool alfa(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digito(int c) { return c >= '0' && c <= '9'; }
bool hex(int c) { return digito(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Meant for a char that passed hex. OR-ing 0x20 folds 'A'..'F' onto 'a'..'f', so 'B' gives 11.
int valor_hex(int c) { return digito(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
// ASCII only: the bytes of UTF-8 sequences pass unchanged.
char minuscula(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<std::uint16_t> porta_padrao(std::string_view esquema) {
  if (esquema == "http" || esquema == "ws") return 80;
  if (esquema == "https" || esquema == "wss") return 443;
  if (esquema == "ftp") return 21;
  return std::nullopt;
}

// Special schemes are these five plus "file", which has no default port. Special schemes take a
// backslash as a slash and need a non-empty host.
bool esquema_especial(std::string_view e) { return e == "file" || porta_padrao(e).has_value(); }

// --- percent-encoding -------------------------------------------------------

enum class Conjunto { controle, fragmento, consulta, consulta_especial, caminho, usuario };

// Whether byte c must be percent-encoded in set k. Bytes below 0x20 and from 0x7F up are encoded
// in every set, controle included, and each larger set adds its listed ASCII characters.
bool codificar_em(unsigned char c, Conjunto k) {
  if (c < 0x20 || c > 0x7E) return true;
  const auto em = [c](std::string_view s) {
    return s.find(static_cast<char>(c)) != std::string_view::npos;
  };
  switch (k) {
    case Conjunto::controle:
      return false;
    case Conjunto::fragmento:
      return em(" \"<>`");
    case Conjunto::consulta:
      return em(" \"#<>");
    case Conjunto::consulta_especial:
      return em(" \"#<>'");
    case Conjunto::caminho:
      return em(" \"#<>?^`{}");
    case Conjunto::usuario:
      return em(" \"#<>?^`{}/:;=@[\\]|");
  }
  return true;
}

// Each byte of a UTF-8 sequence is encoded on its own, which is what encoding
// the whole code point gives, since every non-ASCII byte is in every set.
void codificar(std::string& saida, unsigned char c, Conjunto k) {
  // Upper-case hex digits, so a space becomes "%20" and byte 0xC3 becomes "%C3".
  static constexpr char digitos[] = "0123456789ABCDEF";
  if (!codificar_em(c, k)) {
    saida += static_cast<char>(c);
    return;
  }
  saida += '%';
  saida += digitos[c >> 4];
  saida += digitos[c & 0xF];
}

}  // namespace

// A '%' followed by two hex digits becomes that byte, and any other '%' is kept as typed, so
// "%41%zz" gives "A%zz". The result may hold any byte, including NUL or invalid UTF-8.
std::string decodificar_percentual(std::string_view s) {
  std::string saida;
  saida.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The bound keeps both hex digits inside the text, so a trailing "%4" stays literal.
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) && hex(s[i + 2])) {
      saida += static_cast<char>(valor_hex(s[i + 1]) * 16 + valor_hex(s[i + 2]));
      i += 2;
    } else {
      saida += s[i];
    }
  }
  return saida;
}

namespace {

// --- hosts --------------------------------------------------------------------

bool proibido_em_host(unsigned char c) {
  // The bytes forbidden in every host. Opaque hosts of non-special schemes are refused on these;
  // domains are checked against the wider set below.
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Domains also refuse every C0 control, '%' and DEL. ler_host runs this check after
// percent-decoding and mapping.
bool proibido_em_dominio(unsigned char c) {
  return proibido_em_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// The standard's IPv4 number parser. Values past 2^32 are all equally too large,
// so the count saturates instead of overflowing.
std::optional<std::uint64_t> numero_ipv4(std::string_view s) {
  // An empty part, as between the dots of "1..2", is not a number, so ler_ipv4 fails on it.
  if (s.empty()) return std::nullopt;
  int base = 10;
  // "0x" or "0X" selects hex, and a leading 0 followed by more digits selects octal. So "0x7f" is
  // 127, "017" is 15 and a lone "0" stays decimal 0. A bare "0x" leaves nothing for the loop,
  // which gives 0.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    base = 8;
    s.remove_prefix(1);
  }
  // Saturating at 2^33 keeps the multiplication from wrapping. Every range check in ler_ipv4 still
  // fails for a saturated value, since none accepts anything above 2^32 - 1.
  constexpr std::uint64_t teto = std::uint64_t{1} << 33;
  std::uint64_t valor = 0;
  for (char ch : s) {
    const int c = static_cast<unsigned char>(ch);
    int d;
    if (base == 16 && hex(c))
      d = valor_hex(c);
    else if (base == 10 && digito(c))
      d = c - '0';
    else if (base == 8 && c >= '0' && c <= '7')
      d = c - '0';
    else
      return std::nullopt;
    // A digit invalid for the base, such as '8' in octal or any letter in decimal, has already
    // returned no value.
    valor =
        std::min(teto, valor * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d));
  }
  return valor;
}

// Decides whether a domain must be read as IPv4. It is true when the last label is all digits or a
// valid IPv4 number such as "0x7f".
bool termina_em_numero(std::string_view host) {
  auto partes = texto::dividir(host, '.');
  // A host ending in a dot, like "1.2.3.4.", is judged by the label before that dot; a lone empty
  // label yields false.
  if (partes.back().empty()) {
    if (partes.size() == 1) return false;
    partes.pop_back();
  }
  const std::string_view ultima = partes.back();
  bool so_digitos = !ultima.empty();
  // An all-digit label such as "999" counts even when it is out of range, so ler_ipv4 then refuses
  // the host instead of leaving it a domain.
  for (char c : ultima) so_digitos = so_digitos && digito(c);
  return so_digitos || numero_ipv4(ultima).has_value();
}

// Reads one to four dot-separated numbers into a dotted-quad string. When there are fewer than
// four parts, the last one fills the remaining bytes.
std::optional<std::string> ler_ipv4(std::string_view host) {
  auto partes = texto::dividir(host, '.');
  if (partes.back().empty() && partes.size() > 1) partes.pop_back();
  // More than four parts fail, counted after one trailing dot is dropped.
  if (partes.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numeros;
  for (std::string_view p : partes) {
    const auto n = numero_ipv4(p);
    if (!n) return std::nullopt;
    numeros.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numeros.size(); ++i)
    if (numeros[i] > 255) return std::nullopt;
  const std::uint64_t ultimo = numeros.back();
  if (ultimo >= (std::uint64_t{1} << (8 * (5 - numeros.size())))) return std::nullopt;
  std::uint64_t ip = ultimo;
  for (std::size_t i = 0; i + 1 < numeros.size(); ++i) ip += numeros[i] << (8 * (3 - i));
  std::string saida;
  for (int i = 3; i >= 0; --i) {
    saida += std::to_string((ip >> (8 * i)) & 0xFF);
    if (i > 0) saida += '.';
  }
  return saida;
}

// Parses the text between the brackets and returns the canonical form with the brackets put back.
// peca counts the 16-bit pieces filled, and compressao is the piece where "::" stood.
std::optional<std::string> ler_ipv6(std::string_view s) {
  std::array<std::uint16_t, 8> endereco{};
  std::size_t peca = 0, p = 0;
  std::optional<std::size_t> compressao;
  const auto c = [&](std::size_t i) {
    return i < s.size() ? static_cast<unsigned char>(s[i]) : FIM;
  };

  // A leading colon must be "::", which opens the compression at piece 1.
  if (c(p) == ':') {
    if (c(p + 1) != ':') return std::nullopt;
    p += 2;
    compressao = ++peca;
  }
  while (c(p) != FIM) {
    // A ninth piece fails.
    if (peca == 8) return std::nullopt;
    if (c(p) == ':') {
      // A second "::" fails.
      if (compressao) return std::nullopt;
      ++p;
      compressao = ++peca;
      continue;
    }
    unsigned valor = 0;
    std::size_t comprimento = 0;
    // At most four hex digits form one piece. A fifth digit reaches the checks below and fails as
    // an unexpected character.
    while (comprimento < 4 && hex(c(p))) {
      valor = valor * 16 + static_cast<unsigned>(valor_hex(c(p)));
      ++p;
      ++comprimento;
    }
    if (c(p) == '.') {
      if (comprimento == 0) return std::nullopt;
      p -= comprimento;
      if (peca > 6) return std::nullopt;
      // vistos counts the four decimal parts. Each part must be 0 to 255 with no leading zero
      // ("01" fails), two parts make one piece, and any character after the fourth part fails.
      int vistos = 0;
      while (c(p) != FIM) {
        if (vistos > 0) {
          if (c(p) == '.' && vistos < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (!digito(c(p))) return std::nullopt;
        std::optional<unsigned> parte;
        while (digito(c(p))) {
          const auto n = static_cast<unsigned>(c(p) - '0');
          if (!parte)
            parte = n;
          else if (*parte == 0)
            return std::nullopt;
          else
            parte = *parte * 10 + n;
          if (*parte > 255) return std::nullopt;
          ++p;
        }
        endereco[peca] = static_cast<std::uint16_t>(endereco[peca] * 0x100 + *parte);
        ++vistos;
        if (vistos == 2 || vistos == 4) ++peca;
      }
      if (vistos != 4) return std::nullopt;
      break;
    }
    // A colon after a piece must be followed by more text, so "1:" fails.
    if (c(p) == ':') {
      ++p;
      if (c(p) == FIM) return std::nullopt;
    } else if (c(p) != FIM) {
      return std::nullopt;
    }
    endereco[peca++] = static_cast<std::uint16_t>(valor);
  }
  // Moves the pieces written after "::" to the end of the array, leaving zeros in the gap. For
  // "::1" the single piece at index 1 is swapped to index 7. Without "::", all eight pieces are
  // required.
  if (compressao) {
    std::size_t trocas = peca - *compressao;
    peca = 7;
    while (peca != 0 && trocas > 0) {
      std::swap(endereco[peca], endereco[*compressao + trocas - 1]);
      --peca;
      --trocas;
    }
  } else if (peca != 8) {
    return std::nullopt;
  }

  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> zeros;
  // Starting at 1 means a lone zero piece is never compressed, and the strict comparison keeps the
  // first of two equally long runs. For 1:0:0:0:0:0:0:2 the run covers pieces 1 to 6 and the
  // output is "[1::2]".
  std::size_t maior = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && endereco[j] == 0) ++j;
    if (j - i > maior) {
      maior = j - i;
      zeros = i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char digitos[] = "0123456789abcdef";
  std::string saida = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (zeros && i == *zeros) {
      // Inside the address the previous piece already wrote its colon, so one more is added; at
      // the start both are written. The skip then lands on the piece after the run.
      saida += i == 0 ? "::" : ":";
      i += maior - 1;
      continue;
    }
    bool inicio = true;
    // Writes lower-case hex with no leading zeros. The last nibble is always written, so a zero
    // piece prints as "0".
    for (int d = 12; d >= 0; d -= 4) {
      const unsigned v = (endereco[i] >> d) & 0xF;
      if (inicio && v == 0 && d > 0) continue;
      inicio = false;
      saida += digitos[v];
    }
    if (i != 7) saida += ':';
  }
  return saida + "]";
}

// Lets unique_ptr release the ICU object with uidna_close.
struct FecharIdna {
  void operator()(UIDNA* u) const { uidna_close(u); }
};

// UTS 46 as the standard asks outside strict mode: non-transitional, bidi and
// joiner checks on, STD3 rules, hyphen checks and DNS length checks off.
std::optional<std::string> dominio_para_ascii(std::string_view dominio) {
  // Opened on first use and shared by every later call; C++ runs the initialization of a
  // function-local static only once.
  static const std::unique_ptr<UIDNA, FecharIdna> idna = [] {
    UErrorCode erro = U_ZERO_ERROR;
    std::unique_ptr<UIDNA, FecharIdna> u(uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                                             UIDNA_NONTRANSITIONAL_TO_ASCII |
                                                             UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                                         &erro));
    if (U_FAILURE(erro)) std::abort();  // ICU's data is missing: nothing can work
    return u;
  }();
  // These error bits are tolerated, matching the checks left off in the options above. Any other
  // reported error refuses the domain.
  constexpr std::uint32_t ignorados =
      UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
      UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // Keeps the input and buffer lengths within the int32_t that ICU takes.
  if (dominio.size() > INT32_MAX / 4) return std::nullopt;
  // The 64 spare bytes leave room for a Punycode result somewhat longer than the input; a longer
  // result goes through the retry below.
  std::string saida(dominio.size() + 64, '\0');
  for (;;) {
    UErrorCode erro = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t n =
        uidna_nameToASCII_UTF8(idna.get(), dominio.data(), static_cast<int32_t>(dominio.size()),
                               saida.data(), static_cast<int32_t>(saida.size()), &info, &erro);
    // On overflow ICU reports the length it needs, so the buffer is resized to that length and the
    // conversion runs again.
    if (erro == U_BUFFER_OVERFLOW_ERROR) {
      saida.assign(static_cast<std::size_t>(n), '\0');
      continue;
    }
    // An empty result is also refused, so a host that maps to nothing fails.
    if (U_FAILURE(erro) || (info.errors & ~ignorados) != 0 || n == 0) return std::nullopt;
    saida.resize(static_cast<std::size_t>(n));
    return saida;
  }
}

// Parses one host. especial chooses the domain rules over the opaque ones.
std::optional<std::string> ler_host(std::string_view entrada, bool especial) {
  // Brackets mean IPv6, so "[::1]" gives "[::1]"; a missing closing bracket fails.
  if (entrada.starts_with('[')) {
    if (!entrada.ends_with(']')) return std::nullopt;
    return ler_ipv6(entrada.substr(1, entrada.size() - 2));
  }
  // Non-special schemes keep an opaque host. Forbidden bytes fail, controls and non-ASCII bytes
  // are percent-encoded, and letter case and '%' sequences are kept.
  if (!especial) {
    std::string opaco;
    for (char ch : entrada) {
      const auto c = static_cast<unsigned char>(ch);
      if (proibido_em_host(c)) return std::nullopt;
      codificar(opaco, c, Conjunto::controle);
    }
    return opaco;
  }
  // Special hosts are percent-decoded and then mapped to lower-case ASCII by UTS 46, so
  // "%45xample.ORG" gives "example.org". The forbidden-byte check runs on the mapped result.
  auto ascii = dominio_para_ascii(decodificar_percentual(entrada));
  if (!ascii) return std::nullopt;
  for (char c : *ascii)
    if (proibido_em_dominio(static_cast<unsigned char>(c))) return std::nullopt;
  // A host whose last label is numeric must be a valid IPv4 address, or the whole parse fails.
  if (termina_em_numero(*ascii)) return ler_ipv4(*ascii);
  return ascii;
}

// --- the parser -------------------------------------------------------------------

bool letra_de_unidade(std::string_view s) {
  // A Windows drive letter: an ASCII letter followed by ':' or '|', as in "C|".
  return s.size() == 2 && alfa(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}
// The normalized form, "C:" with a colon, which a ".." step leaves in place.
bool letra_de_unidade_normalizada(std::string_view s) { return letra_de_unidade(s) && s[1] == ':'; }

// The single-dot segment, also accepted percent-encoded.
bool segmento_ponto(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
// The double-dot segment, in any mix of '.' and "%2e" of either case. Lengths other than 2, 4 and
// 6 cannot match, so those return before any copy is made.
bool segmento_dois_pontos(std::string_view s) {
  if (s.size() != 2 && s.size() != 4 && s.size() != 6) return false;
  std::string m(s);
  for (char& c : m) c = minuscula(c);
  return m == ".." || m == ".%2e" || m == "%2e." || m == "%2e%2e";
}

// The states of the basic parser that an absolute address without a base can reach.
enum class Estado {
  inicio_esquema,
  esquema,
  barras_autoridade_especial,
  ignorar_barras_especial,
  caminho_ou_autoridade,
  autoridade,
  host,
  porta,
  arquivo,
  barra_arquivo,
  host_arquivo,
  inicio_caminho,
  caminho,
  caminho_opaco,
  consulta,
  fragmento,
};

// ler leaves u_ moved from, so each Leitor serves one call on one normalized text.
class Leitor {
 public:
  explicit Leitor(std::string entrada) : e_(std::move(entrada)) {}

  std::optional<Endereco> ler();

 private:
  // Byte i as 0..255, or FIM past the end, so each state can test for the end as if it were a
  // character.
  int c(std::size_t i) const { return i < e_.size() ? static_cast<unsigned char>(e_[i]) : FIM; }
  // Whether the text after position p starts with s; p itself is the current character.
  bool resto_comeca(std::size_t p, std::string_view s) const {
    return p + 1 <= e_.size() && std::string_view(e_).substr(p + 1).starts_with(s);
  }
  bool especial() const { return especial_; }
  void encurtar_caminho() {
    if (u_.esquema == "file" && caminho_.size() == 1 && letra_de_unidade_normalizada(caminho_[0]))
      return;
    if (!caminho_.empty()) caminho_.pop_back();
  }
  // '?' opens the query and '#' the fragment wherever a path may end.
  bool abrir_consulta_ou_fragmento(int ch, Estado& estado) {
    if (ch == '?') {
      u_.consulta = "";
      estado = Estado::consulta;
    } else if (ch == '#') {
      u_.fragmento = "";
      estado = Estado::fragmento;
    } else {
      return false;
    }
    return true;
  }
  Endereco finalizar();

  // e_ is the normalized text and u_ the result filled in place. caminho_ holds the segments, or a
  // single opaque string when caminho_opaco_ is set.
  std::string e_;
  Endereco u_;
  bool especial_ = false;
  std::vector<std::string> caminho_;
  bool caminho_opaco_ = false;
};

std::optional<Endereco> Leitor::ler() {
  Estado estado = Estado::inicio_esquema;
  std::string buf;
  // These record an '@' seen, a ':' seen among the credentials, and being inside "[...]" in the
  // host.
  bool arroba = false, senha_vista = false, colchetes = false;
  std::size_t p = 0;
  for (;;) {
    const int ch = c(p);
    bool repetir = false;  // the standard's "decrease pointer by 1": read this code point again
    // A backslash counts as a slash only for special schemes.
    const bool barra = ch == '/' || (especial_ && ch == '\\');
    switch (estado) {
      case Estado::inicio_esquema:
        if (!alfa(ch)) return std::nullopt;  // no scheme, and there is no base address
        buf += minuscula(static_cast<char>(ch));
        estado = Estado::esquema;
        break;

      case Estado::esquema:
        // Scheme letters are lower-cased as they are read, so "HTTPS:" yields "https".
        if (alfa(ch) || digito(ch) || ch == '+' || ch == '-' || ch == '.') {
          buf += minuscula(static_cast<char>(ch));
        } else if (ch == ':') {
          u_.esquema = std::move(buf);
          buf.clear();
          especial_ = esquema_especial(u_.esquema);
          // After the colon, "file" goes to its own states and the other special schemes skip
          // slashes into the authority. A non-special "x:/..." may still hold an authority, and
          // anything else, such as "mailto:a@b", is an opaque path.
          if (u_.esquema == "file") {
            estado = Estado::arquivo;
          } else if (especial_) {
            estado = Estado::barras_autoridade_especial;
          } else if (resto_comeca(p, "/")) {
            estado = Estado::caminho_ou_autoridade;
            ++p;
          } else {
            caminho_opaco_ = true;
            estado = Estado::caminho_opaco;
          }
        } else {
          return std::nullopt;
        }
        break;

      // Consumes "//" when both slashes are there; otherwise the character is read again. This is
      // how "https:example.org" still reaches the authority with host "example.org".
      case Estado::barras_autoridade_especial:
        estado = Estado::ignorar_barras_especial;
        if (ch == '/' && resto_comeca(p, "/"))
          ++p;
        else
          repetir = true;
        break;

      case Estado::ignorar_barras_especial:
        if (ch != '/' && ch != '\\') {
          estado = Estado::autoridade;
          repetir = true;
        }
        break;

      case Estado::caminho_ou_autoridade:
        if (ch == '/') {
          estado = Estado::autoridade;
        } else {
          estado = Estado::caminho;
          repetir = true;
        }
        break;

      case Estado::autoridade:
        if (ch == '@') {
          if (arroba) buf.insert(0, "%40");
          arroba = true;
          for (char b : buf) {
            if (b == ':' && !senha_vista) {
              senha_vista = true;
              continue;
            }
            codificar(senha_vista ? u_.senha : u_.usuario, static_cast<unsigned char>(b),
                      Conjunto::usuario);
          }
          buf.clear();
        } else if (ch == FIM || barra || ch == '?' || ch == '#') {
          if (arroba && buf.empty()) return std::nullopt;
          // Rewinds p to the first host character, because the host text was gathered into buf
          // here and must be read again by the host state.
          p -= buf.size();
          buf.clear();
          estado = Estado::host;
          repetir = true;
        } else {
          buf += static_cast<char>(ch);
        }
        break;

      case Estado::host:
        // A colon outside brackets ends the host and starts the port; inside "[...]" colons belong
        // to the IPv6 address.
        if (ch == ':' && !colchetes) {
          if (buf.empty()) return std::nullopt;
          u_.host = ler_host(buf, especial_);
          if (!u_.host) return std::nullopt;
          buf.clear();
          estado = Estado::porta;
        } else if (ch == FIM || barra || ch == '?' || ch == '#') {
          if (especial_ && buf.empty()) return std::nullopt;
          u_.host = ler_host(buf, especial_);
          if (!u_.host) return std::nullopt;
          buf.clear();
          estado = Estado::inicio_caminho;
          repetir = true;
        } else {
          if (ch == '[') colchetes = true;
          if (ch == ']') colchetes = false;
          buf += static_cast<char>(ch);
        }
        break;

      case Estado::porta:
        // Only digits are accepted; any other character before the end of the port fails.
        if (digito(ch)) {
          buf += static_cast<char>(ch);
        } else if (ch == FIM || barra || ch == '?' || ch == '#') {
          if (!buf.empty()) {
            unsigned long porta = 0;
            for (char d : buf) {
              porta = porta * 10 + static_cast<unsigned long>(d - '0');
              // Checked at each digit, so the value never grows far past 65535; "99999" fails at
              // its fifth digit.
              if (porta > 65535) return std::nullopt;
            }
            const auto padrao = porta_padrao(u_.esquema);
            if (!padrao || *padrao != porta) u_.porta = static_cast<std::uint16_t>(porta);
            buf.clear();
          }
          estado = Estado::inicio_caminho;
          repetir = true;
        } else {
          return std::nullopt;
        }
        break;

      case Estado::arquivo:
      case Estado::barra_arquivo:
        // Each of the two slashes after "file:" moves one state on; anything
        // else begins the path.
        if (estado == Estado::arquivo) u_.host = "";
        if (ch == '/' || ch == '\\') {
          estado = estado == Estado::arquivo ? Estado::barra_arquivo : Estado::host_arquivo;
        } else {
          estado = Estado::caminho;
          repetir = true;
        }
        break;

      case Estado::host_arquivo:
        if (ch == FIM || ch == '/' || ch == '\\' || ch == '?' || ch == '#') {
          repetir = true;
          if (letra_de_unidade(buf)) {
            // The drive letter stays in the buffer and becomes the first segment.
            estado = Estado::caminho;
          } else if (buf.empty()) {
            u_.host = "";
            estado = Estado::inicio_caminho;
          } else {
            u_.host = ler_host(buf, true);
            if (!u_.host) return std::nullopt;
            if (*u_.host == "localhost") u_.host = "";
            buf.clear();
            estado = Estado::inicio_caminho;
          }
        } else {
          buf += static_cast<char>(ch);
        }
        break;

      case Estado::inicio_caminho:
        // For special schemes a leading slash or backslash is consumed, and any other character
        // starts the path. Non-special paths may instead open straight into a query or fragment,
        // or stay empty at the end.
        if (especial_) {
          estado = Estado::caminho;
          if (ch != '/' && ch != '\\') repetir = true;
        } else if (!abrir_consulta_ou_fragmento(ch, estado) && ch != FIM) {
          estado = Estado::caminho;
          if (ch != '/') repetir = true;
        }
        break;

      case Estado::caminho:
        if (ch == FIM || barra || ch == '?' || ch == '#') {
          if (segmento_dois_pontos(buf)) {
            encurtar_caminho();
            if (!barra) caminho_.emplace_back();
          } else if (segmento_ponto(buf)) {
            if (!barra) caminho_.emplace_back();
          } else {
            // The first segment of a file path, written "C|", is stored as "C:".
            if (u_.esquema == "file" && caminho_.empty() && letra_de_unidade(buf)) buf[1] = ':';
            caminho_.push_back(buf);
          }
          buf.clear();
          // Opens the query or fragment when the segment ended on '?' or '#'; on a slash or at the
          // end it does nothing.
          abrir_consulta_ou_fragmento(ch, estado);
        } else {
          // Characters are percent-encoded as they are added. '%' is not in the path set, so a
          // typed "%2e" reaches the dot checks unchanged.
          codificar(buf, static_cast<unsigned char>(ch), Conjunto::caminho);
        }
        break;

      case Estado::caminho_opaco:
        // An opaque path is one string in caminho_[0], with only controls and non-ASCII bytes
        // encoded.
        if (!abrir_consulta_ou_fragmento(ch, estado) && ch != FIM) {
          if (caminho_.empty()) caminho_.emplace_back();
          codificar(caminho_[0], static_cast<unsigned char>(ch), Conjunto::controle);
        }
        break;

      case Estado::consulta:
        if (ch == '#') {
          u_.fragmento = "";
          estado = Estado::fragmento;
        } else if (ch != FIM) {
          // consulta already holds a value here, since this state is entered only after it is set.
          // Special schemes also encode the apostrophe.
          codificar(*u_.consulta, static_cast<unsigned char>(ch),
                    especial_ ? Conjunto::consulta_especial : Conjunto::consulta);
        }
        break;

      case Estado::fragmento:
        if (ch != FIM)
          codificar(*u_.fragmento, static_cast<unsigned char>(ch), Conjunto::fragmento);
        break;
    }
    // A repeated read skips both the end check and the advance, so the end marker also reaches the
    // state it moved into.
    if (repetir) continue;
    // The current state handles the end marker once, and then the loop ends.
    if (ch == FIM) break;
    ++p;
  }
  return finalizar();
}

// Joins the path. An opaque path is its single string; any other path is "/" plus each segment, so
// segments "a" and "" give "/a/".
Endereco Leitor::finalizar() {
  if (caminho_opaco_) {
    u_.caminho = caminho_.empty() ? std::string() : caminho_[0];
  } else {
    for (const std::string& s : caminho_) u_.caminho.append("/").append(s);
  }
  std::string& h = u_.href;
  h = u_.esquema + ':';
  if (u_.host) {
    h += "//";
    // Credentials appear only with a host, and the password only when it is non-empty, as
    // "user:pass@".
    if (!u_.usuario.empty() || !u_.senha.empty()) {
      h += u_.usuario;
      if (!u_.senha.empty()) h.append(":").append(u_.senha);
      h += '@';
    }
    h += *u_.host;
    if (u_.porta) h.append(":").append(std::to_string(*u_.porta));
  } else if (!caminho_opaco_ && caminho_.size() > 1 && caminho_[0].empty()) {
    // Keeps "//" at the start of such a path from reading back as a host.
    h += "/.";
  }
  h += u_.caminho;
  if (u_.consulta) h.append("?").append(*u_.consulta);
  if (u_.fragmento) h.append("#").append(*u_.fragmento);
  // Moves the result out, leaving u_ moved from.
  return std::move(u_);
}

}  // namespace

// Computed from the scheme text each time it is asked.
bool Endereco::especial() const { return esquema_especial(esquema); }

// Accepts only absolute addresses, since there is no base: a text without a scheme gives no value.
std::optional<Endereco> ler(std::string_view texto) {
  // Leading and trailing C0 controls and blanks go; tabs and line breaks go anywhere.
  while (!texto.empty() && static_cast<unsigned char>(texto.front()) <= 0x20)
    texto.remove_prefix(1);
  while (!texto.empty() && static_cast<unsigned char>(texto.back()) <= 0x20) texto.remove_suffix(1);
  std::string entrada;
  entrada.reserve(texto.size());
  for (char c : texto)
    if (c != '\t' && c != '\n' && c != '\r') entrada += c;
  return Leitor(std::move(entrada)).ler();
}

}  // namespace quorvel::endereco
