// The manual mode: each form the page submits becomes one staged write or one
// sentence that says why nothing is staged. Typed fields are trimmed and cut to
// the service's limits here; the records the page sends back (a link, a note, a
// file) are trusted as sent, while a folder named by id is looked up again,
// since the page may show a list that has changed since. Where a typed request
// prepares the same write, its preparation is reused through an `Acao`.
#include <algorithm>
#include <optional>
#include <string>
#include <variant>

#include "core/assistente/manual_comum.hpp"
#include "core/titulo.hpp"

namespace quorvel::assistente {
namespace {

using namespace manual_comum;
using acao::Acao;
using acao::TipoAcao;

constexpr std::string_view sem_excluir =
    "Sua chave não pode excluir. Crie uma com \"Excluir um favorito ou uma pasta\".";
constexpr std::string_view sem_excluir_notas =
    "Sua chave não pode excluir notas. Crie uma com \"Excluir uma nota\".";
constexpr std::string_view sem_excluir_arquivos =
    "Sua chave não pode excluir notas nem arquivos. Crie uma com \"Excluir uma nota\".";

// A folder reference for a destination given by id: the id in decimal, or
// "sem-pasta" for no folder.
std::string referencia(Manual::PastaId pasta) { return pasta ? std::to_string(*pasta) : "sem-pasta"; }

// Whether an item already sits where the form sends it.
bool ja_esta(const std::optional<api::PastaRef>& atual, Manual::PastaId destino) {
  return atual ? destino == atual->id : !destino;
}

// One operator per form.
struct Formularios {
  Assistente& a;
  std::optional<std::string>& copiado;

  // ---- Links and link folders ----

  Resultado<Resposta> operator()(Manual::EditarLink op) const {
    auto titulo = aparado(op.titulo, max_titulo);
    if (titulo.empty()) return responder("O título não pode ficar vazio.");
    // Trimmed already: any white space left is inside the address.
    auto url = titulo::completar_esquema(op.url);
    if (texto::palavras(url).size() != 1 || !titulo::endereco_valido(url))
      return responder("Esse endereço não parece um site (só http e https).");

    if (auto carregadas = a.garantir_pastas(); !carregadas) return falha(std::move(carregadas.error()));
    std::optional<std::string> pasta_nome;
    if (op.pasta) {
      auto pasta = a.pasta_por_id(*op.pasta);
      if (!pasta) return responder(pasta_sumiu);
      pasta_nome = std::move(pasta->nome);
    }

    api::DadosFavorito dados;
    if (titulo != op.favorito.titulo) dados.titulo = std::move(titulo);
    if (url != op.favorito.url) dados.url = std::move(url);
    if (!ja_esta(op.favorito.pasta, op.pasta)) dados.pasta = referencia(op.pasta);
    if (dados == api::DadosFavorito{}) return responder(nada_mudou);
    return Escrita(Escrita::EditarLink{
        .favorito = std::move(op.favorito), .dados = std::move(dados), .pasta_nome = std::move(pasta_nome)});
  }

  Resultado<Resposta> operator()(Manual::MoverLink op) const {
    if (ja_esta(op.favorito.pasta, op.pasta)) return responder("O link já está nessa pasta.");
    if (auto carregadas = a.garantir_pastas(); !carregadas) return falha(std::move(carregadas.error()));
    std::optional<std::string> pasta_nome;
    if (op.pasta) {
      auto pasta = a.pasta_por_id(*op.pasta);
      if (!pasta) return responder(pasta_sumiu);
      pasta_nome = std::move(pasta->nome);
    }
    return Escrita(Escrita::EditarLink{.favorito = std::move(op.favorito),
                                       .dados = {.pasta = referencia(op.pasta)},
                                       .pasta_nome = std::move(pasta_nome)});
  }

  Resultado<Resposta> operator()(Manual::ExcluirLink op) const {
    if (!a.pode("favoritos:excluir")) return responder(sem_excluir);
    return Escrita(Escrita::ExcluirLink{std::move(op.favorito)});
  }

  Resultado<Resposta> operator()(Manual::CriarPasta op) const {
    if (auto carregadas = a.garantir_pastas(); !carregadas) return falha(std::move(carregadas.error()));
    auto pedido = Acao::nova(TipoAcao::criar_pasta);
    pedido.pasta = texto::aparar(op.nome);
    return a.criar_pasta(pedido);
  }

  Resultado<Resposta> operator()(Manual::RenomearPasta op) const {
    if (auto carregadas = a.garantir_pastas(); !carregadas) return falha(std::move(carregadas.error()));
    auto novo = aparado(op.nome, max_nome_pasta);
    auto pasta = a.pasta_por_id(op.pasta);
    if (!pasta) return responder(pasta_sumiu);
    if (novo.empty() || novo == pasta->nome) return responder(nada_mudou);
    return Escrita(Escrita::RenomearPasta{std::move(*pasta), std::move(novo)});
  }

  // The list is read again even when cached: the question counts the links
  // that would go with the folder.
  Resultado<Resposta> operator()(Manual::ExcluirPasta op) const {
    if (!a.pode("favoritos:excluir")) return responder(sem_excluir);
    if (auto recarregadas = a.atualizar_pastas(); !recarregadas) return falha(std::move(recarregadas.error()));
    auto pasta = a.pasta_por_id(op.pasta);
    if (!pasta) return responder(pasta_sumiu);
    return Escrita(Escrita::ExcluirPasta{std::move(*pasta)});
  }

  // ---- Notes ----

  Resultado<Resposta> operator()(Manual::AcrescentarNota op) const {
    auto acrescimo = texto::aparar(op.texto);
    if (acrescimo.empty()) return responder("Nada para acrescentar.");
    return Escrita(Escrita::AcrescentarNota{std::move(op.nota), texto::cortar(acrescimo, max_texto_nota)});
  }

  Resultado<Resposta> operator()(Manual::RenomearNota op) const {
    auto novo = aparado(op.titulo, max_titulo);
    if (novo.empty() || novo == op.nota.titulo) return responder(nada_mudou);
    return Escrita(Escrita::RenomearNota{std::move(op.nota), std::move(novo)});
  }

  Resultado<Resposta> operator()(Manual::ExcluirNota op) const {
    if (!a.pode("notas:excluir")) return responder(sem_excluir_notas);
    return Escrita(Escrita::ExcluirNota{std::move(op.nota)});
  }

  // ---- Note files ----

  Resultado<Resposta> operator()(Manual::ExcluirArquivoNota op) const {
    if (!a.pode("notas:excluir")) return responder(sem_excluir_arquivos);
    return Escrita(Escrita::ExcluirArquivoNota{std::move(op.arquivo)});
  }

  // ---- Packages ----

  Resultado<Resposta> operator()(Manual::CriarPacote op) const { return criar_pacote(a, std::move(op)); }
  Resultado<Resposta> operator()(Manual::CarregarPacote op) const { return carregar_pacote(a, std::move(op)); }
  Resultado<Resposta> operator()(Manual::ExcluirPacote op) const { return excluir_pacote(a, std::move(op)); }

  // TEMPORARIO: the forms that reuse the note actions and the adding of a link.
  template <class O>
  Resultado<Resposta> operator()(O) const {
    return responder("Não entendi.");
  }
};

}  // namespace

Resultado<Resposta> Assistente::manual(Manual op, std::optional<std::string> copiado) {
  return std::visit(Formularios{*this, copiado}, std::move(op.operacao));
}

}  // namespace quorvel::assistente
