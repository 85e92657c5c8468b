// Carrying out a write the person has confirmed: exactly one write request per
// kind, the sentence worded from the service's reply, and the folder cache
// reloaded after the kinds that can change link folders. The staged value is
// trusted whole; the service has the last word.
#include <algorithm>

#include "core/assistente/assistente.hpp"
#include "core/texto.hpp"

namespace quorvel::assistente {
namespace {

using api::ModoConteudo;

std::string n(std::uint64_t numero) { return std::to_string(numero); }

// A note-folder reference: the id in decimal, or "sem-pasta".
std::string referencia(std::optional<std::uint64_t> pasta) { return pasta ? n(*pasta) : "sem-pasta"; }

// The kinds after which the link folders may differ: links into new folders,
// folder writes, and a package load, which makes folders of its own.
bool muda_pastas(const Escrita& escrita) {
  return std::visit(
      [](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        return std::is_same_v<E, Escrita::AdicionarLink> || std::is_same_v<E, Escrita::EditarLink> ||
               std::is_same_v<E, Escrita::CriarPasta> || std::is_same_v<E, Escrita::RenomearPasta> ||
               std::is_same_v<E, Escrita::ExcluirLink> || std::is_same_v<E, Escrita::ExcluirPasta> ||
               std::is_same_v<E, Escrita::CarregarPacote>;
      },
      escrita.variante());
}

// A new folder whose name is only digits would be read by the service as the
// id of some other folder.
bool nome_parece_id(const api::DadosFavorito& dados, bool pasta_nova) {
  if (!pasta_nova || !dados.pasta) return false;
  auto nome = texto::aparar(*dados.pasta);
  return !nome.empty() && std::ranges::all_of(nome, [](char c) { return c >= '0' && c <= '9'; });
}

std::string excluida_pasta(const api::PastaExcluida& r) {
  std::string s = "Pasta excluída: " + r.nome;
  if (r.links_excluidos == 1) return s + " (com 1 favorito)";
  if (r.links_excluidos > 1) return s + " (com " + n(r.links_excluidos) + " favoritos)";
  return s;
}

std::string excluida_pasta_nota(const api::PastaNotaExcluida& r) {
  std::string partes;
  if (r.notas_excluidas == 1) partes = "1 nota";
  if (r.notas_excluidas > 1) partes = n(r.notas_excluidas) + " notas";
  std::string arquivos;
  if (r.arquivos_excluidos == 1) arquivos = "1 arquivo";
  if (r.arquivos_excluidos > 1) arquivos = n(r.arquivos_excluidos) + " arquivos";
  if (!arquivos.empty()) partes += (partes.empty() ? "" : " e ") + arquivos;
  std::string s = "Pasta de notas excluída: " + r.nome;
  return partes.empty() ? s : s + " (com " + partes + ")";
}

// One operator per kind, in the kinds' order; each sends its request and words
// the result.
struct Confirmacao {
  const api::ApiQuorvel& api;
  bool& pasta_sobrou;  // a folder made for a failed write could not be removed

  // The link's write. A new folder whose name is only digits is made first and
  // sent by its id; when the write then fails, that folder goes again, so a
  // failed confirmation leaves the data as it was.
  template <class Enviar>
  Resultado<api::Favorito> com_pasta(api::DadosFavorito& dados, bool pasta_nova, Enviar enviar) const {
    std::optional<std::uint64_t> criada;
    if (nome_parece_id(dados, pasta_nova)) {
      auto pasta = api.criar_pasta(*dados.pasta);
      if (!pasta) return std::unexpected(Erro(std::move(pasta.error())));
      criada = pasta->id;
      dados.pasta = n(pasta->id);
    }
    auto r = enviar();
    if (!r && criada && !api.excluir_pasta(*criada, false)) pasta_sobrou = true;
    if (!r) return std::unexpected(Erro(std::move(r.error())));
    return std::move(*r);
  }

