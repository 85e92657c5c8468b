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

#include "core/api/notas.hpp"
#include "core/assistente/manual_comum.hpp"
#include "core/titulo/titulo.hpp"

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
std::string referencia(Manual::PastaId pasta) {
  return pasta ? std::to_string(*pasta) : "sem-pasta";
}

// Whether an item already sits where the form sends it.
bool ja_esta(const std::optional<api::PastaRef>& atual, Manual::PastaId destino) {
  return atual ? destino == atual->id : !destino;
}

// The staged write of kind E that an answer carries, taken out of it; none,
// and the answer left whole, when it carries anything else.
template <class E>
std::optional<E> tirar(Resposta& resposta) {
  const auto* confirmar = resposta.como<Resposta::Confirmar>();
  if (!confirmar || !confirmar->escrita.como<E>()) return std::nullopt;
  auto variante = std::move(resposta).variante();
  return std::get<E>(std::move(std::get<Resposta::Confirmar>(variante).escrita).variante());
}

// The link folder that a form names by id, as the cache holds it.
struct PastaDoFormulario {
  std::optional<api::Pasta> pasta;  // none: the form names no folder
  bool sumiu = false;               // the form names one that is gone

  // The name for the question; none for no folder.
  std::optional<std::string> nome() const {
    return pasta ? std::optional(pasta->nome) : std::nullopt;
  }
};

// One operator per form.
struct Formularios {
  Assistente& a;
  std::optional<std::string>& copiado;

  // ---- Links and link folders ----

  Resultado<Resposta> operator()(Manual::AdicionarLink op) const {
    auto destino = pasta_do_link(op.pasta);
    if (!destino) return falha(std::move(destino.error()));
    if (destino->sumiu) return responder(pasta_sumiu);
    const auto& pasta = destino->pasta;
    auto pedido = Acao::nova(TipoAcao::adicionar);
    pedido.url = texto::aparar(op.url);
    pedido.titulo = texto::aparar(op.titulo);
    const auto nova = texto::aparar(op.pasta_nova);
    pedido.pasta = pasta ? pasta->nome : !nova.empty() ? std::string(nova) : "sem pasta";

    auto resposta = a.adicionar(pedido, std::move(copiado));
    if (!resposta || !pasta) return resposta;
    auto adicao = tirar<Escrita::AdicionarLink>(*resposta);
    if (!adicao) return resposta;
    // By name another folder of the same name could be taken, or a folder named
    // like "Raiz" read as no folder: the form chose this one, and the question
    // must name where the link goes.
    adicao->dados.pasta = std::to_string(pasta->id);
    adicao->pasta_nome = pasta->nome;
    adicao->pasta_nova = false;
    return Escrita(std::move(*adicao));
  }

  Resultado<Resposta> operator()(Manual::EditarLink op) const {
    auto titulo = aparado(op.titulo, max_titulo);
    if (titulo.empty()) return responder("O título não pode ficar vazio.");
    // Trimmed already: any white space left is inside the address.
    auto url = titulo::completar_esquema(op.url);
    if (texto::palavras(url).size() != 1 || !titulo::endereco_valido(url))
      return responder("Esse endereço não parece um site (só http e https).");

    auto destino = pasta_do_link(op.pasta);
    if (!destino) return falha(std::move(destino.error()));
    if (destino->sumiu) return responder(pasta_sumiu);

    api::DadosFavorito dados;
    if (titulo != op.favorito.titulo) dados.titulo = std::move(titulo);
    if (url != op.favorito.url) dados.url = std::move(url);
    if (!ja_esta(op.favorito.pasta, op.pasta)) dados.pasta = referencia(op.pasta);
    if (dados == api::DadosFavorito{}) return responder(nada_mudou);
    return Escrita(Escrita::EditarLink{.favorito = std::move(op.favorito),
                                       .dados = std::move(dados),
                                       .pasta_nome = destino->nome()});
  }

  Resultado<Resposta> operator()(Manual::MoverLink op) const {
    if (ja_esta(op.favorito.pasta, op.pasta)) return responder("O link já está nessa pasta.");
    auto destino = pasta_do_link(op.pasta);
    if (!destino) return falha(std::move(destino.error()));
    if (destino->sumiu) return responder(pasta_sumiu);
    return Escrita(Escrita::EditarLink{.favorito = std::move(op.favorito),
                                       .dados = {.pasta = referencia(op.pasta)},
                                       .pasta_nome = destino->nome()});
  }

