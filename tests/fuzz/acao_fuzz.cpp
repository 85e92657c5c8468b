// Feeds any bytes to the action and manual-operation readers. Reading from text and from the
// parsed value must agree: the same record, or the same error (the text reader's followed by
// its place). An action that reads must write and read back unchanged, and its clean-up must
// be settled after one pass.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/acao/acao.hpp"
#include "core/assistente/manual.hpp"

namespace {

using namespace quorvel;

void conferir_acao(std::string_view texto, const json::Valor* valor) {
  auto do_texto = acao::Acao::ler_texto(texto);
  if (!valor) {
    if (do_texto) std::abort();
    return;
  }
  auto do_valor = acao::Acao::ler(*valor);
  if (do_texto.has_value() != do_valor.has_value()) std::abort();
  if (!do_valor) {
    if (!do_texto.error().starts_with(do_valor.error() + " at line ")) std::abort();
    return;
  }
  if (*do_texto != *do_valor) std::abort();
  auto relida = json::ler_texto<acao::Acao>(json::escrever_texto(*do_valor));
  if (!relida || *relida != *do_valor) std::abort();
  auto limpa = do_valor->limpa();
  if (acao::Acao(limpa).limpa() != limpa) std::abort();
}

void conferir_manual(std::string_view texto, const json::Valor* valor) {
  auto do_texto = assistente::Manual::ler_texto(texto);
  if (!valor) {
    if (do_texto) std::abort();
    return;
  }
  auto do_valor = assistente::Manual::ler(*valor);
  if (do_texto.has_value() != do_valor.has_value()) std::abort();
  if (do_valor ? *do_texto != *do_valor : do_texto.error() != do_valor.error()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
  auto valor = json::analisar(texto);
  conferir_acao(texto, valor ? &*valor : nullptr);
  conferir_manual(texto, valor ? &*valor : nullptr);
  return 0;
}
