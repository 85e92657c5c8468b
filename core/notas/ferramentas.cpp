/*
 * Edits and names a note without the model, and answers `std::nullopt` whenever the intent is
 * unclear. `marcar_tarefa` normalises the instruction, requires a tick word and no word starting
 * with "desmarc", and ticks the single open task whose words include every remaining key word.
 * `trocar_palavra` takes X and Y through `RE_TROCA` and replaces each case-insensitive occurrence
 * of X, matching that occurrence's case. `busca_mais_curta` drops filler words from a search, and
 * `titulo_de` strips heading and list marks from the first non-blank line.
 */
#include "core/notas/ferramentas.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "core/base/expressao.hpp"
#include "core/texto/texto.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quorvel::notas {
namespace {

constexpr std::array<std::string_view, 16> PALAVRAS_DE_MARCA{
    "done",   "marca",  "risca",  "feito",  "feita",    "check",    "marcar",    "marque",
    "riscar", "risque", "pronto", "pronta", "comprado", "comprada", "concluido", "concluida",
};

// Compared with the words of the normalised instruction; the words not in this list become the
// keys that a task line must contain.
constexpr std::array<std::string_view, 43> PALAVRAS_IGNORADAS{
    "marcar",    "marca",  "marque", "riscar",   "risca",    "risque",    "como",      "feito",
    "feita",     "feitos", "feitas", "comprado", "comprada", "comprados", "compradas", "concluido",
    "concluida", "pronto", "pronta", "ok",       "tarefa",   "item",      "o",         "a",
    "os",        "as",     "de",     "do",       "da",       "dos",       "das",       "na",
    "no",        "nas",    "nos",    "lista",    "nota",     "ja",        "eu",        "mark",
    "done",      "as",     "check",
};

// Compared with each search word after `texto::normalizar`, while the word is kept as typed.
constexpr std::array<std::string_view, 23> PALAVRAS_DE_ENCHIMENTO{
    "a",    "o",    "as",    "os",    "de",    "da",    "do",     "na",
    "no",   "my",   "das",   "dos",   "meu",   "the",   "meus",   "nota",
    "note", "list", "minha", "notas", "lista", "sobre", "minhas",
};

template <std::size_t N>
bool contem(const std::array<std::string_view, N>& lista, std::string_view palavra) {
  return std::find(lista.begin(), lista.end(), palavra) != lista.end();
}

// The maximal runs of letters and digits of a text.
std::vector<std::string_view> palavras_alfanumericas(std::string_view s) {
  std::vector<std::string_view> saida;
  std::size_t inicio = 0, i = 0;
  while (i < s.size()) {
    const std::size_t antes = i;
    UChar32 c;
    // `U8_NEXT` moves `i` past one code point and gives a negative `c` for ill-formed bytes, which
    // ends a word like any separator. For example, "ab, c" gives "ab" and "c".
    U8_NEXT(s.data(), i, s.size(), c);
    if (c < 0 || !texto::e_alfanumerico(static_cast<char32_t>(c))) {
      if (antes > inicio) saida.push_back(s.substr(inicio, antes - inicio));
      inicio = i;
    }
  }
  if (s.size() > inicio) saida.push_back(s.substr(inicio));
  return saida;
}

bool tarefa_aberta(std::string_view linha) {
  const std::string_view resto = texto::aparar_inicio(linha);
  // Only an unticked box counts: a "-", "*" or "+" bullet, a space, "[ ]" and a space, after any
  // leading white space.
  return resto.starts_with("- [ ] ") || resto.starts_with("* [ ] ") || resto.starts_with("+ [ ] ");
}

std::string juntar_linhas(const std::vector<std::string_view>& linhas) {
  std::string saida;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    if (i > 0) saida += '\n';
    saida += linhas[i];
  }
  return saida;
}

const icu::RegexPattern& re_troca() {
  // Only '\n' ends a line, as everywhere else in the note tools.
  static const auto p = expressao::fixo(RE_TROCA, UREGEX_UNIX_LINES);
  return *p;
}

