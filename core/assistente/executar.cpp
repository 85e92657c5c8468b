// Carrying out one action: the dispatch on its kind, the link and note
// searches and lists, the finding of the link or note that an action is about,
// and the folder deletion. Reads are answered at once; changes are only staged.
#include <string>

#include "core/api/favoritos.hpp"
#include "core/api/notas.hpp"
#include "core/assistente/assistente.hpp"
#include "core/notas/ferramentas.hpp"
#include "core/texto/texto.hpp"

namespace quorvel::assistente {
namespace {

using acao::TipoAcao;

// Page size for a plain link search; only the first page is fetched.
constexpr std::uint32_t BUSCA_LINKS = 50;
// At most this many candidates reach the choice list when a move, rename or delete names several
// links.
constexpr std::uint32_t BUSCA_PARA_EDITAR = 20;
// Page size of a note list or search; `titulo_das_notas` compares it with the service's total.
constexpr std::uint32_t LISTA_NOTAS = 50;
// Page size for each search that looks for the note an action is about.
constexpr std::uint32_t BUSCA_NOTA = 20;

std::string entre_aspas(std::string_view texto) { return "\"" + std::string(texto) + "\""; }

// 0 gives "Nada encontrado…", 1 gives the singular, and 7 gives "7 resultados para \"x\"".
std::string titulo_da_busca(std::uint64_t total, std::string_view busca) {
  if (total == 0) return "Nada encontrado para " + entre_aspas(busca);
  if (total == 1) return "1 resultado para " + entre_aspas(busca);
  return std::to_string(total) + " resultados para " + entre_aspas(busca);
}

// With a search, the title counts the matches. Without one it shows the page against the total: 73
// notes with 50 returned give "Notas (50 de 73)", and 30 with 30 give "Notas (30)".
std::string titulo_das_notas(std::optional<std::string_view> busca, std::uint64_t total,
                             std::size_t vindas) {
  if (busca) {
    if (total == 0) return "Nenhuma nota com " + entre_aspas(*busca);
    if (total == 1) return "1 nota com " + entre_aspas(*busca);
    return std::to_string(total) + " notas com " + entre_aspas(*busca);
  }
  if (total == 0) return "Você ainda não tem notas";
  if (total <= vindas) return "Notas (" + std::to_string(total) + ")";
  return "Notas (" + std::to_string(vindas) + " de " + std::to_string(total) + ")";
}

}  // namespace

// Reads are answered at once, while changes come back staged as an `Escrita`. `copiado` is passed
// on only to `adicionar`.
Resultado<Resposta> Assistente::executar(const acao::Acao& acao,
                                         std::optional<std::string> copiado) {
  switch (acao.acao) {
    case TipoAcao::buscar:
      return buscar(acao);
    case TipoAcao::listar:
      return listar(acao);
    case TipoAcao::listar_pastas: {
      // The cache is reloaded on every listing, and the answer is built from the member `pastas`
      // rather than the returned value.
      auto lista = atualizar_pastas();
      if (!lista) return falha(std::move(lista.error()));
      return Resposta::Pastas{pastas};
    }
    case TipoAcao::adicionar:
      return adicionar(acao, std::move(copiado));
    case TipoAcao::mover:
    case TipoAcao::renomear_favorito:
    case TipoAcao::excluir:
      return achar_para_editar(acao);
    case TipoAcao::criar_pasta:
      return criar_pasta(acao);
    case TipoAcao::renomear_pasta:
      return renomear_pasta(acao);
    case TipoAcao::excluir_pasta:
      return excluir_pasta(acao);
    case TipoAcao::listar_notas:
    case TipoAcao::buscar_notas:
      return listar_notas(acao);
    case TipoAcao::ver_nota:
    case TipoAcao::acrescentar_nota:
    case TipoAcao::editar_nota:
    case TipoAcao::renomear_nota:
    case TipoAcao::excluir_nota:
      return achar_nota(acao);
    case TipoAcao::criar_nota:
      return criar_nota(acao);
    case TipoAcao::nao_entendi:
      break;
  }
  // An unrecognised request shows the model's own reply when there is one, and a fixed hint
  // otherwise.
  if (!acao.resposta.empty()) return mensagem(acao.resposta);
  return mensagem("Não entendi. Tente \"acha google\" ou \"guarda esse site\".");
}

// ---- Links ----

Resultado<Resposta> Assistente::buscar(const acao::Acao& acao) const {
  // An empty search is asked back before any request is made.
  if (acao.busca.empty()) return mensagem("O que você quer procurar?");
  auto pagina = api::favoritos(api, {.busca = acao.busca}, BUSCA_LINKS, 1);
  if (!pagina) return falha(std::move(pagina.error()));
  // The total counts the whole account, not the page that came back.
  return Resposta::Favoritos{titulo_da_busca(pagina->second.total, acao.busca),
                             std::move(pagina->first)};
}

Resultado<Resposta> Assistente::listar(const acao::Acao& acao) {
  // Sorted by name unless the action names another order.
  api::Filtro filtro{.ordem = acao.ordem.value_or(api::Ordem::nome)};
  std::string titulo = "Todos os favoritos";
  if (!acao.pasta.empty()) {
    // The no-folder case needs no folder list. A named folder must exist in the cache, and the
    // filter then sends its id in decimal.
    if (eh_sem_pasta(acao.pasta)) {
      filtro.pasta = "sem-pasta";
      titulo = "Favoritos sem pasta";
    } else {
      if (auto carregadas = garantir_pastas(); !carregadas)
        return falha(std::move(carregadas.error()));
      auto pasta = pasta_existente(acao.pasta);
      if (!pasta)
        return mensagem("Você não tem uma pasta chamada " + entre_aspas(acao.pasta) + ".");
      filtro.pasta = std::to_string(pasta->id);
      titulo = "Pasta " + pasta->nome;
    }
  }
  auto links = api::favoritos_da_pasta(api, filtro);
  if (!links) return falha(std::move(links.error()));
  // The count shown is the number of links returned, not a total from the service.
  titulo += " (" + std::to_string(links->size()) + ")";
  return Resposta::Favoritos{std::move(titulo), std::move(*links)};
}

Resultado<Resposta> Assistente::achar_para_editar(const acao::Acao& acao) {
  if (acao.busca.empty()) return mensagem("Qual favorito?");
  if (auto carregadas = garantir_pastas(); !carregadas) return falha(std::move(carregadas.error()));
  auto pagina = api::favoritos(api, {.busca = acao.busca}, BUSCA_PARA_EDITAR, 1);
  if (!pagina) return falha(std::move(pagina.error()));
  auto& links = pagina->first;
  if (links.empty())
    return mensagem("Não achei nenhum favorito com " + entre_aspas(acao.busca) + ".");
  // A single hit is prepared directly. With several, an exact title match that narrows them to one
  // wins; otherwise the person chooses, and the action is kept so the choice can resume it.
  if (links.size() == 1) return preparar_edicao(acao, std::move(links.front()));
  if (auto iguais = links_de_titulo(links, acao.busca); iguais.size() == 1)
    return preparar_edicao(acao, std::move(iguais.front()));
  return Resposta::Escolher{"Qual " + entre_aspas(acao.busca) + "?", std::move(links), acao};
}

Resultado<Resposta> Assistente::excluir_pasta(const acao::Acao& acao) {
  // The no-folder pseudo-folder cannot be deleted, so it is treated like no folder at all.
  if (acao.pasta.empty() || eh_sem_pasta(acao.pasta)) return mensagem("Qual pasta?");
  // Always reloaded: the staged link count decides whether the links go too.
  if (auto lista = atualizar_pastas(); !lista) return falha(std::move(lista.error()));
  auto pasta = pasta_existente(acao.pasta);
  if (!pasta) return mensagem("Você não tem uma pasta chamada " + entre_aspas(acao.pasta) + ".");
  return Escrita(Escrita::ExcluirPasta{std::move(*pasta)});
}

// ---- Notes ----

Resultado<Resposta> Assistente::listar_notas(const acao::Acao& acao) const {
  std::optional<std::string_view> busca;
  // Only a note search requires and sends search words; a plain listing passes no search.
  if (acao.acao == TipoAcao::buscar_notas) {
    if (acao.nota_busca.empty()) return mensagem("O que procurar nas notas?");
    busca = acao.nota_busca;
  }
  auto pagina = api::notas(api, busca, LISTA_NOTAS, 1);
  if (!pagina) return falha(std::move(pagina.error()));
  auto titulo = titulo_das_notas(busca, pagina->second.total, pagina->first.size());
  return Resposta::Notas{std::move(titulo), std::move(pagina->first)};
}

Resultado<Resposta> Assistente::achar_nota(const acao::Acao& original) const {
  // The key's permission is checked before any request, so a key without it gets advice instead of
  // a refusal from the service.
  if (original.acao == TipoAcao::excluir_nota && !pode("notas:excluir"))
    return mensagem(
        "Sua chave não pode excluir notas. Exclua pelo site, ou crie uma chave com \"Excluir uma "
        "nota\".");

  // Copied because the search words may be filled in from the edit instruction below.
  acao::Acao acao = original;
  // "troca X por Y" without a note named: the note is the one that holds X.
  if (acao.nota_busca.empty() && acao.acao == TipoAcao::editar_nota)
    if (auto troca = notas::partes_da_troca(acao.nota_instrucao))
      acao.nota_busca = std::move(troca->first);
  if (acao.nota_busca.empty()) return mensagem("Qual nota?");

  auto achadas = api::notas(api, acao.nota_busca, BUSCA_NOTA, 1);
  if (!achadas) return falha(std::move(achadas.error()));
  std::vector<api::NotaResumo> notas = std::move(achadas->first);
  std::vector<std::string> tentativas{acao.nota_busca};
  // A shorter search is sent only when the full one finds nothing. It still joins `tentativas`
  // either way, so exact-title matching also tries it.
  if (auto curta = notas::busca_mais_curta(acao.nota_busca)) {
    if (notas.empty()) {
      auto segunda = api::notas(api, *curta, BUSCA_NOTA, 1);
      if (!segunda) return falha(std::move(segunda.error()));
      notas = std::move(segunda->first);
    }
    tentativas.push_back(std::move(*curta));
  }

  if (notas.empty()) {
    // Appending text to a note that does not exist becomes a staged creation. The note is titled
    // from the search words, its text cut to `MAX_TEXTO_NOTA`, and a warning says the note was
    // missing.
    if (acao.acao == TipoAcao::acrescentar_nota && !acao.nota_texto.empty())
      return Escrita(Escrita::CriarNota{
          .titulo = notas::titulo_de(acao.nota_busca),
          .conteudo = texto::cortar(acao.nota_texto, MAX_TEXTO_NOTA),
          .aviso = "Você não tem uma nota " + entre_aspas(acao.nota_busca) + ".",
      });
    return mensagem("Não achei nenhuma nota com " + entre_aspas(acao.nota_busca) + ".");
  }
  if (notas.size() == 1) return continuar_nota(acao, notas.front());
  // Several notes are narrowed by an exact title against any of the tried searches before asking
  // the person to choose.
  if (auto iguais = notas_de_titulo(notas, tentativas); iguais.size() == 1)
    return continuar_nota(acao, iguais.front());
  auto pergunta = "Qual nota " + entre_aspas(acao.nota_busca) + "?";
  return Resposta::EscolherNota{std::move(pergunta), std::move(notas), std::move(acao)};
}

}  // namespace quorvel::assistente