  Resultado<Resposta> operator()(Manual::ExcluirLink op) const {
    if (!a.pode("favoritos:excluir")) return responder(sem_excluir);
    return Escrita(Escrita::ExcluirLink{std::move(op.favorito)});
  }

  Resultado<Resposta> operator()(Manual::CriarPasta op) const {
    if (auto carregadas = a.garantir_pastas(); !carregadas)
      return falha(std::move(carregadas.error()));
    auto pedido = Acao::nova(TipoAcao::criar_pasta);
    pedido.pasta = texto::aparar(op.nome);
    return a.criar_pasta(pedido);
  }

  Resultado<Resposta> operator()(Manual::RenomearPasta op) const {
    if (auto carregadas = a.garantir_pastas(); !carregadas)
      return falha(std::move(carregadas.error()));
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
    if (auto recarregadas = a.atualizar_pastas(); !recarregadas)
      return falha(std::move(recarregadas.error()));
    auto pasta = a.pasta_por_id(op.pasta);
    if (!pasta) return responder(pasta_sumiu);
    return Escrita(Escrita::ExcluirPasta{std::move(*pasta)});
  }

  // ---- Notes ----

  Resultado<Resposta> operator()(Manual::CriarNota op) const {
    auto pedido = Acao::nova(TipoAcao::criar_nota);
    pedido.nota_titulo = texto::aparar(op.titulo);
    pedido.nota_texto = texto::aparar(op.texto);
    auto resposta = a.criar_nota(pedido);
    auto nota = tirar<Escrita::CriarNota>(resposta);
    if (!nota) return resposta;
    auto pasta = a.pasta_para_nota(op.pasta, op.pasta_nova);
    if (!pasta) return falha(std::move(pasta.error()));
    nota->pasta = std::move(*pasta);
    return Escrita(std::move(*nota));
  }

  Resultado<Resposta> operator()(Manual::EditarNota op) const {
    auto nota = api::nota(a.api, op.id);
    if (!nota) return falha(std::move(nota.error()));
    // Saving over a text that changed since the editor opened would undo that change.
    if (nota->conteudo != op.original) return falha(Erro::NotaMudou{});
    auto titulo = aparado(op.titulo, max_titulo);
    if (titulo.empty()) return responder("O título não pode ficar vazio.");
    auto conteudo = texto::cortar(op.conteudo, max_texto_nota);
    std::optional<std::string> novo;
    if (titulo != nota->titulo) novo = std::move(titulo);

    auto destino = a.pasta_para_nota(op.pasta, op.pasta_nova);
    if (!destino) return falha(std::move(destino.error()));
    std::optional<std::string> pasta;
    if (*destino) {
      if (!nota->pasta || std::to_string(nota->pasta->id) != **destino) pasta = std::move(*destino);
    } else if (nota->pasta) {
      pasta = "sem-pasta";
    }

    if (!novo && conteudo == nota->conteudo && !pasta) return responder(nada_mudou);
    return Escrita(Escrita::EditarNota{.nota = std::move(*nota),
                                       .conteudo = std::move(conteudo),
                                       .novo = std::move(novo),
                                       .pasta = std::move(pasta)});
  }