bool primeiro_alfanumerico(std::string_view s) {
  std::size_t i = 0;
  UChar32 c;
  // Reads only the first code point. The X passed here is never empty, because `partes_da_troca`
  // rejects an empty X.
  U8_NEXT(s.data(), i, s.size(), c);
  return c >= 0 && texto::e_alfanumerico(static_cast<char32_t>(c));
}

bool ultimo_alfanumerico(std::string_view s) {
  UChar32 ultimo = -1;
  // Decodes through the whole string to reach the last code point; an ill-formed final sequence
  // leaves a negative value.
  for (std::size_t i = 0; i < s.size();) U8_NEXT(s.data(), i, s.size(), ultimo);
  return ultimo >= 0 && texto::e_alfanumerico(static_cast<char32_t>(ultimo));
}

// Y in the case that the occurrence `m` of X shows.
std::string no_caso_de(const icu::UnicodeString& m, std::string_view x, std::string_view y) {
  // Only alphabetic code points decide the case. For example, with x = "casa" and y = "lar",
  // "CASA" gives "LAR" and "Casa" gives "Lar". An occurrence spelled exactly as X, or one without
  // letters, gets Y as typed.
  bool tem_letra = false, todas_maiusculas = true;
  for (int32_t i = 0; i < m.length(); i = m.moveIndex32(i, 1)) {
    const UChar32 c = m.char32At(i);
    if (!u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) continue;
    tem_letra = true;
    todas_maiusculas = todas_maiusculas && u_isUUppercase(c);
  }
  if (!tem_letra || expressao::utf8(m) == x) return std::string(y);
  if (todas_maiusculas) return texto::maiusculas(y);
  // This tests the first code point, letter or not, so "1Casa" falls through to lower case.
  if (u_isUUppercase(m.char32At(0))) return texto::primeira_maiuscula(y);
  return texto::minusculas(y);
}

}  // namespace

std::optional<std::string> marcar_tarefa(std::string_view nota, std::string_view instrucao) {
  const std::string dobrada = texto::normalizar(instrucao);
  const auto palavras = texto::dividir(dobrada, ' ');
  // Any word starting with "desmarc" refuses, so an untick is never taken for a tick.
  if (std::any_of(palavras.begin(), palavras.end(),
                  [](std::string_view p) { return p.starts_with("desmarc"); }))
    return std::nullopt;
  if (std::none_of(palavras.begin(), palavras.end(),
                   [](std::string_view p) { return contem(PALAVRAS_DE_MARCA, p); }))
    return std::nullopt;
  std::vector<std::string_view> chaves;
  for (std::string_view p : palavras)
    if (!p.empty() && !contem(PALAVRAS_IGNORADAS, p)) chaves.push_back(p);
  // An instruction made only of tick words and ignored words names no task.
  if (chaves.empty()) return std::nullopt;

  std::vector<std::string_view> linhas = texto::dividir_linhas(nota);
  std::optional<std::size_t> escolhida;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    if (!tarefa_aberta(linhas[i])) continue;
    const std::string linha_dobrada = texto::normalizar(linhas[i]);
    const auto da_linha = palavras_alfanumericas(linha_dobrada);
    // Each key must equal a whole word of the normalised line, not part of a word.
    const bool todas = std::all_of(chaves.begin(), chaves.end(), [&](std::string_view k) {
      return std::find(da_linha.begin(), da_linha.end(), k) != da_linha.end();
    });
    if (!todas) continue;
    if (escolhida) return std::nullopt;  // two lines fit: which one is meant is unclear
    escolhida = i;
  }
  if (!escolhida) return std::nullopt;

  const std::string_view alvo = linhas[*escolhida];
  // `tarefa_aberta` guarantees the box, and leading white space cannot contain "[ ]", so the first
  // "[ ]" found is the box itself.
  const std::size_t caixa = alvo.find("[ ]");
  std::string marcada =
      std::string(alvo.substr(0, caixa)) + "[x]" + std::string(alvo.substr(caixa + 3));
  linhas[*escolhida] = marcada;
  return juntar_linhas(linhas);
}

