// The package forms of the manual mode: making a package of the account's links
// or of one folder's, loading someone's package, deleting one of the account's
// own. Only own packages count: the service's packages never reach the limit,
// never take a name and are never deleted from here. Two of the features may
// be missing on the service; its published description tells.
#include <optional>
#include <string>

#include "core/api/arquivos.hpp"
#include "core/api/favoritos.hpp"
#include "core/api/pacotes.hpp"
#include "core/assistente/manual_comum.hpp"

namespace quorvel::assistente::manual_comum {
namespace {

constexpr std::size_t max_pacotes_proprios = 10;

constexpr std::string_view sem_direito =
    "Seu acesso não pode criar nem carregar pacotes. Se entrou pelo site, saia e entre de novo "
    "para autorizar "
    "\"Criar e carregar pacotes\"; se usa chave, crie uma com essa permissão.";

}  // namespace

Resultado<Resposta> criar_pacote(Assistente& a, Manual::CriarPacote op) {
  if (!a.pode("pacotes:escrever")) return responder(sem_direito);
  const std::string nome(texto::aparar(op.nome));
  if (!api::nome_pacote_valido(nome))
    return responder("O nome do pacote só pode ter letras sem acento, números, - e _ (até 50).");
  auto descricao = aparado(op.descricao, max_descricao_pacote);

  auto pacotes = api::pacotes(a.api);
  if (!pacotes) return falha(std::move(pacotes.error()));
  const auto proprios = pacotes_proprios(*pacotes);
  if (proprios.size() >= max_pacotes_proprios)
    return responder("Você já tem 10 pacotes, o limite. Apague um pelo site para criar outro.");

  auto eu = api::eu(a.api);
  if (!eu) return falha(std::move(eu.error()));
  auto identificador = eu->apelido + "." + nome;
  if (pacote_proprio(proprios, identificador))
    return responder("Você já tem um pacote com esse nome.");

  if (op.pasta) {
    auto aceita = api::aceita_pasta_no_pacote(a.api);
    if (!aceita) return falha(std::move(aceita.error()));
    if (!*aceita)
      return responder(
          "O site ainda não aceita criar pacote de uma pasta pelo app. Use \"Exportar pasta\" no "
          "site.");
  }

  // The count in the question must be the service's now, not the cache's.
  if (auto recarregadas = a.atualizar_pastas(); !recarregadas)
    return falha(std::move(recarregadas.error()));
  std::optional<api::Pasta> pasta;
  std::uint64_t links = 0;
  if (op.pasta) {
    pasta = a.pasta_por_id(*op.pasta);
    if (!pasta) return responder(pasta_sumiu);
    links = pasta->links;
  } else {
    // One link per page: only the total of the paging metadata is wanted.
    auto pagina = api::favoritos(a.api, {}, 1, 1);
    if (!pagina) return falha(std::move(pagina.error()));
    links = pagina->second.total;
  }
  if (links == 0)
    return responder(pasta ? "Essa pasta não tem links." : "Você ainda não tem favoritos.");

  return Escrita(Escrita::CriarPacote{.slug = nome,
                                      .descricao = std::move(descricao),
                                      .identificador = std::move(identificador),
                                      .pasta = std::move(pasta),
                                      .links = links,
                                      .proprios = proprios.size()});
}

Resultado<Resposta> carregar_pacote(Assistente& a, Manual::CarregarPacote op) {
  if (!a.pode("pacotes:escrever") || !a.pode("favoritos:escrever")) return responder(sem_direito);
  const auto identificador = texto::aparar(op.identificador);
  if (!api::identificador_valido(identificador)) return responder(api::identificador_recusado);

  auto pacote = api::pacote(a.api, identificador);
  if (!pacote) return falha(std::move(pacote.error()));
  if (pacote->favoritos.empty()) return responder("Esse pacote está vazio.");
  return Escrita(Escrita::CarregarPacote{.identificador = std::move(pacote->identificador),
                                         .pastas = pastas_do_pacote(pacote->favoritos),
                                         .links = pacote->favoritos.size()});
}

Resultado<Resposta> excluir_pacote(Assistente& a, Manual::ExcluirPacote op) {
  if (!a.pode("pacotes:escrever")) return responder(sem_direito);
  const auto identificador = texto::aparar(op.identificador);

  auto pacotes = api::pacotes(a.api);
  if (!pacotes) return falha(std::move(pacotes.error()));
  auto proprio = pacote_proprio(*pacotes, identificador);
  if (!proprio) return responder("Só dá para excluir pacotes seus.");

  auto aceita = api::aceita_excluir_pacote(a.api);
  if (!aceita) return falha(std::move(aceita.error()));
  if (!*aceita)
    return responder(
        "O site ainda não aceita excluir pacote pelo app. Exclua em Pacotes, no site.");
  return Escrita(Escrita::ExcluirPacote{.identificador = std::move(proprio->identificador),
                                        .links = proprio->links});
}

}  // namespace quorvel::assistente::manual_comum
