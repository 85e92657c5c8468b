/*
 * Reads a manual-mode operation from a JSON value or from text through the generic JSON readers,
 * whose Manual reader reads the tagged variant and wraps it.
 */
#include "core/assistente/manual.hpp"

#include <utility>

namespace quorvel::assistente {

std::expected<Manual, std::string> Manual::ler(const json::Valor& valor) {
  return json::ler<Manual>(valor);
}

std::expected<Manual, std::string> Manual::ler_texto(std::string_view texto) {
  return json::ler_texto<Manual>(texto);
}

}  // namespace quorvel::assistente

namespace quorvel::json {

std::expected<assistente::Manual, std::string> Leitor<assistente::Manual>::ler(const Valor& valor) {
  auto operacao = json::ler<assistente::Manual::Operacao>(valor);
  // The variant reader's error text passes through unchanged.
  if (!operacao) return std::unexpected(std::move(operacao.error()));
  return assistente::Manual{std::move(*operacao)};
}

}  // namespace quorvel::json
