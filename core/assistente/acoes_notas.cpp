// The assistant's actions on notes: creating one from an action, and showing,
// appending to, editing, renaming and deleting a note already found; with the
// note-folder lookups that the manual forms use. Only `pasta_para_nota` ever
// writes to the service (a digit-only folder name); everything else is staged.
#include <algorithm>

#include "core/api/notas.hpp"
#include "core/assistente/assistente.hpp"
#include "core/notas/ferramentas.hpp"
#include "core/texto/texto.hpp"

namespace quorvel::assistente {
namespace {

using acao::TipoAcao;

constexpr std::size_t MAX_TITULO_NOTA = 255;
constexpr std::size_t MAX_NOME_PASTA_NOTA = 100;
// Longer notes take the model too long and risk a cut-off rewrite.
constexpr std::size_t MAX_NOTA_PARA_IA = 3000;

bool so_digitos(std::string_view nome) {
  return std::ranges::all_of(nome, [](char c) { return c >= '0' && c <= '9'; });
}

bool mais_longo_que(std::string_view texto, std::size_t caracteres) {
  return texto::cortar(texto, caracteres).size() != texto.size();
}

}  // namespace

Resposta Assistente::criar_nota(const acao::Acao& acao) const {
  if (acao.nota_texto.empty()) return mensagem("O que anotar?");
  auto titulo = acao.nota_titulo.empty() ? notas::titulo_de(acao.nota_texto)
                                         : texto::cortar(acao.nota_titulo, MAX_TITULO_NOTA);
  return Escrita(Escrita::CriarNota{.titulo = std::move(titulo),
                                    .conteudo = texto::cortar(acao.nota_texto, MAX_TEXTO_NOTA)});
}

Resultado<Resposta> Assistente::continuar_nota(const acao::Acao& acao,
                                               const api::NotaResumo& nota) const {
  switch (acao.acao) {
    case TipoAcao::ver_nota: {
      auto inteira = api::nota(api, nota.id);
      if (!inteira) return falha(std::move(inteira.error()));
      return Resposta::Nota{std::move(*inteira)};
    }
    case TipoAcao::acrescentar_nota:
      if (acao.nota_texto.empty()) return mensagem("O que acrescentar?");
      return Escrita(
          Escrita::AcrescentarNota{nota, texto::cortar(acao.nota_texto, MAX_TEXTO_NOTA)});
    case TipoAcao::editar_nota:
      return editar_nota(acao, nota);
    case TipoAcao::renomear_nota:
      if (acao.nota_titulo.empty()) return mensagem("Qual o título novo?");
      return Escrita(Escrita::RenomearNota{nota, texto::cortar(acao.nota_titulo, MAX_TITULO_NOTA)});
    case TipoAcao::excluir_nota:
      return Escrita(Escrita::ExcluirNota{nota});
    default:
      return mensagem("Não entendi.");
  }
}

Resultado<Resposta> Assistente::escolher_nota(const acao::Acao& acao,
                                              const api::NotaResumo& nota) const {
  return continuar_nota(acao, nota);
}

Resultado<Resposta> Assistente::editar_nota(const acao::Acao& acao,
                                            const api::NotaResumo& resumo) const {
  if (acao.nota_instrucao.empty()) return mensagem("O que mudar na nota?");
  // The edit works on the text as the service holds it now, not the excerpt.
  auto nota = api::nota(api, resumo.id);
  if (!nota) return falha(std::move(nota.error()));
  const std::string& antigo = nota->conteudo;

  // The rules first: they need no model and work on notes of any size.
  auto novo = notas::marcar_tarefa(antigo, acao.nota_instrucao);
  if (!novo) novo = notas::trocar_palavra(antigo, acao.nota_instrucao);
  if (!novo) {
    if (mais_longo_que(antigo, MAX_NOTA_PARA_IA))
      return mensagem("A nota \"" + nota->titulo +
                      "\" é grande demais para eu editar aqui. Edite pelo site" +
                      (nota->link ? ": " + *nota->link : std::string()) + ".");
    if (!ia) return falha(Erro::SemIa{});
    auto do_modelo = ia->editar_nota(antigo, acao.nota_instrucao);
    if (!do_modelo) return falha(std::move(do_modelo.error()));
    // Lines the model only retyped stand as they were, byte for byte.
    novo = notas::preservar_linhas(antigo, *do_modelo);
  }

  if (texto::aparar(*novo).empty() || texto::aparar_fim(*novo) == texto::aparar_fim(antigo))
    return mensagem("Não achei o que mudar na nota \"" + nota->titulo + "\".");
  return Escrita(Escrita::EditarNota{.nota = std::move(*nota), .conteudo = std::move(*novo)});
}

Resultado<std::optional<api::PastaNota>> Assistente::pasta_nota(std::optional<std::uint64_t> id,
                                                                std::string_view nome) const {
  auto lista = api::pastas_notas(api);
  if (!lista) return falha(std::move(lista.error()));
  auto mesmo = [&](const api::PastaNota& p) { return texto::mesmo_nome(p.nome, nome); };
  auto achada = id ? std::ranges::find(*lista, *id, &api::PastaNota::id)
                   : std::ranges::find_if(*lista, mesmo);
  if (achada == lista->end()) return std::nullopt;
  return std::move(*achada);
}

Resultado<std::optional<std::string>> Assistente::pasta_para_nota(std::optional<std::uint64_t> id,
                                                                  std::string_view nome) const {
  auto aparado = texto::cortar(texto::aparar(nome), MAX_NOME_PASTA_NOTA);
  if (aparado.empty()) {
    if (id) return std::to_string(*id);
    return std::nullopt;
  }
  auto existente = pasta_nota(std::nullopt, aparado);
  if (!existente) return falha(std::move(existente.error()));
  if (*existente) return std::to_string((*existente)->id);
  if (!so_digitos(aparado)) return aparado;
  // Sent as a reference, a name of digits would be read as some folder's id;
  // the folder is made now, even if the person then cancels the note.
  auto criada = api::criar_pasta_nota(api, aparado);
  if (!criada) return falha(std::move(criada.error()));
  return std::to_string(criada->id);
}

}  // namespace quorvel::assistente
