/*
 * Builds the two things the page needs for each staged write kind: the confirmation question
 * (`Pergunta`) and one row of effects (`Efeitos`), holding the question's flags and whether link
 * folders may change afterwards. Each public method of `Escrita` visits the stored variant with
 * one of these stateless visitors, so there is no shared state and no call order. `sinais` and
 * `muda_pastas` both read the same `Efeitos` row, so they cannot disagree about a kind.
 * `Assistente::confirmar` reads `muda_pastas` before it consumes the write, to decide whether to
 * reload the folder cache.
 */
#include "core/assistente/escrita.hpp"

#include <string_view>

#include "core/notas/diferenca.hpp"
#include "core/texto/texto.hpp"

namespace quorvel::assistente {
namespace {

// Appended after the question for link, link-folder, note-file and note deletions. The leading
// newline puts it on its own line. The note-folder and package deletions word their own warning
// instead.
constexpr std::string_view IRREVERSIVEL = "\nNão dá para desfazer.";
// The question shows the start of a long text; the request still sends it whole.
constexpr std::size_t TRECHO_TEXTO = 400;
// Excerpts of a note about to be deleted are cut shorter than the texts of a creation or append.
constexpr std::size_t TRECHO_NOTA = 120;
// The limit handed to `notas::diferenca` when showing the old and new text of a note edit.
constexpr std::size_t LINHAS_DIFERENCA = 12;
constexpr std::uint64_t MAX_PACOTES = 10;

std::string aspas(std::string_view texto) { return "\"" + std::string(texto) + "\""; }

std::string n(std::uint64_t numero) { return std::to_string(numero); }

// A warning, when there is one, becomes the first line and the question follows on the next;
// without it the question stands alone.
std::string com_aviso(const std::optional<std::string>& aviso, std::string pergunta) {
  return aviso ? *aviso + "\n" + pergunta : pergunta;
}

// The link's current folder as shown on the left side of a move.
std::string pasta_de(const std::optional<api::PastaRef>& pasta) {
  return pasta ? pasta->nome : "sem pasta";
}

// The target side of a move: no name means the link leaves all folders, and a folder the service
// will create is marked as new.
std::string destino_de(const std::optional<std::string>& pasta_nome, bool pasta_nova) {
  if (!pasta_nome) return "sem pasta";
  return pasta_nova ? *pasta_nome + " (pasta nova)" : *pasta_nome;
}

// One operator per kind, in the kinds' order.
struct Pergunta {
  // A missing title or address shows as empty. For example, title "Docs" into the new folder
  // "Trabalho" reads `Adicionar "Docs" (…) em Trabalho (pasta nova)?`.
  std::string operator()(const Escrita::AdicionarLink& e) const {
    std::string onde = !e.pasta_nome  ? " sem pasta"
                       : e.pasta_nova ? " em " + *e.pasta_nome + " (pasta nova)"
                                      : " em " + *e.pasta_nome;
    return com_aviso(e.aviso, "Adicionar " + aspas(e.dados.titulo.value_or("")) + " (" +
                                  e.dados.url.value_or("") + ")" + onde + "?");
  }

  // One line per field present in `dados`; the number of lines then picks the wording.
  std::string operator()(const Escrita::EditarLink& e) const {
    const auto& titulo = e.favorito.titulo;
    std::vector<std::string> linhas;
    if (e.dados.titulo) linhas.push_back("título → " + aspas(*e.dados.titulo));
    if (e.dados.url) linhas.push_back("endereço → " + *e.dados.url);
    if (e.dados.pasta)
      linhas.push_back("pasta: " + pasta_de(e.favorito.pasta) + " → " +
                       destino_de(e.pasta_nome, e.pasta_nova));

    // Only the title changes, so the question is worded as a rename.
    if (e.dados.titulo && linhas.size() == 1)
      return "Renomear " + aspas(titulo) + " para " + aspas(*e.dados.titulo) + "?";
    // Only the folder changes: the label is stripped so the question reads `Mover "X": Trabalho →
    // Pessoal?`.
    if (!e.dados.titulo && e.dados.pasta && linhas.size() == 1) {
      std::string_view linha = linhas.front();
      while (linha.starts_with("pasta: ")) linha.remove_prefix(7);
      return "Mover " + aspas(titulo) + ": " + std::string(linha) + "?";
    }
    // Two or more fields change, so they are listed after "Alterar", separated by commas.
    std::string juntas;
    for (const auto& linha : linhas) juntas += (juntas.empty() ? "" : ", ") + linha;
    return "Alterar " + aspas(titulo) + ": " + juntas + "?";
  }

