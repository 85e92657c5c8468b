#include "core/acao/acao.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <utility>

namespace quorvel::acao {

namespace {

// The text without Unicode White_Space at either end; a byte that is not UTF-8 ends the cut.
void aparar(std::string& texto) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(texto.data());
  const auto tamanho = static_cast<std::int32_t>(texto.size());
  std::int32_t inicio = 0;
  while (inicio < tamanho) {
    std::int32_t proximo = inicio;
    UChar32 c;
    U8_NEXT(bytes, proximo, tamanho, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    inicio = proximo;
  }
  std::int32_t fim = tamanho;
  while (fim > inicio) {
    std::int32_t anterior = fim;
    UChar32 c;
    U8_PREV(bytes, inicio, anterior, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    fim = anterior;
  }
  texto.erase(static_cast<std::size_t>(fim));
  texto.erase(0, static_cast<std::size_t>(inicio));
}

}  // namespace

Acao Acao::nova(TipoAcao tipo) { return Acao{.acao = tipo}; }

std::expected<Acao, std::string> Acao::ler(const json::Valor& valor) { return json::ler<Acao>(valor); }

std::expected<Acao, std::string> Acao::ler_texto(std::string_view texto) {
  return json::ler_texto_situado<Acao>(texto);
}

Acao& Acao::limpa() & {
  for (auto* texto : {&busca, &pasta, &pasta_nova_nome, &titulo, &url, &nota_busca, &nota_titulo, &nota_texto,
                      &nota_instrucao, &resposta})
    aparar(*texto);
  return *this;
}

Acao Acao::limpa() && { return std::move(limpa()); }

}  // namespace quorvel::acao
