// Carrying out a write the person has confirmed: exactly one write request per
// kind, the sentence worded from the service's reply, and the folder cache
// reloaded after the kinds that can change link folders. The staged value is
// trusted whole; the service has the last word.
#include <algorithm>

#include "core/api/favoritos.hpp"
#include "core/api/notas.hpp"
#include "core/api/pacotes.hpp"
#include "core/assistente/assistente.hpp"
#include "core/texto/texto.hpp"

namespace quorvel::assistente {
namespace {

using api::ModoConteudo;

std::string num(std::uint64_t numero) { return std::to_string(numero); }

// A note-folder reference: the id in decimal, or "sem-pasta".
std::string referencia(std::optional<std::uint64_t> pasta) {
  return pasta ? num(*pasta) : "sem-pasta";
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
  if (r.links_excluidos > 1) return s + " (com " + num(r.links_excluidos) + " favoritos)";
  return s;
}

std::string excluida_pasta_nota(const api::PastaNotaExcluida& r) {
  std::string partes;
  if (r.notas_excluidas == 1) partes = "1 nota";
  if (r.notas_excluidas > 1) partes = num(r.notas_excluidas) + " notas";
  std::string arquivos;
  if (r.arquivos_excluidos == 1) arquivos = "1 arquivo";
  if (r.arquivos_excluidos > 1) arquivos = num(r.arquivos_excluidos) + " arquivos";
  if (!arquivos.empty()) partes += (partes.empty() ? "" : " e ") + arquivos;
  std::string s = "Pasta de notas excluída: " + r.nome;
  return partes.empty() ? s : s + " (com " + partes + ")";
}

// The sentence from a successful reply; a refusal passes on unchanged.
template <class T, class Dizer>
Resultado<std::string> dizer(api::Resultado<T> r, Dizer mensagem) {
  if (!r) return std::unexpected(Erro(std::move(r.error())));
  return mensagem(*r);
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
  api::Resultado<api::Favorito> com_pasta(api::DadosFavorito& dados, bool pasta_nova,
                                          Enviar enviar) const {
    if (!nome_parece_id(dados, pasta_nova)) return enviar();
    auto pasta = api::criar_pasta(api, *dados.pasta);
    if (!pasta) return std::unexpected(std::move(pasta.error()));
    dados.pasta = num(pasta->id);
    auto r = enviar();
    if (!r && !api::excluir_pasta(api, pasta->id, false)) pasta_sobrou = true;
    return r;
  }

  Resultado<std::string> operator()(Escrita::AdicionarLink e) const {
    return dizer(com_pasta(e.dados, e.pasta_nova, [&] { return api::adicionar(api, e.dados); }),
                 [](const api::Favorito& f) { return "Adicionado: " + f.titulo + onde(f); });
  }

  Resultado<std::string> operator()(Escrita::EditarLink e) const {
    const bool titulo = e.dados.titulo.has_value(), url = e.dados.url.has_value(),
               pasta = e.dados.pasta.has_value();
    return dizer(
        com_pasta(e.dados, e.pasta_nova, [&] { return api::editar(api, e.favorito.id, e.dados); }),
        [&](const api::Favorito& f) {
          if (titulo && !url && !pasta) return "Renomeado: " + f.titulo;
          if (pasta && !titulo && !url) return "Movido: " + f.titulo + onde(f);
          return "Salvo: " + f.titulo + onde(f);
        });
  }

  Resultado<std::string> operator()(const Escrita::CriarPasta& e) const {
    return dizer(api::criar_pasta(api, e.nome),
                 [](const api::Pasta& p) { return "Pasta criada: " + p.nome; });
  }

  Resultado<std::string> operator()(const Escrita::RenomearPasta& e) const {
    return dizer(api::renomear_pasta(api, e.pasta.id, e.novo),
                 [](const api::Pasta& p) { return "Pasta renomeada: " + p.nome; });
  }

  Resultado<std::string> operator()(const Escrita::ExcluirLink& e) const {
    return dizer(api::excluir(api, e.favorito.id),
                 [](const api::Favorito& f) { return "Excluído: " + f.titulo; });
  }

  Resultado<std::string> operator()(const Escrita::ExcluirPasta& e) const {
    return dizer(api::excluir_pasta(api, e.pasta.id, e.pasta.links != 0), excluida_pasta);
  }

  Resultado<std::string> operator()(const Escrita::CriarNota& e) const {
    return dizer(api::criar_nota(api, e.titulo, e.conteudo, e.pasta), [](const api::Nota& r) {
      return "Nota criada: " + r.titulo + (r.pasta ? " (em " + r.pasta->nome + ")" : "");
    });
  }

  Resultado<std::string> operator()(const Escrita::AcrescentarNota& e) const {
    return dizer(api::editar_nota(api, e.nota.id, std::nullopt, std::nullopt,
                                  std::pair{e.texto, ModoConteudo::acrescentar}),
                 [](const api::Nota& r) { return "Acrescentado na nota " + r.titulo; });
  }

  // Read once more: an edit made against a text that has changed since would
  // silently drop the other change.
  Resultado<std::string> operator()(const Escrita::EditarNota& e) const {
    auto atual = api::nota(api, e.nota.id);
    if (!atual) return std::unexpected(Erro(std::move(atual.error())));
    if (atual->conteudo != e.nota.conteudo) return std::unexpected(Erro(Erro::NotaMudou{}));
    std::optional<std::pair<std::string_view, ModoConteudo>> conteudo;
    if (e.conteudo != atual->conteudo) conteudo.emplace(e.conteudo, ModoConteudo::substituir);
    return dizer(api::editar_nota(api, e.nota.id, e.novo, e.pasta, conteudo),
                 [](const api::Nota& r) { return "Nota atualizada: " + r.titulo; });
  }

  Resultado<std::string> operator()(const Escrita::CriarPastaNota& e) const {
    return dizer(api::criar_pasta_nota(api, e.nome),
                 [](const api::PastaNota& p) { return "Pasta de notas criada: " + p.nome; });
  }

  Resultado<std::string> operator()(const Escrita::RenomearPastaNota& e) const {
    return dizer(api::renomear_pasta_nota(api, e.pasta.id, e.novo),
                 [](const api::PastaNota& p) { return "Pasta de notas renomeada: " + p.nome; });
  }

  Resultado<std::string> operator()(const Escrita::ExcluirPastaNota& e) const {
    return dizer(api::excluir_pasta_nota(api, e.pasta.id, e.leva_conteudo()), excluida_pasta_nota);
  }

  // The counts are the service's; the plural stays also for one note.
  Resultado<std::string> operator()(const Escrita::NomearSemPastaNota& e) const {
    return dizer(api::nomear_sem_pasta_nota(api, e.nome), [](const api::PastaNota& p) {
      return "Pasta de notas criada: " + p.nome + " (com " + num(p.notas) + " notas" +
             (p.arquivos != 0 ? " e " + num(p.arquivos) + " arquivos)" : ")");
    });
  }

  Resultado<std::string> operator()(const Escrita::MoverNota& e) const {
    return dizer(
        api::editar_nota(api, e.nota.id, std::nullopt, referencia(e.destino), std::nullopt),
        [&](const api::Nota& r) { return "Nota movida: " + r.titulo + " → " + e.destino_nome; });
  }

  Resultado<std::string> operator()(const Escrita::MoverArquivoNota& e) const {
    return dizer(
        api::mover_arquivo_nota(api, e.arquivo.id, referencia(e.destino)),
        [&](const api::ArquivoNota& a) { return "Movido: " + a.nome + " → " + e.destino_nome; });
  }

  // The replies of the three deletions below are not read beyond success.
  Resultado<std::string> operator()(const Escrita::ExcluirArquivoNota& e) const {
    return dizer(api::excluir_arquivo_nota(api, e.arquivo.id),
                 [&](const json::Valor&) { return "Excluído: " + e.arquivo.nome; });
  }

  Resultado<std::string> operator()(const Escrita::RenomearNota& e) const {
    return dizer(api::editar_nota(api, e.nota.id, e.novo, std::nullopt, std::nullopt),
                 [](const api::Nota& r) { return "Nota renomeada: " + r.titulo; });
  }

  Resultado<std::string> operator()(const Escrita::ExcluirNota& e) const {
    return dizer(api::excluir_nota(api, e.nota.id),
                 [&](const json::Valor&) { return "Nota excluída: " + e.nota.titulo; });
  }

  Resultado<std::string> operator()(const Escrita::CriarPacote& e) const {
    std::optional<std::uint64_t> pasta;
    if (e.pasta) pasta = e.pasta->id;
    return dizer(api::criar_pacote(api, e.slug, e.descricao, pasta),
                 [](const api::PacoteResumo& p) {
                   return "Pacote criado: " + p.identificador + " (" + num(p.links) + " links)";
                 });
  }

  Resultado<std::string> operator()(const Escrita::CarregarPacote& e) const {
    return dizer(api::carregar_pacote(api, e.identificador), [](const api::CargaPacote& c) {
      return "Adicionados " + num(c.adicionados) + " de " + num(c.no_pacote) + " links do pacote " +
             c.pacote + (c.limite_atingido ? " (parou no limite de 500 favoritos)" : "");
    });
  }

  Resultado<std::string> operator()(const Escrita::ExcluirPacote& e) const {
    return dizer(api::excluir_pacote(api, e.identificador),
                 [&](const json::Valor&) { return "Pacote excluído: " + e.identificador; });
  }
};

}  // namespace

Resultado<std::string> Assistente::confirmar(Escrita escrita) {
  const bool recarregar = escrita.muda_pastas();
  bool pasta_sobrou = false;
  auto resultado = std::visit(Confirmacao{api, pasta_sobrou}, std::move(escrita).variante());
  // A reload that fails is dropped: the write is done, the cache keeps its list.
  // A folder left behind by a failed write is cached too, so that asking again
  // finds it instead of making a second one.
  if (resultado ? recarregar : pasta_sobrou) (void)atualizar_pastas();
  return resultado;
}

}  // namespace quorvel::assistente
