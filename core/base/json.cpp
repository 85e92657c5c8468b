#include "core/base/json.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "core/base/aleatorio.hpp"

namespace quorvel::json {

namespace {

// Deep enough for every record and reply; shallow enough that code walking a value
// recursively (copies, comparisons) never runs out of stack.
constexpr std::size_t profundidade_maxima = 128;

// Hands the parser the text one byte at a time and lets the builder see how many bytes
// it has taken.
class Contador {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  Contador(const char* posicao, const char** lido) : posicao_(posicao), lido_(lido) {}
  reference operator*() const { return *posicao_; }
  Contador& operator++() {
    *lido_ = ++posicao_;
    return *this;
  }
  Contador operator++(int) {
    Contador antes = *this;
    ++*this;
    return antes;
  }
  bool operator==(const Contador& outro) const { return posicao_ == outro.posicao_; }

 private:
  const char* posicao_;
  const char** lido_;
};

// The key of the hash of object keys, drawn at the first object large enough
// to be indexed and kept for the life of the process. The standard library's
// string hash has no key and each step of its mixing can be undone, so a text
// could bring any number of keys with one hash, and each key read would then
// walk past all those before it.
const std::array<unsigned char, crypto_shorthash_KEYBYTES>& chave_do_hash() {
  static const auto chave = [] {
    std::array<unsigned char, crypto_shorthash_KEYBYTES> sorteada;
    aleatorio::preencher(sorteada);
    return sorteada;
  }();
  return chave;
}

// Where each key of an object being built stands among its members, so a key
// given twice is found in constant time however many keys came before it. It
// holds positions, not keys (the members' vector moves as it grows), each with
// 32 bits of its key's hash, in one open-addressed array of 8-byte slots: a
// probe reads a key only when those bits agree, growing moves the slots
// without reading any key again, and no node is allocated per key. The fresh
// memory a large object takes is what its reading costs most, so the slots are
// kept small.
class Indice {
 public:
  // Positions are 32-bit: an object of 2^32 members would take hundreds of
  // gigabytes before its index did.
  static constexpr std::size_t posicoes = std::numeric_limits<std::uint32_t>::max();

  explicit Indice(const Valor::object_t& membros) : membros_(&membros) {
    std::size_t capacidade = 64;
    while (capacidade < membros.size() * 4) capacidade *= 2;
    vagas_.resize(capacidade);
    for (std::size_t i = 0; i < membros.size(); ++i)
      colocar({marca(chave(i)), static_cast<std::uint32_t>(i)});
  }

  // Where `chave` stands; when it stands nowhere yet, it is noted at `nova`
  // (below `posicoes`), the position the caller puts it at next.
  std::optional<std::size_t> achar_ou_notar(std::string_view chave, std::size_t nova) {
    const std::uint32_t m = marca(chave);
    const std::size_t mascara = vagas_.size() - 1;
    for (std::size_t i = m & mascara; vagas_[i].posicao != vazia; i = (i + 1) & mascara)
      if (vagas_[i].marca == m && this->chave(vagas_[i].posicao) == chave) return vagas_[i].posicao;
    // At most half full, so probes stay short.
    if ((ocupadas_ + 1) * 2 > vagas_.size()) crescer();
    colocar({m, static_cast<std::uint32_t>(nova)});
    return std::nullopt;
  }

 private:
  static constexpr std::uint32_t vazia = posicoes;
  struct Vaga {
    std::uint32_t marca = 0;
    std::uint32_t posicao = vazia;
  };
  const Valor::object_t* membros_;
  std::vector<Vaga> vagas_;
  std::size_t ocupadas_ = 0;

  static std::uint32_t marca(std::string_view chave) { return detalhe::marca_de_chave(chave); }
  std::string_view chave(std::size_t i) const { return membros_->begin()[i].first; }

  void colocar(Vaga vaga) {
    const std::size_t mascara = vagas_.size() - 1;
    std::size_t i = vaga.marca & mascara;
    while (vagas_[i].posicao != vazia) i = (i + 1) & mascara;
    vagas_[i] = vaga;
    ++ocupadas_;
  }

  void crescer() {
    auto antigas = std::exchange(vagas_, std::vector<Vaga>(vagas_.size() * 2));
    ocupadas_ = 0;
    for (const auto& vaga : antigas)
      if (vaga.posicao != vazia) colocar(vaga);
  }
};

// Up to this many keys, comparing them one by one costs less than building an index.
constexpr std::size_t chaves_sem_indice = 16;

// What a key given twice in one object does.
enum class Duplicadas {
  falham,      // "duplicate field `x`"
  ultima_vale  // the later value replaces the earlier one, which keeps its place
};

// Builds the value as nlohmann's own DOM builder does, but refuses nesting beyond the
// limit and, unless told otherwise, a key given twice in one object. The parser itself
// never recurses.
class Construtor {
 public:
  explicit Construtor(std::string_view texto, Duplicadas duplicadas = Duplicadas::falham)
      : texto_(texto), lido_(texto.data()), duplicadas_(duplicadas) {}