  std::string operator()(const Escrita::CriarPasta& e) const {
    return "Criar a pasta " + aspas(e.nome) + "?";
  }

  std::string operator()(const Escrita::RenomearPasta& e) const {
    return "Renomear a pasta " + aspas(e.pasta.nome) + " para " + aspas(e.novo) + "?";
  }

  std::string operator()(const Escrita::ExcluirLink& e) const {
    const auto& f = e.favorito;
    std::string onde = f.pasta ? " em " + f.pasta->nome : "";
    // Shows only the domain when `texto::dominio` finds one, and the whole address otherwise.
    return "Excluir " + aspas(f.titulo) + " (" + texto::dominio(f.url).value_or(f.url) + ")" +
           onde + "?" + std::string(IRREVERSIVEL);
  }

  std::string operator()(const Escrita::ExcluirPasta& e) const {
    const auto& p = e.pasta;
    // An empty folder gets no irreversibility line, since only the folder itself goes.
    if (p.links == 0) return "Excluir a pasta " + aspas(p.nome) + " (vazia)?";
    // One link reads "o 1 favorito"; more read, for example, "os 3 favoritos".
    std::string links = p.links == 1 ? "o 1 favorito" : "os " + n(p.links) + " favoritos";
    return "Excluir a pasta " + aspas(p.nome) + " e " + links + " dentro dela?" +
           std::string(IRREVERSIVEL);
  }

  std::string operator()(const Escrita::CriarNota& e) const {
    return com_aviso(e.aviso, "Criar a nota " + aspas(e.titulo) + "?\n" +
                                  texto::cortar(e.conteudo, TRECHO_TEXTO));
  }

  std::string operator()(const Escrita::AcrescentarNota& e) const {
    return "Acrescentar na nota " + aspas(e.nota.titulo) + ":\n" +
           texto::cortar(e.texto, TRECHO_TEXTO);
  }

  std::string operator()(const Escrita::EditarNota& e) const {
    std::string nome = aspas(e.nota.titulo);
    if (e.novo) nome += " (título → " + aspas(*e.novo) + ")";
    return "Mudar a nota " + nome + "?\n" +
           notas::diferenca(e.nota.conteudo, e.conteudo, LINHAS_DIFERENCA);
  }

  std::string operator()(const Escrita::CriarPastaNota& e) const {
    return "Criar a pasta de notas " + aspas(e.nome) + "?";
  }

  std::string operator()(const Escrita::RenomearPastaNota& e) const {
    return "Renomear a pasta de notas " + aspas(e.pasta.nome) + " para " + aspas(e.novo) + "?";
  }

  std::string operator()(const Escrita::ExcluirPastaNota& e) const {
    const auto nome = aspas(e.pasta.nome);
    const auto notas = e.pasta.notas, arquivos = e.pasta.arquivos;
    // Without files there are three fixed wordings, by note count. With files, the note part
    // becomes an optional prefix: 2 notes and 1 file give "com as 2 notas e o arquivo dentro
    // dela?".
    if (arquivos == 0) {
      if (notas == 0) return "Excluir a pasta de notas " + nome + "? Ela está vazia.";
      if (notas == 1)
        return "Excluir a pasta de notas " + nome +
               " e a nota dentro dela?\nA nota também será apagada. Não dá para desfazer.";
      return "Excluir a pasta de notas " + nome + " e as " + n(notas) +
             " notas dentro dela?\nAs notas também serão apagadas. Não dá para desfazer.";
    }
    std::string parte_notas = notas == 0   ? ""
                              : notas == 1 ? "a nota e "
                                           : "as " + n(notas) + " notas e ";
    std::string parte_arquivos =
        arquivos == 1 ? "o arquivo" : "os " + n(arquivos) + " arquivos (PDFs e imagens)";
    return "Excluir a pasta de notas " + nome + " com " + parte_notas + parte_arquivos +
           " dentro dela?\nTudo isso também será apagado. Não dá para desfazer.";
  }

