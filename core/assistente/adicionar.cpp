// Preparing the addition of one link: its address (typed, else copied), its
// title (given, else the page's, else the domain), a warning when the account
// already holds it, and its folder (named, else a same-site link's, else the
// model's suggestion, else none). Nothing is written here.
#include <algorithm>

#include "core/api/favoritos.hpp"
#include "core/assistente/assistente.hpp"
#include "core/texto/texto.hpp"
#include "core/titulo/titulo.hpp"

namespace quorvel::assistente {
namespace {

constexpr std::size_t MAX_ENDERECO_CITADO = 80;
constexpr std::size_t MAX_TITULO = 255;
// The pages of 100 of the site's links read for the warning and the folder:
// a first page alone would miss the link the account already has among a
// site's many.
constexpr std::uint32_t PAGINAS_MESMO_SITE = 10;

bool tem_espaco(std::string_view texto) {
  auto pedacos = texto::palavras(texto);
  return pedacos.size() != 1 || pedacos.front().size() != texto.size();
}

}  // namespace

Resultado<Resposta> Assistente::adicionar(const acao::Acao& acao,
                                          std::optional<std::string> copiado) {
  std::string digitado = acao.url;
  if (digitado.empty()) {
    if (!copiado || texto::aparar(*copiado).empty())
      return mensagem("Copie um link e peça de novo.");
    digitado = texto::aparar(*copiado);
  }
  const auto endereco = titulo::completar_esquema(digitado);
  if (tem_espaco(digitado) || !titulo::endereco_valido(endereco))
    return mensagem("\"" + texto::cortar(digitado, MAX_ENDERECO_CITADO) +
                    "\" não parece um endereço de site (só http e https).");

  const auto dominio = texto::dominio(endereco).value_or("");
  std::string titulo = acao.titulo;
  if (titulo.empty()) titulo = titulo::buscar_titulo(endereco).value_or(dominio);

  std::vector<api::Favorito> do_site;
  std::optional<std::string> aviso;
  if (!dominio.empty()) {
    auto achados = api::favoritos_ate(api, {.busca = dominio}, PAGINAS_MESMO_SITE);
    if (!achados) return falha(std::move(achados.error()));
    do_site = mesmo_site(*achados, dominio);
    aviso = aviso_de_repetido(do_site, endereco);
  }

  if (auto carregadas = garantir_pastas(); !carregadas) return falha(std::move(carregadas.error()));
  std::string pasta = acao.pasta;
  if (pasta.empty()) {
    auto vizinho =
        std::ranges::find_if(do_site, [](const api::Favorito& f) { return f.pasta.has_value(); });
    if (vizinho != do_site.end()) {
      pasta = vizinho->pasta->nome;
    } else if (ia) {
      // A model that fails only leaves the link without a folder.
      pasta = ia->sugerir_pasta(titulo, dominio, nomes_das_pastas()).value_or("");
    }
  }
  auto destino = resolver_pasta(pasta);

  return Escrita(Escrita::AdicionarLink{
      .dados = {.titulo = texto::cortar(titulo, MAX_TITULO),
                .url = endereco,
                .pasta = std::move(destino.valor)},
      .pasta_nome = std::move(destino.nome),
      .aviso = std::move(aviso),
      .pasta_nova = destino.nova,
  });
}

}  // namespace quorvel::assistente
