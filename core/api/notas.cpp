// Notes, note folders and note files.
#include <charconv>
#include <string>

#include "core/api/notas.hpp"
#include "core/api/operacoes.hpp"

namespace quorvel::api {
namespace {

using operacoes::caminho;
using operacoes::so_dados;

// The cap todas_notas gives juntar: ten pages of 100, so at most 1000 summaries even when the
// reply counts more pages.
constexpr std::uint32_t max_paginas_notas = 10;

// The length a reply announces, when it announces a readable one.
std::optional<std::uint64_t> comprimento_anunciado(const http::Resposta& r) {
  // Without the header there is no announced length, and only the body limit in
  // baixar_arquivo_nota applies.
  auto valor = r.cabecalho("Content-Length");
  if (!valor) return std::nullopt;
  std::uint64_t n = 0;
  // from_chars takes unsigned decimal digits only, with no sign or spaces; e.g. "12abc" stops at
  // 'a', so fim is short of the end and the value is dropped, and a number beyond uint64 range
  // sets an error.
  auto [fim, erro] = std::from_chars(valor->data(), valor->data() + valor->size(), n);
  if (erro != std::errc{} || fim != valor->data() + valor->size()) return std::nullopt;
  return n;
}

}  // namespace

Resultado<std::pair<std::vector<NotaResumo>, Meta>> notas(const ApiQuorvel& api,
                                                          std::optional<std::string_view> busca,
                                                          std::uint32_t limite,
                                                          std::uint32_t pagina) {
  // The Meta comes back with the page so juntar can read the page count from it.
  return api.chamar<std::vector<NotaResumo>>(Metodo::Get, "/notas",
                                             operacoes::consulta(limite, pagina, busca));
}

Resultado<std::vector<NotaResumo>> todas_notas(const ApiQuorvel& api) {
  // Pages without a search, 100 each, fetched in order; the first failing page fails the whole
  // list.
  return operacoes::juntar<NotaResumo>(
      [&](std::uint32_t n) { return notas(api, std::nullopt, operacoes::por_pagina, n); },
      max_paginas_notas);
}

Resultado<Nota> nota(const ApiQuorvel& api, std::uint64_t id) {
  return so_dados(api.chamar<Nota>(Metodo::Get, caminho("/notas", id)));
}

Resultado<Nota> criar_nota(const ApiQuorvel& api, std::string_view titulo,
                           std::string_view conteudo, std::optional<std::string_view> pasta) {
  // Title and content are always sent, also when empty; the folder only when one is given.
  json::Valor corpo{{"titulo", titulo}, {"conteudo", conteudo}};
  if (pasta) corpo["pasta"] = *pasta;
  return so_dados(api.chamar<Nota>(Metodo::Post, "/notas", {}, std::move(corpo)));
}

Resultado<Nota> editar_nota(const ApiQuorvel& api, std::uint64_t id,
                            std::optional<std::string_view> titulo,
                            std::optional<std::string_view> pasta,
                            std::optional<std::pair<std::string_view, ModoConteudo>> conteudo) {
  // Starts as an empty object, so a call with nothing set still sends an object with no members.
  json::Valor corpo = json::Valor::object();
  if (titulo) corpo["titulo"] = *titulo;
  if (pasta) corpo["pasta"] = *pasta;
  if (conteudo) {
    // Content and mode go together: the "modo" member is present exactly when new content is.
    corpo["conteudo"] = conteudo->first;
    // Any mode other than acrescentar is sent as "substituir".
    corpo["modo"] = conteudo->second == ModoConteudo::acrescentar ? "acrescentar" : "substituir";
  }
  return so_dados(api.chamar<Nota>(Metodo::Patch, caminho("/notas", id), {}, std::move(corpo)));
}

Resultado<json::Valor> excluir_nota(const ApiQuorvel& api, std::uint64_t id) {
  // The reply's data is handed back as JSON, unread.
  return so_dados(api.chamar<json::Valor>(Metodo::Delete, caminho("/notas", id)));
}

Resultado<std::vector<PastaNota>> pastas_notas(const ApiQuorvel& api) {
  return so_dados(api.chamar<std::vector<PastaNota>>(Metodo::Get, "/pastas-notas"));
}

Resultado<PastaNota> criar_pasta_nota(const ApiQuorvel& api, std::string_view nome) {
  return so_dados(
      api.chamar<PastaNota>(Metodo::Post, "/pastas-notas", {}, json::Valor{{"nome", nome}}));
}

Resultado<PastaNota> nomear_sem_pasta_nota(const ApiQuorvel& api, std::string_view nome) {
  // Same endpoint as criar_pasta_nota; the added mover_sem_pasta flag is what asks for the
  // folderless notes and files to be taken in.
  return so_dados(api.chamar<PastaNota>(Metodo::Post, "/pastas-notas", {},
                                        json::Valor{{"nome", nome}, {"mover_sem_pasta", true}}));
}

Resultado<PastaNota> renomear_pasta_nota(const ApiQuorvel& api, std::uint64_t id,
                                         std::string_view nome) {
  return so_dados(api.chamar<PastaNota>(Metodo::Patch, caminho("/pastas-notas", id), {},
                                        json::Valor{{"nome", nome}}));
}

Resultado<PastaNotaExcluida> excluir_pasta_nota(const ApiQuorvel& api, std::uint64_t id,
                                                bool confirmar) {
  // As with link folders, the choice goes in the query as "true" or "false".
  return so_dados(api.chamar<PastaNotaExcluida>(Metodo::Delete, caminho("/pastas-notas", id),
                                                {{"confirmar", confirmar ? "true" : "false"}}));
}

Resultado<std::pair<std::vector<ArquivoNota>, UsoArquivos>> arquivos_notas(const ApiQuorvel& api) {
  // The Meta of this listing holds the storage figures, so it is read here instead of dropped by
  // so_dados.
  auto r = api.chamar<std::vector<ArquivoNota>>(Metodo::Get, "/arquivos-notas");
  if (!r) return std::unexpected(std::move(r.error()));
  // Only usado and cota of the Meta reach the caller, as UsoArquivos.
  return std::pair{std::move(r->first), UsoArquivos{r->second.usado, r->second.cota}};
}

Resultado<ArquivoNota> enviar_arquivo_nota(const ApiQuorvel& api, std::string_view nome,
                                           std::string_view dados,
                                           std::optional<std::string_view> pasta) {
  // The part carries nome and the raw bytes; a missing folder becomes the field value "sem-pasta",
  // so the "pasta" field is always present.
  Corpo corpo(Corpo::Multipart{std::string(nome),
                               std::string(dados),
                               {{"pasta", std::string(pasta.value_or("sem-pasta"))}}});
  // chamar_com takes the prepared multipart Corpo where chamar takes a JSON body.
  return so_dados(api.chamar_com<ArquivoNota>(Metodo::Post, "/arquivos-notas", {}, corpo));
}

Resultado<ArquivoBaixado> baixar_arquivo_nota(const ApiQuorvel& api, std::uint64_t id) {
  // One byte past the limit tells a body that is too large from one that fits,
  // also when the reply announces no length.
  auto r = api.resposta(Metodo::Get, caminho("/arquivos-notas", id), {}, Corpo::Nenhum{},
                        max_arquivo_nota + 1);
  if (!r) return std::unexpected(std::move(r.error()));
  // An announced length above the limit is refused before the body is looked at; e.g.
  // Content-Length 10485761 fails however many bytes arrived. A missing or unreadable header falls
  // through to the body checks.
  if (auto anunciado = comprimento_anunciado(*r); anunciado && *anunciado > max_arquivo_nota)
    return std::unexpected(ErroApi::Invalido{"O arquivo passa de 10 MB."});
  // With a cap of max+1, a body of exactly 10485760 bytes gets its type judged from its bytes,
  // while one that reached 10485761 or was cut off gets none and meets the refusal below.
  auto tipo = r->corpo_excedido || r->corpo.size() > max_arquivo_nota ? std::nullopt
                                                                      : tipo_arquivo(r->corpo);
  if (!tipo)
    return std::unexpected(ErroApi::Invalido{"O servidor não devolveu um PDF nem uma imagem."});
  // The bytes are moved out of the reply into the result, together with the recognised type.
  return ArquivoBaixado{std::move(r->corpo), *tipo};
}

Resultado<ArquivoNota> mover_arquivo_nota(const ApiQuorvel& api, std::uint64_t id,
                                          std::string_view pasta) {
  // The folder reference goes as given in the body's "pasta" member.
  return so_dados(api.chamar<ArquivoNota>(Metodo::Patch, caminho("/arquivos-notas", id), {},
                                          json::Valor{{"pasta", pasta}}));
}

Resultado<json::Valor> excluir_arquivo_nota(const ApiQuorvel& api, std::uint64_t id) {
  // As with notes, the reply's data is handed back as JSON, unread.
  return so_dados(api.chamar<json::Valor>(Metodo::Delete, caminho("/arquivos-notas", id)));
}

}  // namespace quorvel::api
