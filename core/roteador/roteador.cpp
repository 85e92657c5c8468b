#include "core/roteador/roteador.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/expressao.hpp"
#include "core/texto/texto.hpp"

namespace quorvel::roteador {
namespace {

using acao::Acao;
using acao::TipoAcao;

const icu::RegexPattern& re_url() {
  static const std::unique_ptr<const icu::RegexPattern> padrao = expressao::fixo(RE_URL);
  return *padrao;
}

bool e_endereco(std::string_view candidato) {
  const icu::UnicodeString u = expressao::utf16(candidato);
  UErrorCode erro = U_ZERO_ERROR;
  const std::unique_ptr<icu::RegexMatcher> m(re_url().matcher(u, erro));
  if (U_FAILURE(erro)) return false;
  const bool casou = m->matches(erro);
  return casou && U_SUCCESS(erro);
}

template <std::size_t N>
bool em(const std::array<std::string_view, N>& tabela, std::string_view palavra) {
  return std::ranges::find(tabela, palavra) != tabela.end();
}

template <std::size_t N>
bool alguma_em(const std::vector<std::string_view>& palavras,
               const std::array<std::string_view, N>& tabela) {
  return std::ranges::any_of(palavras, [&](std::string_view p) { return em(tabela, p); });
}

// Folding leaves single blanks and none at the ends, so the pieces between blanks
// are the words; an empty folded text is one empty word.
std::vector<std::string_view> palavras_dobradas(std::string_view dobrado) {
  return texto::dividir(dobrado, ' ');
}

bool contem_espaco(std::string_view s) { return texto::palavras(s).size() > 1; }

Acao busca(std::string_view termos) {
  Acao a = Acao::nova(TipoAcao::buscar);
  a.busca = termos;
  return a;
}

Acao recusa() {
  Acao a = Acao::nova(TipoAcao::nao_entendi);
  a.resposta = RECUSA_EM_MASSA;
  return a;
}

// The part of an address that tells sites apart: lower case, without "https://"
// or "http://" in front and without trailing slashes.
std::string chave_de_endereco(std::string_view endereco) {
  std::string chave = texto::minusculas(texto::aparar(endereco));
  if (chave.starts_with("https://"))
    chave.erase(0, 8);
  else if (chave.starts_with("http://"))
    chave.erase(0, 7);
  while (chave.ends_with('/')) chave.pop_back();
  return chave;
}

}  // namespace

std::optional<Acao> rotear(std::string_view pedido) {
  const std::string_view aparado = texto::aparar(pedido);
  if (aparado.empty()) return std::nullopt;

  if (!contem_espaco(aparado) && e_endereco(aparado)) {
    Acao a = Acao::nova(TipoAcao::adicionar);
    a.url = aparado;
    return a;
  }

  std::string_view nucleo = aparado;
  while (!nucleo.empty() && (nucleo.back() == '?' || nucleo.back() == '!' || nucleo.back() == '.'))
    nucleo.remove_suffix(1);
  const std::string dobrado = texto::normalizar(nucleo);

  for (const FraseDeLista& f : FRASES_DE_LISTA) {
    if (dobrado != f.frase) continue;
    Acao a = Acao::nova(f.tipo);
    a.ordem = f.ordem;
    return a;
  }

  const auto palavras = palavras_dobradas(dobrado);
  if (alguma_em(palavras, PALAVRAS_DE_COMANDO)) return std::nullopt;
  // One word is a search even when it is a stop word ("site").
  if (palavras.size() == 1) return busca(nucleo);
  if (alguma_em(palavras, PALAVRAS_VAZIAS) || palavras.size() > 3) return std::nullopt;
  return busca(nucleo);
}

bool eh_tudo(std::string_view frase) {
  static constexpr auto TUDO =
      std::to_array<std::string_view>({"all", "tudo", "todos", "todas", "everything"});
  static constexpr auto COLECOES = std::to_array<std::string_view>(
      {"links", "notas", "favoritos", "meus links", "minhas notas", "meus favoritos"});
  const std::string dobrado = texto::normalizar(frase);
  return alguma_em(palavras_dobradas(dobrado), TUDO) || em(COLECOES, dobrado);
}

Acao conferir_ia(std::string_view pedido, Acao acao) {
  // A name without a dot names a link the person already has.
  if (acao.acao == TipoAcao::adicionar && !acao.url.empty() &&
      acao.url.find('.') == std::string::npos) {
    acao.acao = TipoAcao::mover;
    acao.busca = std::exchange(acao.url, std::string());
  }

  switch (acao.acao) {
    case TipoAcao::excluir:
      if (eh_tudo(acao.busca) || eh_tudo(pedido)) return recusa();
      break;
    case TipoAcao::excluir_pasta: {
      // The folder's own name never counts, so a folder named "tudo" can go.
      std::string resto = texto::normalizar(pedido);
      texto::substituir_todos(resto, texto::normalizar(acao.pasta), "");
      if (eh_tudo(resto)) return recusa();
      break;
    }
    case TipoAcao::excluir_nota:
      if (eh_tudo(acao.nota_busca) || eh_tudo(pedido)) return recusa();
      break;
    case TipoAcao::acrescentar_nota:
      if (acao.nota_busca.empty()) acao.acao = TipoAcao::criar_nota;
      break;
    default:
      break;
  }

  if (!acao.url.empty()) {
    const std::string chave = chave_de_endereco(acao.url);
    if (!chave.empty() && chave_de_endereco(pedido).find(chave) == std::string::npos)
      acao.url.clear();
  }

  if (acao.acao == TipoAcao::adicionar && acao.url.empty()) {
    // Without an address the model may have read "find that site" as adding one.
    const std::string dobrado = texto::normalizar(pedido);
    const auto palavras = palavras_dobradas(dobrado);
    if (!alguma_em(palavras, PALAVRAS_DE_GUARDAR) && alguma_em(palavras, PALAVRAS_DE_BUSCA)) {
      std::string termos;
      for (std::string_view p : palavras) {
        if (em(PALAVRAS_DE_BUSCA, p) || em(PALAVRAS_VAZIAS, p)) continue;
        if (!termos.empty()) termos += ' ';
        termos += p;
      }
      if (!termos.empty()) return busca(termos);
    }
  }
  return acao;
}

}  // namespace quorvel::roteador