std::optional<std::pair<std::string, std::string>> partes_da_troca(std::string_view instrucao) {
  const icu::UnicodeString texto_u = expressao::utf16(instrucao);
  UErrorCode erro = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(re_troca().matcher(texto_u, erro));
  // `find` can fail through `erro`, so it is checked both before and after the call.
  if (U_FAILURE(erro) || !m->find(erro) || U_FAILURE(erro)) return std::nullopt;
  std::string x(texto::aparar(expressao::grupo(*m, 1)));
  std::string y(texto::aparar(expressao::grupo(*m, 2)));
  if (x.empty() || x == y) return std::nullopt;
  return std::pair{std::move(x), std::move(y)};
}

std::optional<std::string> trocar_palavra(std::string_view nota, std::string_view instrucao) {
  const auto partes = partes_da_troca(instrucao);
  if (!partes) return std::nullopt;
  const auto& [x, y] = *partes;
  // X is escaped so its symbols match literally, and `\b` is added only at an end that is
  // alphanumeric. For example, "C++" gets "\bC\+\+" with no trailing boundary.
  std::string padrao = "(?i)";
  if (primeiro_alfanumerico(x)) padrao += "\\b";
  padrao += expressao::escapar(x);
  if (ultimo_alfanumerico(x)) padrao += "\\b";
  const auto compilado = expressao::compilar(padrao);
  if (!compilado) return std::nullopt;

  const icu::UnicodeString origem = expressao::utf16(nota);
  UErrorCode erro = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(compilado->matcher(origem, erro));
  if (U_FAILURE(erro)) return std::nullopt;
  icu::UnicodeString saida;
  int32_t ultimo = 0;
  bool achou = false;
  // The text between matches is copied from `origem`, then Y is cased to fit; `ultimo` marks the
  // end of the last match.
  while (m->find(erro) && U_SUCCESS(erro)) {
    achou = true;
    const int32_t inicio = m->start(erro), fim = m->end(erro);
    saida.append(origem, ultimo, inicio - ultimo);
    saida.append(expressao::utf16(no_caso_de(origem.tempSubStringBetween(inicio, fim), x, y)));
    ultimo = fim;
  }
  // No occurrence of X, or a matcher error, gives no result.
  if (!achou || U_FAILURE(erro)) return std::nullopt;
  saida.append(origem, ultimo, origem.length() - ultimo);
  return expressao::utf8(saida);
}

std::optional<std::string> busca_mais_curta(std::string_view busca) {
  std::string curta;
  for (std::string_view p : texto::palavras(busca)) {
    if (contem(PALAVRAS_DE_ENCHIMENTO, texto::normalizar(p))) continue;
    if (!curta.empty()) curta += ' ';
    curta += p;
  }
  // None when nothing remains, or when nothing was dropped, compared with the trimmed search.
  if (curta.empty() || curta == texto::aparar(busca)) return std::nullopt;
  return curta;
}

std::string titulo_de(std::string_view nota) {
  std::string_view linha;
  for (std::string_view l : texto::dividir_linhas(nota)) {
    // Dropping the '\r' lets a CRLF line that holds only white space count as blank.
    if (l.ends_with('\r')) l.remove_suffix(1);
    l = texto::aparar(l);
    if (!l.empty()) {
      linha = l;
      break;
    }
  }
  const auto tirar_inicio = [&linha](std::string_view prefixo) {
    while (linha.starts_with(prefixo)) linha.remove_prefix(prefixo.size());
  };
  while (linha.starts_with('#')) linha.remove_prefix(1);
  // For example, "## - [x] comprar pão" loses "##" and then "- [x]", is trimmed, and becomes
  // "Comprar pão".
  linha = texto::aparar_inicio(linha);
  tirar_inicio("- [ ]");
  tirar_inicio("- [x]");
  while (!linha.empty() && (linha[0] == '-' || linha[0] == '*' || linha[0] == '+'))
    linha.remove_prefix(1);
  const std::string titulo = texto::cortar(texto::aparar(linha), 60);
  if (titulo.empty()) return "Nota";
  return texto::primeira_maiuscula(titulo);
}

}  // namespace quorvel::notas