  Valor raiz;
  std::string erro;
  std::size_t erro_em = 0;    // bytes taken when the error was met
  bool erro_situado = false;  // the parser's own errors name their place already
  detalhe::Situacao situacao;

  Contador inicio() { return {texto_.data(), &lido_}; }
  Contador fim() { return {texto_.data() + texto_.size(), &lido_}; }

  bool null() { return colocar(nullptr); }
  bool boolean(bool sim) { return colocar(sim); }
  bool number_integer(Valor::number_integer_t n) { return colocar_numero(n); }
  bool number_unsigned(Valor::number_unsigned_t n) { return colocar_numero(n); }
  bool number_float(Valor::number_float_t n, const Valor::string_t&) { return colocar_numero(n); }
  bool string(Valor::string_t& s) { return colocar(std::move(s)); }
  bool binary(Valor::binary_t& b) { return colocar(Valor::binary(std::move(b))); }

  bool start_object(std::size_t) { return abrir(Valor::value_t::object); }
  bool start_array(std::size_t) { return abrir(Valor::value_t::array); }
  bool end_object() { return fechar(); }
  bool end_array() { return fechar(); }

  bool key(Valor::string_t& chave) {
    auto& aberto = pilha_.back();
    auto& membros = aberto.valor->get_ref<Valor::object_t&>();
    if (auto achado = procurar(aberto, chave)) {
      if (duplicadas_ == Duplicadas::falham) return falhar(campo_duplicado(chave));
      vaga_ = &membros.begin()[*achado].second;
      return true;
    }
    membros.emplace_back(std::move(chave), nullptr);
    vaga_ = &membros.back().second;
    return true;
  }

  bool parse_error(std::size_t posicao, const std::string&, const nlohmann::detail::exception& e) {
    // Drops the library's "[json.exception.parse_error.101] " prefix.
    std::string_view texto = e.what();
    if (auto fim = texto.find("] "); texto.starts_with('[') && fim != texto.npos)
      texto.remove_prefix(fim + 2);
    erro = texto;
    erro_em = posicao;
    erro_situado = true;
    return false;
  }

  // The parser's error without the place it names, to be placed again the common way.
  std::string_view erro_sem_lugar() const {
    std::string_view texto = erro;
    if (auto fim = texto.find(": ");
        erro_situado && texto.starts_with("parse error at ") && fim != texto.npos)
      texto.remove_prefix(fim + 2);
    return texto;
  }

 private:
  std::string_view texto_;
  const char* lido_;
  Duplicadas duplicadas_;
  // The arrays and objects open at this point of the text, outermost first.
  struct Aberto {
    Valor* valor;
    std::optional<Indice> indice;  // objects past chaves_sem_indice keys only
  };
  std::vector<Aberto> pilha_;
  Valor* vaga_ = nullptr;  // the member whose key was read last

  std::size_t lidos() const { return static_cast<std::size_t>(lido_ - texto_.data()); }

  // Where `chave` already stands in the open object; the index, once there is
  // one, notes it at the end of the members, where the caller then puts it.
  static std::optional<std::size_t> procurar(Aberto& aberto, std::string_view chave) {
    const auto& membros = aberto.valor->get_ref<const Valor::object_t&>();
    if (!aberto.indice && membros.size() >= chaves_sem_indice) aberto.indice.emplace(membros);
    if (aberto.indice && membros.size() < Indice::posicoes)
      return aberto.indice->achar_ou_notar(chave, membros.size());
    for (std::size_t i = 0; i < membros.size(); ++i)
      if (membros.begin()[i].first == chave) return i;
    return std::nullopt;
  }

  bool falhar(std::string texto) {
    erro = std::move(texto);
    erro_em = lidos();
    return false;
  }

  // Notes where a value that ends at `fim` bytes closes the outermost value or one of its entries.
  void terminou(std::size_t fim) {
    if (pilha_.empty())
      situacao.fim = fim;
    else if (pilha_.size() == 1)
      situacao.entradas.push_back(fim);
  }

