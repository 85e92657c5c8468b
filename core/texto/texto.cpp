#include "core/texto/texto.hpp"

#include <unicode/normalizer2.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <bitset>
#include <climits>
#include <memory>

#include "core/texto/endereco.hpp"

namespace quorvel::texto {
namespace {

// One code point of UTF-8 at `i`, advancing `i`; an ill-formed sequence gives a
// negative value, which no Unicode property test accepts.
UChar32 proximo(std::string_view s, std::size_t& i) {
  UChar32 c;
  U8_NEXT(s.data(), i, s.size(), c);
  return c;
}

void anexar(std::string& saida, UChar32 c) {
  char buf[U8_MAX_LENGTH];
  std::size_t n = 0;
  U8_APPEND_UNSAFE(buf, n, c);
  saida.append(buf, n);
}

struct FecharMapa {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

// Case maps of the root locale; a `const UCaseMap` is safe to share between threads.
const UCaseMap* mapa_raiz() {
  static const std::unique_ptr<UCaseMap, FecharMapa> mapa = [] {
    UErrorCode erro = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, FecharMapa> m(ucasemap_open("", U_FOLD_CASE_DEFAULT, &erro));
    if (U_FAILURE(erro)) std::abort();  // ICU's data is missing: nothing can work
    return m;
  }();
  return mapa.get();
}

using MapearUtf8 = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string mapear(MapearUtf8 funcao, std::string_view texto) {
  if (texto.size() > INT32_MAX / 3) return std::string(texto);
  std::string saida(texto.size() + texto.size() / 2 + 4, '\0');
  for (;;) {
    UErrorCode erro = U_ZERO_ERROR;
    const int32_t n = funcao(mapa_raiz(), saida.data(), static_cast<int32_t>(saida.size()),
                             texto.data(), static_cast<int32_t>(texto.size()), &erro);
    if (erro == U_BUFFER_OVERFLOW_ERROR) {
      saida.assign(static_cast<std::size_t>(n), '\0');
      continue;
    }
    if (U_FAILURE(erro)) return std::string(texto);
    saida.resize(static_cast<std::size_t>(n));
    return saida;
  }
}

const icu::Normalizer2& nfd() {
  static const icu::Normalizer2* const instancia = [] {
    UErrorCode erro = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(erro);
    if (U_FAILURE(erro)) std::abort();
    return n;
  }();
  return *instancia;
}

// The two properties that folding asks of every character, read from ICU once
// for the whole Basic Multilingual Plane; other planes ask ICU each time.
class PropriedadesBmp {
 public:
  PropriedadesBmp() {
    for (UChar32 c = 0; c < 0x10000; ++c) {
      marca_[static_cast<std::size_t>(c)] = (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
      espaco_[static_cast<std::size_t>(c)] = u_isUWhiteSpace(c);
    }
  }
  bool marca(UChar32 c) const {
    return c < 0x10000 ? marca_[static_cast<std::size_t>(c)]
                       : (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
  }
  bool espaco(UChar32 c) const {
    return c < 0x10000 ? espaco_[static_cast<std::size_t>(c)] : u_isUWhiteSpace(c);
  }

 private:
  std::bitset<0x10000> marca_, espaco_;
};

const PropriedadesBmp& propriedades() {
  static const PropriedadesBmp p;
  return p;
}

}  // namespace

bool e_espaco(char32_t c) {
  return c <= 0x10FFFF && propriedades().espaco(static_cast<UChar32>(c));
}

bool e_alfanumerico(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  return u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(cp) & U_GC_N_MASK) != 0;
}

std::string_view aparar_inicio(std::string_view texto) {
  std::size_t i = 0;
  while (i < texto.size()) {
    std::size_t j = i;
    const UChar32 c = proximo(texto, j);
    if (c < 0 || !propriedades().espaco(c)) break;
    i = j;
  }
  return texto.substr(i);
}

std::string_view aparar_fim(std::string_view texto) {
  // Forward scan: UTF-8 read backwards would need ICU's 32-bit offsets.
  std::size_t fim = 0, i = 0;
  while (i < texto.size()) {
    const UChar32 c = proximo(texto, i);
    if (c < 0 || !propriedades().espaco(c)) fim = i;
  }
  return texto.substr(0, fim);
}

std::string_view aparar(std::string_view texto) { return aparar_fim(aparar_inicio(texto)); }

std::vector<std::string_view> palavras(std::string_view texto) {
  std::vector<std::string_view> saida;
  std::size_t inicio = 0, i = 0;
  while (i < texto.size()) {
    const std::size_t antes = i;
    const UChar32 c = proximo(texto, i);
    if (c >= 0 && propriedades().espaco(c)) {
      if (antes > inicio) saida.push_back(texto.substr(inicio, antes - inicio));
      inicio = i;
    }
  }
  if (texto.size() > inicio) saida.push_back(texto.substr(inicio));
  return saida;
}

std::string recolher_espacos(std::string_view texto) {
  std::string saida;
  saida.reserve(texto.size());
  for (std::string_view p : palavras(texto)) {
    if (!saida.empty()) saida += ' ';
    saida += p;
  }
  return saida;
}

std::string maiusculas(std::string_view texto) { return mapear(ucasemap_utf8ToUpper, texto); }
std::string minusculas(std::string_view texto) { return mapear(ucasemap_utf8ToLower, texto); }

std::string primeira_maiuscula(std::string_view texto) {
  if (texto.empty()) return {};
  std::size_t i = 0;
  U8_FWD_1(texto.data(), i, texto.size());
  return maiusculas(texto.substr(0, i)).append(texto.substr(i));
}

std::vector<std::string_view> dividir(std::string_view texto, char separador) {
  std::vector<std::string_view> pecas;
  for (;;) {
    const std::size_t fim = texto.find(separador);
    pecas.push_back(texto.substr(0, fim));
    if (fim == std::string_view::npos) return pecas;
    texto.remove_prefix(fim + 1);
  }
}

void substituir_todos(std::string& texto, std::string_view de, std::string_view por) {
  if (de.empty()) return;
  std::string saida;
  std::size_t i = 0;
  for (std::size_t achado; (achado = texto.find(de, i)) != std::string::npos;
       i = achado + de.size())
    saida.append(texto, i, achado - i).append(por);
  if (i == 0) return;
  saida.append(texto, i);
  texto = std::move(saida);
}

namespace {

// The fold of one piece of text that starts and ends at white space (or at the
// ends of the text), appended to `saida`. The buffers come from the caller, so
// that a long text reuses them piece after piece.
class Dobra {
 public:
  void pedaco(std::string_view texto, std::string& saida) {
    UErrorCode erro = U_ZERO_ERROR;
    // UTF-16 never needs more units than UTF-8 has bytes.
    utf16_.resize(texto.size() + 1);
    int32_t n16 = 0;
    u_strFromUTF8WithSub(utf16_.data(), static_cast<int32_t>(utf16_.size()), &n16, texto.data(),
                         static_cast<int32_t>(texto.size()), 0xFFFD, nullptr, &erro);
    const icu::UnicodeString origem(false, utf16_.data(), n16);  // read-only alias
    nfd().normalize(origem, decomposto_, erro);
    if (U_FAILURE(erro)) return;

    // Marks go before the case mapping, so that a dropped mark never stands in
    // the context that decides a final sigma.
    const PropriedadesBmp& p = propriedades();
    const char16_t* d = decomposto_.getBuffer();
    const int32_t nd = decomposto_.length();
    sem_marcas_.resize(static_cast<std::size_t>(nd));
    std::size_t escritos = 0;
    for (int32_t i = 0; i < nd;) {
      const int32_t inicio = i;
      UChar32 c;
      U16_NEXT(d, i, nd, c);
      if (!p.marca(c))
        for (int32_t k = inicio; k < i; ++k) sem_marcas_[escritos++] = d[k];
    }

    minusc_.resize(escritos + escritos / 8 + 8);
    int32_t nm = 0;
    for (;;) {
      erro = U_ZERO_ERROR;
      nm = u_strToLower(minusc_.data(), static_cast<int32_t>(minusc_.size()), sem_marcas_.data(),
                        static_cast<int32_t>(escritos), "", &erro);
      if (erro != U_BUFFER_OVERFLOW_ERROR) break;
      minusc_.resize(static_cast<std::size_t>(nm));
    }
    if (U_FAILURE(erro)) return;

    const char16_t* m = minusc_.data();
    for (int32_t i = 0; i < nm;) {
      UChar32 c;
      U16_NEXT(m, i, nm, c);
      if (p.espaco(c)) {
        espaco_pendente_ = espaco_pendente_ || !saida.empty();
        continue;
      }
      if (espaco_pendente_) {
        saida += ' ';
        espaco_pendente_ = false;
      }
      if (c < 0x80)
        saida += static_cast<char>(c);
      else
        anexar(saida, c);
    }
  }

