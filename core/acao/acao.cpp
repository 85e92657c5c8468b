/*
 * Builds, reads and trims action records; both readers leave the work to the JSON reader through
 * the record's field table.
 */
#include "core/acao/acao.hpp"

#include "core/texto/texto.hpp"

#include <string>
#include <utility>

namespace quorvel::acao {

Acao Acao::nova(TipoAcao tipo) { return Acao{.acao = tipo}; }

std::expected<Acao, std::string> Acao::ler(const json::Valor& valor) {
  return json::ler<Acao>(valor);
}

std::expected<Acao, std::string> Acao::ler_texto(std::string_view texto) {
  return json::ler_texto_situado<Acao>(texto);
}

Acao& Acao::limpa() & {
  for (auto* texto : {&busca, &pasta, &pasta_nova_nome, &titulo, &url, &nota_busca, &nota_titulo,
                      &nota_texto, &nota_instrucao, &resposta})
    *texto = std::string(texto::aparar(*texto));
  return *this;
}

// Trims in place through the lvalue overload, then moves the result out, so the texts are moved
// rather than copied.
Acao Acao::limpa() && { return std::move(limpa()); }

}  // namespace quorvel::acao