  template <class V>
  Valor* colocar_valor(V&& v) {
    if (pilha_.empty()) {
      raiz = Valor(std::forward<V>(v));
      return &raiz;
    }
    Valor& topo = *pilha_.back().valor;
    if (topo.is_array()) {
      auto& elementos = topo.get_ref<Valor::array_t&>();
      elementos.emplace_back(std::forward<V>(v));
      return &elementos.back();
    }
    *vaga_ = Valor(std::forward<V>(v));
    return vaga_;
  }

  template <class V>
  bool colocar(V&& v) {
    colocar_valor(std::forward<V>(v));
    terminou(lidos());
    return true;
  }

  // The parser knows a number has ended only once it has taken the byte after it.
  template <class V>
  bool colocar_numero(V v) {
    colocar_valor(v);
    auto fim = lidos();
    bool no_fim_do_texto =
        fim == texto_.size() && fim > 0 && texto_[fim - 1] >= '0' && texto_[fim - 1] <= '9';
    terminou(no_fim_do_texto ? fim : fim - 1);
    return true;
  }

  bool abrir(Valor::value_t tipo) {
    if (pilha_.size() >= profundidade_maxima) return falhar("recursion limit exceeded");
    pilha_.push_back({colocar_valor(tipo), std::nullopt});
    return true;
  }

  bool fechar() {
    pilha_.pop_back();
    terminou(lidos());
    return true;
  }
};

// Runs the parser over the whole text; false when it fails.
bool construir(Construtor& construtor) {
  if (Valor::sax_parse(construtor.inicio(), construtor.fim(), &construtor)) return true;
  if (construtor.erro.empty()) construtor.erro = "invalid JSON";
  return false;
}

// The whole text as one value, or the builder's error.
std::expected<Valor, std::string> valor_de(std::string_view texto, Duplicadas duplicadas) {
  Construtor construtor(texto, duplicadas);
  if (!construir(construtor)) return std::unexpected(std::move(construtor.erro));
  return std::move(construtor.raiz);
}

// A float as the service's JSON library shows it: shortest round-trip digits, never an
// exponent, and ".0" when nothing follows the units (1.5, 5.0, 18446744073709552000.0).
std::string numero_real(double numero) {
  char buffer[64];
  auto [fim, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, numero, std::chars_format::scientific);
  std::string_view cientifico(buffer, ec == std::errc{} ? fim : buffer);
  std::string sinal;
  if (cientifico.starts_with('-')) {
    sinal = "-";
    cientifico.remove_prefix(1);
  }
  auto e = cientifico.find('e');
  if (e == cientifico.npos) return std::string(cientifico);
  std::string digitos;
  for (char c : cientifico.substr(0, e))
    if (c != '.') digitos += c;
  int expoente = 0;
  auto texto_expoente = cientifico.substr(e + 1);
  if (texto_expoente.starts_with('+')) texto_expoente.remove_prefix(1);
  std::from_chars(texto_expoente.data(), texto_expoente.data() + texto_expoente.size(), expoente);
  // The first digit holds the units when expoente is 0.
  long inteiros = expoente + 1;
  std::string resultado;
  if (inteiros <= 0) {
    resultado = "0." + std::string(static_cast<std::size_t>(-inteiros), '0') + digitos;
  } else if (static_cast<std::size_t>(inteiros) >= digitos.size()) {
    resultado =
        digitos + std::string(static_cast<std::size_t>(inteiros) - digitos.size(), '0') + ".0";
  } else {
    resultado = digitos.substr(0, static_cast<std::size_t>(inteiros)) + "." +
                digitos.substr(static_cast<std::size_t>(inteiros));
  }
  return sinal + resultado;
}

// A text quoted and escaped the way the service's JSON library quotes what it met.
std::string citado(const std::string& texto) {
  std::string resultado = "\"";
  for (unsigned char c : texto) {
    switch (c) {
      case '"':
        resultado += "\\\"";
        break;
      case '\\':
        resultado += "\\\\";
        break;
      case '\n':
        resultado += "\\n";
        break;
      case '\r':
        resultado += "\\r";
        break;
      case '\t':
        resultado += "\\t";
        break;
      case '\0':
        resultado += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escape[16];
          std::snprintf(escape, sizeof escape, "\\u{%x}", c);
          resultado += escape;
        } else {
          resultado += static_cast<char>(c);
        }
    }
  }
  return resultado + "\"";
}

// What was met, as the error texts name it.
std::string encontrado(const Valor& valor) {
  switch (valor.type()) {
    case Valor::value_t::null:
      return "null";
    case Valor::value_t::boolean:
      return valor.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Valor::value_t::number_unsigned:
      return "integer `" + std::to_string(valor.get<std::uint64_t>()) + "`";
    case Valor::value_t::number_integer:
      return "integer `" + std::to_string(valor.get<std::int64_t>()) + "`";
    case Valor::value_t::number_float:
      return "floating point `" + numero_real(valor.get<double>()) + "`";
    case Valor::value_t::string:
      return "string " + citado(valor.get_ref<const std::string&>());
    case Valor::value_t::array:
      return "sequence";
    case Valor::value_t::object:
      return "map";
    case Valor::value_t::binary:
      return "byte array";
    case Valor::value_t::discarded:
      break;
  }
  return "unit value";
}

}  // namespace