  Resultado<std::string> operator()(Escrita::AdicionarLink e) const {
    auto r = com_pasta(e.dados, e.pasta_nova, [&] { return api.adicionar(e.dados); });
    if (!r) return std::unexpected(std::move(r.error()));
    return "Adicionado: " + r->titulo + onde(*r);
  }

  Resultado<std::string> operator()(Escrita::EditarLink e) const {
    const bool titulo = e.dados.titulo.has_value(), url = e.dados.url.has_value(), pasta = e.dados.pasta.has_value();
    auto r = com_pasta(e.dados, e.pasta_nova, [&] { return api.editar(e.favorito.id, e.dados); });
    if (!r) return std::unexpected(std::move(r.error()));
    if (titulo && !url && !pasta) return "Renomeado: " + r->titulo;
    if (pasta && !titulo && !url) return "Movido: " + r->titulo + onde(*r);
    return "Salvo: " + r->titulo + onde(*r);
  }

  Resultado<std::string> operator()(const Escrita::CriarPasta& e) const {
    auto r = api.criar_pasta(e.nome);
    if (!r) return std::unexpected(Erro(std::move(r.error())));
    return "Pasta criada: " + r->nome;
  }

  Resultado<std::string> operator()(const Escrita::RenomearPasta& e) const {
    auto r = api.renomear_pasta(e.pasta.id, e.novo);
    if (!r) return std::unexpected(Erro(std::move(r.error())));
    return "Pasta renomeada: " + r->nome;
  }

  Resultado<std::string> operator()(const Escrita::ExcluirLink& e) const {
    auto r = api.excluir(e.favorito.id);
    if (!r) return std::unexpected(Erro(std::move(r.error())));
    return "Excluído: " + r->titulo;
  }

  Resultado<std::string> operator()(const Escrita::ExcluirPasta& e) const {
    auto r = api.excluir_pasta(e.pasta.id, e.pasta.links != 0);
    if (!r) return std::unexpected(Erro(std::move(r.error())));
    return excluida_pasta(*r);
  }

  Resultado<std::string> operator()(const Escrita::CriarNota& e) const {
    auto r = api.criar_nota(e.titulo, e.conteudo, e.pasta);
    if (!r) return std::unexpected(Erro(std::move(r.error())));
    return "Nota criada: " + r->titulo + (r->pasta ? " (em " + r->pasta->nome + ")" : "");
  }

  Resultado<std::string> operator()(const Escrita::AcrescentarNota& e) const {
    auto r = api.editar_nota(e.nota.id, std::nullopt, std::nullopt, std::pair{e.texto, ModoConteudo::acrescentar});
    if (!r) return std::unexpected(Erro(std::move(r.error())));
    return "Acrescentado na nota " + r->titulo;
  }

  // Read once more: an edit made against a text that has changed since would
  // silently drop the other change.
  Resultado<std::string> operator()(const Escrita::EditarNota& e) const {
    auto atual = api.nota(e.nota.id);
    if (!atual) return std::unexpected(Erro(std::move(atual.error())));
    if (atual->conteudo != e.nota.conteudo) return std::unexpected(Erro(Erro::NotaMudou{}));
    std::optional<std::pair<std::string_view, ModoConteudo>> conteudo;
    if (e.conteudo != atual->conteudo) conteudo.emplace(e.conteudo, ModoConteudo::substituir);
    auto r = api.editar_nota(e.nota.id, e.novo, e.pasta, conteudo);
    if (!r) return std::unexpected(Erro(std::move(r.error())));
    return "Nota atualizada: " + r->titulo;
  }

  Resultado<std::string> operator()(const Escrita::CriarPastaNota& e) const {
    auto r = api.criar_pasta_nota(e.nome);
    if (!r) return std::unexpected(Erro(std::move(r.error())));
    return "Pasta de notas criada: " + r->nome;
  }

  Resultado<std::string> operator()(const Escrita::RenomearPastaNota& e) const {
    auto r = api.renomear_pasta_nota(e.pasta.id, e.novo);
    if (!r) return std::unexpected(Erro(std::move(r.error())));
    return "Pasta de notas renomeada: " + r->nome;
  }