  Resultado<Resposta> operator()(Manual::AcrescentarNota op) const {
    auto acrescimo = texto::aparar(op.texto);
    if (acrescimo.empty()) return responder("Nada para acrescentar.");
    return Escrita(
        Escrita::AcrescentarNota{std::move(op.nota), texto::cortar(acrescimo, max_texto_nota)});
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

  Resultado<Resposta> operator()(Manual::MoverNota op) const {
    return mover<Escrita::MoverNota>(std::move(op.nota), op.pasta, "A nota já está nessa pasta.");
  }

  // ---- Note folders ----

  Resultado<Resposta> operator()(Manual::CriarPastaNota op) const {
    auto nome = aparado(op.nome, max_nome_pasta);
    auto recusa = nome_recusado(nome);
    if (!recusa) return falha(std::move(recusa.error()));
    if (*recusa) return std::move(**recusa);
    return Escrita(Escrita::CriarPastaNota{std::move(nome)});
  }

  Resultado<Resposta> operator()(Manual::RenomearPastaNota op) const {
    auto novo = aparado(op.nome, max_nome_pasta);
    auto pasta = a.pasta_nota(op.pasta, {});
    if (!pasta) return falha(std::move(pasta.error()));
    if (!*pasta) return responder(pasta_nota_sumiu);
    if (novo.empty() || novo == (*pasta)->nome) return responder(nada_mudou);
    return Escrita(Escrita::RenomearPastaNota{std::move(**pasta), std::move(novo)});
  }

  // The service's counts go into the question: what goes with the folder.
  Resultado<Resposta> operator()(Manual::ExcluirPastaNota op) const {
    if (!a.pode("notas:excluir")) return responder(sem_excluir_notas);
    auto pasta = a.pasta_nota(op.pasta, {});
    if (!pasta) return falha(std::move(pasta.error()));
    if (!*pasta) return responder(pasta_nota_sumiu);
    return Escrita(Escrita::ExcluirPastaNota{std::move(**pasta)});
  }

  Resultado<Resposta> operator()(Manual::NomearSemPastaNota op) const {
    auto nome = aparado(op.nome, max_nome_pasta);
    auto recusa = nome_recusado(nome);
    if (!recusa) return falha(std::move(recusa.error()));
    if (*recusa) return std::move(**recusa);

    const auto sem_pasta = [](const auto& item) { return !item.pasta; };
    auto notas = api::todas_notas(a.api);
    if (!notas) return falha(std::move(notas.error()));
    const std::uint64_t soltas = std::ranges::count_if(*notas, sem_pasta);
    // The files' count only informs the question: an unreadable list counts none.
    std::uint64_t arquivos = 0;
    if (auto lista = api::arquivos_notas(a.api))
      arquivos = std::ranges::count_if(lista->first, sem_pasta);
    return Escrita(Escrita::NomearSemPastaNota{std::move(nome), soltas, arquivos});
  }

  // ---- Note files ----

  Resultado<Resposta> operator()(Manual::MoverArquivoNota op) const {
    return mover<Escrita::MoverArquivoNota>(std::move(op.arquivo), op.pasta,
                                            "O arquivo já está nessa pasta.");
  }

  Resultado<Resposta> operator()(Manual::ExcluirArquivoNota op) const {
    if (!a.pode("notas:excluir")) return responder(sem_excluir_arquivos);
    return Escrita(Escrita::ExcluirArquivoNota{std::move(op.arquivo)});
  }

  // ---- Packages ----

  Resultado<Resposta> operator()(Manual::CriarPacote op) const {
    return criar_pacote(a, std::move(op));
  }
  Resultado<Resposta> operator()(Manual::CarregarPacote op) const {
    return carregar_pacote(a, std::move(op));
  }
  Resultado<Resposta> operator()(Manual::ExcluirPacote op) const {
    return excluir_pacote(a, std::move(op));
  }

 private:
  // Loads the folder cache, then looks up the folder the form names, if any.
  Resultado<PastaDoFormulario> pasta_do_link(Manual::PastaId id) const {
    if (auto carregadas = a.garantir_pastas(); !carregadas)
      return falha(std::move(carregadas.error()));
    if (!id) return PastaDoFormulario{};
    auto pasta = a.pasta_por_id(*id);
    const bool sumiu = !pasta;
    return PastaDoFormulario{std::move(pasta), sumiu};
  }

  // Why a new note folder cannot take `nome` (trimmed and cut), when it cannot.
  Resultado<std::optional<Resposta>> nome_recusado(const std::string& nome) const {
    if (nome.empty()) return responder("Qual o nome da pasta?");
    auto existente = a.pasta_nota(std::nullopt, nome);
    if (!existente) return falha(std::move(existente.error()));
    if (*existente) return responder("Você já tem uma pasta de notas com esse nome.");
    return std::nullopt;
  }

  // A note or a note file into a note folder given by id, or out of all of them.
  template <class E, class Item>
  Resultado<Resposta> mover(Item item, Manual::PastaId pasta, std::string_view ja_ali) const {
    if (ja_esta(item.pasta, pasta)) return responder(ja_ali);
    std::string destino = "Sem pasta";
    if (pasta) {
      auto achada = a.pasta_nota(pasta, {});
      if (!achada) return falha(std::move(achada.error()));
      if (!*achada) return responder(pasta_nota_sumiu);
      destino = std::move((*achada)->nome);
    }
    return Escrita(E{pasta, std::move(item), std::move(destino)});
  }
};

}  // namespace

Resultado<Resposta> Assistente::manual(Manual op, std::optional<std::string> copiado) {
  return std::visit(Formularios{*this, copiado}, std::move(op.operacao));
}

}  // namespace quorvel::assistente