std::expected<Valor, std::string> analisar(std::string_view texto) {
  return valor_de(texto, Duplicadas::falham);
}

std::expected<Valor, std::string> analisar_resposta(std::string_view texto) {
  return valor_de(texto, Duplicadas::ultima_vale);
}

std::string texto(const Valor& valor) {
  return valor.dump(-1, ' ', false, Valor::error_handler_t::replace);
}

std::string tipo_invalido(const Valor& valor, std::string_view esperado) {
  return "invalid type: " + encontrado(valor) + ", expected " + std::string(esperado);
}

std::string valor_invalido(const Valor& valor, std::string_view esperado) {
  return "invalid value: " + encontrado(valor) + ", expected " + std::string(esperado);
}

std::string campo_ausente(std::string_view campo) {
  return "missing field `" + std::string(campo) + "`";
}

std::string campo_duplicado(std::string_view campo) {
  return "duplicate field `" + std::string(campo) + "`";
}

std::string tamanho_invalido(std::size_t tamanho, std::string_view esperado) {
  return "invalid length " + std::to_string(tamanho) + ", expected " + std::string(esperado);
}

std::string variante_desconhecida(std::string_view variante,
                                  std::span<const std::string_view> nomes) {
  std::string texto = "unknown variant `" + std::string(variante) + "`, expected ";
  if (nomes.empty()) return texto + "no variants";
  if (nomes.size() == 1) return texto + "`" + std::string(nomes[0]) + "`";
  if (nomes.size() == 2)
    return texto + "`" + std::string(nomes[0]) + "` or `" + std::string(nomes[1]) + "`";
  texto += "one of ";
  for (std::size_t i = 0; i < nomes.size(); ++i)
    texto += (i ? ", `" : "`") + std::string(nomes[i]) + "`";
  return texto;
}

namespace detalhe {

std::expected<std::size_t, std::string> ler_variante(const Valor& valor,
                                                     std::span<const std::string_view> variantes,
                                                     bool forma_objeto) {
  const std::string* nome = nullptr;
  if (valor.is_string()) {
    nome = &valor.get_ref<const std::string&>();
  } else if (forma_objeto && valor.is_object()) {
    if (valor.size() != 1) return std::unexpected(valor_invalido(valor, "map with a single key"));
    const auto& [chave, conteudo] = valor.get_ref<const Valor::object_t&>().front();
    if (!conteudo.is_null()) return std::unexpected(tipo_invalido(conteudo, "unit variant"));
    nome = &chave;
  } else {
    return std::unexpected(
        tipo_invalido(valor, forma_objeto ? "string or map" : "variant identifier"));
  }
  auto achado = std::find(variantes.begin(), variantes.end(), *nome);
  if (achado == variantes.end()) return std::unexpected(variante_desconhecida(*nome, variantes));
  return static_cast<std::size_t>(achado - variantes.begin());
}

std::uint32_t marca_de_chave(std::string_view chave) {
  std::array<unsigned char, crypto_shorthash_BYTES> hash;
  crypto_shorthash(hash.data(), reinterpret_cast<const unsigned char*>(chave.data()), chave.size(),
                   chave_do_hash().data());
  std::uint32_t marca;
  std::memcpy(&marca, hash.data(), sizeof marca);
  return marca;
}

std::expected<Valor, std::string> analisar_situado(std::string_view texto, Situacao& situacao) {
  Construtor construtor(texto);
  if (!construir(construtor))
    return std::unexpected(
        situar(std::string(construtor.erro_sem_lugar()), texto, construtor.erro_em));
  situacao = std::move(construtor.situacao);
  return std::move(construtor.raiz);
}

std::string situar(std::string erro, std::string_view texto, std::size_t lidos) {
  auto antes = texto.substr(0, std::min(lidos, texto.size()));
  auto linha = 1 + std::count(antes.begin(), antes.end(), '\n');
  auto quebra = antes.rfind('\n');
  auto coluna = quebra == antes.npos ? antes.size() : antes.size() - quebra - 1;
  return erro + " at line " + std::to_string(linha) + " column " + std::to_string(coluna);
}

}  // namespace detalhe

}  // namespace quorvel::json