  Resultado<std::string> operator()(const Escrita::ExcluirPastaNota& e) const {
    auto r = api.excluir_pasta_nota(e.pasta.id, e.pasta.notas != 0 || e.pasta.arquivos != 0);
    if (!r) return std::unexpected(Erro(std::move(r.error())));
    return excluida_pasta_nota(*r);
  }

  // The counts are the service's; the plural stays also for one note.
  Resultado<std::string> operator()(const Escrita::NomearSemPastaNota& e) const {
    auto r = api.nomear_sem_pasta_nota(e.nome);
    if (!r) return std::unexpected(Erro(std::move(r.error())));
    std::string s = "Pasta de notas criada: " + r->nome + " (com " + n(r->notas) + " notas";
    return s + (r->arquivos != 0 ? " e " + n(r->arquivos) + " arquivos)" : ")");
  }

  Resultado<std::string> operator()(const Escrita::MoverNota& e) const {
    auto r = api.editar_nota(e.nota.id, std::nullopt, referencia(e.destino), std::nullopt);
    if (!r) return std::unexpected(Erro(std::move(r.error())));
    return "Nota movida: " + r->titulo + " → " + e.destino_nome;
  }

  Resultado<std::string> operator()(const Escrita::MoverArquivoNota& e) const {
    auto r = api.mover_arquivo_nota(e.arquivo.id, referencia(e.destino));
    if (!r) return std::unexpected(Erro(std::move(r.error())));
    return "Movido: " + r->nome + " → " + e.destino_nome;
  }

  Resultado<std::string> operator()(const Escrita::ExcluirArquivoNota& e) const {
    if (auto r = api.excluir_arquivo_nota(e.arquivo.id); !r) return std::unexpected(Erro(std::move(r.error())));
    return "Excluído: " + e.arquivo.nome;
  }

  Resultado<std::string> operator()(const Escrita::RenomearNota& e) const {
    auto r = api.editar_nota(e.nota.id, e.novo, std::nullopt, std::nullopt);
    if (!r) return std::unexpected(Erro(std::move(r.error())));
    return "Nota renomeada: " + r->titulo;
  }

  Resultado<std::string> operator()(const Escrita::ExcluirNota& e) const {
    if (auto r = api.excluir_nota(e.nota.id); !r) return std::unexpected(Erro(std::move(r.error())));
    return "Nota excluída: " + e.nota.titulo;
  }

  Resultado<std::string> operator()(const Escrita::CriarPacote& e) const {
    std::optional<std::uint64_t> pasta;
    if (e.pasta) pasta = e.pasta->id;
    auto r = api.criar_pacote(e.slug, e.descricao, pasta);
    if (!r) return std::unexpected(Erro(std::move(r.error())));
    return "Pacote criado: " + r->identificador + " (" + n(r->links) + " links)";
  }

  Resultado<std::string> operator()(const Escrita::CarregarPacote& e) const {
    auto r = api.carregar_pacote(e.identificador);
    if (!r) return std::unexpected(Erro(std::move(r.error())));
    return "Adicionados " + n(r->adicionados) + " de " + n(r->no_pacote) + " links do pacote " + r->pacote +
           (r->limite_atingido ? " (parou no limite de 500 favoritos)" : "");
  }

  Resultado<std::string> operator()(const Escrita::ExcluirPacote& e) const {
    if (auto r = api.excluir_pacote(e.identificador); !r) return std::unexpected(Erro(std::move(r.error())));
    return "Pacote excluído: " + e.identificador;
  }
};

}  // namespace

Resultado<std::string> Assistente::confirmar(Escrita escrita) {
  const bool recarregar = muda_pastas(escrita);
  bool pasta_sobrou = false;
  auto resultado = std::visit(Confirmacao{api, pasta_sobrou}, std::move(escrita).variante());
  // A reload that fails is dropped: the write is done, the cache keeps its list.
  // A folder left behind by a failed write is cached too, so that asking again
  // finds it instead of making a second one.
  if (resultado ? recarregar : pasta_sobrou) (void)atualizar_pastas();
  return resultado;
}

}  // namespace quorvel::assistente
