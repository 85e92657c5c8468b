// Feeds any bytes to the action and manual-operation readers. Reading from text and from the
// parsed value must agree: the same record, or the same error (the text reader's followed by
// its place). An action that reads must write and read back unchanged, and its clean-up must
// be settled after one pass.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "core/acao/acao.hpp"
#include "core/assistente/manual.hpp"

namespace {

using namespace quorvel;

// Both readers take or refuse the input alike; the record that both read, if any.
template <class T>
std::optional<T> concordam(std::string_view texto, const json::Valor* valor) {
  auto do_texto = T::ler_texto(texto);
  if (!valor) {
    if (do_texto) std::abort();
    return std::nullopt;
  }
  auto do_valor = T::ler(*valor);
  if (do_texto.has_value() != do_valor.has_value()) std::abort();
  if (!do_valor) {
    const auto& erro = do_texto.error();
    if (erro != do_valor.error() && !erro.starts_with(do_valor.error() + " at line ")) std::abort();
    return std::nullopt;
  }
  if (*do_texto != *do_valor) std::abort();
  return std::move(*do_valor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
  auto valor = json::analisar(texto);
  const json::Valor* lido = valor ? &*valor : nullptr;
  if (auto acao = concordam<acao::Acao>(texto, lido)) {
    auto relida = json::ler_texto<acao::Acao>(json::escrever_texto(*acao));
    if (!relida || *relida != *acao) std::abort();
    auto limpa = acao->limpa();
    if (acao::Acao(limpa).limpa() != limpa) std::abort();
  }
  concordam<assistente::Manual>(texto, lido);
  return 0;
}