  std::string operator()(const Escrita::NomearSemPastaNota& e) const {
    // The file part appears only when there are files. The note count is always worded in the
    // plural, even for one note.
    std::string arquivos = e.arquivos == 0   ? ""
                           : e.arquivos == 1 ? " e o arquivo"
                                             : " e os " + n(e.arquivos) + " arquivos";
    return "Criar a pasta de notas " + aspas(e.nome) + " com as " + n(e.notas) + " notas" +
           arquivos + " que estão sem pasta?";
  }

  std::string operator()(const Escrita::MoverNota& e) const {
    return "Mover a nota " + aspas(e.nota.titulo) + " para " + e.destino_nome + "?";
  }

  std::string operator()(const Escrita::MoverArquivoNota& e) const {
    return "Mover " + aspas(e.arquivo.nome) + " para " + e.destino_nome + "?";
  }

  std::string operator()(const Escrita::ExcluirArquivoNota& e) const {
    return "Excluir " + aspas(e.arquivo.nome) + "?" + std::string(IRREVERSIVEL);
  }

  std::string operator()(const Escrita::RenomearNota& e) const {
    return "Renomear a nota " + aspas(e.nota.titulo) + " para " + aspas(e.novo) + "?";
  }

  std::string operator()(const Escrita::ExcluirNota& e) const {
    // The excerpt, in curly quotes, is added only when the note has one, and is cut to
    // `TRECHO_NOTA`.
    std::string trecho =
        e.nota.trecho.empty() ? "" : "\n“" + texto::cortar(e.nota.trecho, TRECHO_NOTA) + "”";
    return "Excluir a nota " + aspas(e.nota.titulo) + "?" + trecho + std::string(IRREVERSIVEL);
  }

  std::string operator()(const Escrita::CriarPacote& e) const {
    // The count includes the package being created: with `proprios` 3, the question says "Você
    // terá 4 de 10 pacotes."
    std::string quais = e.pasta ? "os " + n(e.links) + " links da pasta " + aspas(e.pasta->nome)
                                : "todos os seus " + n(e.links) + " links";
    return "Criar o pacote " + e.identificador + " com " + quais +
           "?\nQualquer pessoa que souber " + aspas(e.identificador) +
           " vai ver esses links. Você terá " + n(e.proprios + 1) + " de " + n(MAX_PACOTES) +
           " pacotes.";
  }

  std::string operator()(const Escrita::CarregarPacote& e) const {
    // No folders means the links land outside folders. Otherwise the names are joined with commas,
    // in the order they are stored.
    std::string onde = "fora de pasta";
    if (!e.pastas.empty()) {
      std::string nomes;
      for (const auto& nome : e.pastas) nomes += (nomes.empty() ? "" : ", ") + nome;
      onde = "nas pastas " + nomes + " (criadas se você não tiver)";
    }
    return "Adicionar os " + n(e.links) + " links do pacote " + e.identificador +
           " aos seus favoritos, " + onde +
           "?\nNada seu é apagado. Links que você já tem podem ficar repetidos.";
  }

