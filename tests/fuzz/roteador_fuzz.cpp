// Any typed text through the router, and any model action checked against any typed
// text. The router never invents text: an address is the request as typed and a
// search is a piece of it. The check never lets a bulk deletion through and never
// keeps an address the person did not type.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/roteador/roteador.hpp"
#include "core/texto/texto.hpp"

namespace {

using namespace quorvel;
using acao::Acao;
using acao::TipoAcao;

void conferir_rota(std::string_view pedido) {
  const auto rota = roteador::rotear(pedido);
  if (!rota) return;
  const std::string_view aparado = texto::aparar(pedido);
  if (aparado.empty()) std::abort();
  switch (rota->acao) {
    case TipoAcao::adicionar:
      if (rota->url != aparado || texto::palavras(aparado).size() != 1) std::abort();
      break;
    case TipoAcao::buscar:
      if (!aparado.starts_with(rota->busca)) std::abort();
      break;
    case TipoAcao::listar:
    case TipoAcao::listar_pastas:
    case TipoAcao::listar_notas:
      break;
    default:
      std::abort();
  }
}

// The part of the input after the n-th NUL byte, up to the next one.
std::string_view campo(std::string_view entrada, int n) {
  for (int i = 0; i < n; ++i) {
    const auto nul = entrada.find('\0');
    if (nul == std::string_view::npos) return {};
    entrada.remove_prefix(nul + 1);
  }
  return entrada.substr(0, entrada.find('\0'));
}

void conferir_correcao(std::string_view entrada) {
  if (entrada.empty()) return;
  Acao modelo = Acao::nova(static_cast<TipoAcao>(static_cast<unsigned char>(entrada[0]) % 19));
  entrada.remove_prefix(1);
  const std::string_view pedido = campo(entrada, 0);
  modelo.url = campo(entrada, 1);
  modelo.busca = campo(entrada, 2);
  modelo.pasta = campo(entrada, 3);
  modelo.nota_busca = campo(entrada, 4);

  const Acao saida = roteador::conferir_ia(pedido, modelo);
  if (saida.acao == TipoAcao::excluir && roteador::eh_tudo(pedido)) std::abort();
  if (saida.acao == TipoAcao::excluir_nota && roteador::eh_tudo(pedido)) std::abort();
  if (saida.acao == TipoAcao::adicionar && !saida.url.empty() &&
      saida.url.find('.') == std::string::npos)
    std::abort();
  if (!saida.url.empty() && saida.url != modelo.url) std::abort();
  if (saida.acao == TipoAcao::nao_entendi && modelo.acao != TipoAcao::nao_entendi &&
      saida.resposta != roteador::RECUSA_EM_MASSA)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string_view entrada(reinterpret_cast<const char*>(dados), tamanho);
  conferir_rota(entrada);
  conferir_correcao(entrada);
  return 0;
}