 private:
  std::u16string utf16_, sem_marcas_, minusc_;
  icu::UnicodeString decomposto_;
  bool espaco_pendente_ = false;
};

bool espaco_ascii(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::string normalizar(std::string_view texto) {
  // Decomposition, its reordering, the final-sigma context and the collapse of
  // white space never reach across white space, so a long text is folded piece
  // by piece, cut at ASCII white space, with buffers that stay in the cache.
  constexpr std::size_t PEDACO = 16 * 1024;
  Dobra dobra;
  std::string saida;
  saida.reserve(texto.size());
  while (!texto.empty()) {
    std::size_t fim = texto.size();
    if (fim > 2 * PEDACO) {
      const auto corte =
          std::find_if(texto.begin() + PEDACO, texto.begin() + 2 * PEDACO, espaco_ascii);
      if (corte != texto.begin() + 2 * PEDACO)
        fim = static_cast<std::size_t>(corte - texto.begin());
      else if (texto.size() > INT32_MAX / 2)
        return {};  // no place to cut such a huge text
    }
    dobra.pedaco(texto.substr(0, fim), saida);
    texto.remove_prefix(fim);
  }
  return saida;
}

bool mesmo_nome(std::string_view a, std::string_view b) { return normalizar(a) == normalizar(b); }

std::string cortar(std::string_view texto, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < texto.size(); ++k) U8_FWD_1(texto.data(), i, texto.size());
  return std::string(texto.substr(0, i));
}

std::optional<std::string> dominio(std::string_view endereco) {
  std::string completo;
  if (endereco.find("://") == std::string_view::npos) completo = "https://";
  completo += endereco;
  const auto lido = endereco::ler(completo);
  if (!lido || !lido->tem_host()) return std::nullopt;
  // A serialised host is all ASCII: domains in their IDNA form, the rest percent-encoded.
  std::string host = *lido->host;
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (host.starts_with("www.")) host.erase(0, 4);
  return host;
}

}  // namespace quorvel::texto