  std::string operator()(const Escrita::ExcluirPacote& e) const {
    return "Excluir o pacote " + e.identificador + " (" + n(e.links) +
           " links)?\nQuem tiver o identificador deixa de ver. Seus favoritos não mudam. Não dá "
           "para desfazer.";
  }
};

// What each kind means beyond its question and its request, in one place: the
// flags of the question and whether the link folders may differ afterwards
// (links into new folders, folder writes, and a package load, which makes
// folders of its own). One operator per kind and no catch-all, so a new kind
// does not compile until it has its row here.
struct Efeito {
  // Every flag defaults to false and `sim` to none, so a row states only what differs from a plain
  // question.
  Sinais sinais;
  // False by default; only link-side kinds and the package load set it.
  bool muda_pastas = false;
};

// Rows returning `{}` are asked plainly and leave the link folders alone, which holds for every
// note kind except the flagged ones.
struct Efeitos {
  Efeito operator()(const Escrita::AdicionarLink& e) const {
    // The warning flag follows the warning line that `com_aviso` puts above the question.
    return {.sinais = {.aviso = e.aviso.has_value()}, .muda_pastas = true};
  }
  // Set even when only the title or address changes, not only on a folder move.
  Efeito operator()(const Escrita::EditarLink&) const { return {.muda_pastas = true}; }
  Efeito operator()(const Escrita::CriarPasta&) const { return {.muda_pastas = true}; }
  Efeito operator()(const Escrita::RenomearPasta&) const { return {.muda_pastas = true}; }
  // Set because the folder list carries link counts, as `excluir_pasta` reads `links` from it.
  Efeito operator()(const Escrita::ExcluirLink&) const {
    return {.sinais = {.perigo = true}, .muda_pastas = true};
  }
  Efeito operator()(const Escrita::ExcluirPasta&) const {
    return {.sinais = {.perigo = true}, .muda_pastas = true};
  }
  Efeito operator()(const Escrita::CriarNota& e) const {
    return {.sinais = {.aviso = e.aviso.has_value()}};
  }
  Efeito operator()(const Escrita::AcrescentarNota&) const { return {}; }
  Efeito operator()(const Escrita::EditarNota&) const { return {}; }
  Efeito operator()(const Escrita::CriarPastaNota&) const { return {}; }
  Efeito operator()(const Escrita::RenomearPastaNota&) const { return {}; }
  // Asks twice exactly when `leva_conteudo` holds. That same test tells the service, at
  // confirmation, to delete the contents.
  Efeito operator()(const Escrita::ExcluirPastaNota& e) const {
    return {.sinais = {.perigo = true, .forte = e.leva_conteudo()}};
  }
  Efeito operator()(const Escrita::NomearSemPastaNota&) const { return {}; }
  Efeito operator()(const Escrita::MoverNota&) const { return {}; }
  Efeito operator()(const Escrita::MoverArquivoNota&) const { return {}; }
  Efeito operator()(const Escrita::ExcluirArquivoNota&) const {
    return {.sinais = {.perigo = true, .forte = true}};
  }
  Efeito operator()(const Escrita::RenomearNota&) const { return {}; }
  Efeito operator()(const Escrita::ExcluirNota&) const {
    return {.sinais = {.perigo = true, .forte = true}};
  }
  Efeito operator()(const Escrita::CriarPacote&) const {
    // Always flagged, since the question warns that anyone with the identifier will see the links;
    // the yes button gets its own label.
    return {.sinais = {.aviso = true, .sim = "Criar pacote"}};
  }
  Efeito operator()(const Escrita::CarregarPacote&) const {
    // Marked as changing folders because a load creates the package's folders the account lacks.
    return {.sinais = {.aviso = true, .sim = "Adicionar"}, .muda_pastas = true};
  }
  Efeito operator()(const Escrita::ExcluirPacote&) const {
    return {.sinais = {.perigo = true, .forte = true}};
  }
};

}  // namespace

std::string Escrita::pergunta() const { return std::visit(Pergunta{}, variante()); }

// Builds the whole `Efeito` row and keeps only the flags; `muda_pastas` below does the same for
// its field.
Sinais Escrita::sinais() const { return std::visit(Efeitos{}, variante()).sinais; }

bool Escrita::muda_pastas() const { return std::visit(Efeitos{}, variante()).muda_pastas; }

}  // namespace quorvel::assistente
