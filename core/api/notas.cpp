// Notes, note folders and note files.
#include <charconv>
#include <string>

#include "core/api/cliente.hpp"
#include "core/api/operacoes.hpp"

namespace quorvel::api {
namespace {

using operacoes::caminho;
using operacoes::so_dados;

constexpr std::uint32_t max_paginas_notas = 10;

// The length a reply announces, when it announces a readable one.
std::optional<std::uint64_t> comprimento_anunciado(const http::Resposta& r) {
  auto valor = r.cabecalho("Content-Length");
  if (!valor) return std::nullopt;
  std::uint64_t n = 0;
  auto [fim, erro] = std::from_chars(valor->data(), valor->data() + valor->size(), n);
  if (erro != std::errc{} || fim != valor->data() + valor->size()) return std::nullopt;
  return n;
}

}  // namespace

Resultado<std::pair<std::vector<NotaResumo>, Meta>> ApiQuorvel::notas(
    std::optional<std::string_view> busca, std::uint32_t limite, std::uint32_t pagina) const {
  return chamar<std::vector<NotaResumo>>(Metodo::Get, "/notas",
                                         operacoes::consulta(limite, pagina, busca));
}

Resultado<std::vector<NotaResumo>> ApiQuorvel::todas_notas() const {
  return operacoes::juntar<NotaResumo>(
      [&](std::uint32_t n) { return notas(std::nullopt, operacoes::por_pagina, n); },
      max_paginas_notas);
}

Resultado<Nota> ApiQuorvel::nota(std::uint64_t id) const {
  return so_dados(chamar<Nota>(Metodo::Get, caminho("/notas", id)));
}

Resultado<Nota> ApiQuorvel::criar_nota(std::string_view titulo, std::string_view conteudo,
                                       std::optional<std::string_view> pasta) const {
  json::Valor corpo{{"titulo", titulo}, {"conteudo", conteudo}};
  if (pasta) corpo["pasta"] = *pasta;
  return so_dados(chamar<Nota>(Metodo::Post, "/notas", {}, std::move(corpo)));
}

Resultado<Nota> ApiQuorvel::editar_nota(
    std::uint64_t id, std::optional<std::string_view> titulo, std::optional<std::string_view> pasta,
    std::optional<std::pair<std::string_view, ModoConteudo>> conteudo) const {
  json::Valor corpo = json::Valor::object();
  if (titulo) corpo["titulo"] = *titulo;
  if (pasta) corpo["pasta"] = *pasta;
  if (conteudo) {
    corpo["conteudo"] = conteudo->first;
    corpo["modo"] = conteudo->second == ModoConteudo::acrescentar ? "acrescentar" : "substituir";
  }
  return so_dados(chamar<Nota>(Metodo::Patch, caminho("/notas", id), {}, std::move(corpo)));
}

Resultado<json::Valor> ApiQuorvel::excluir_nota(std::uint64_t id) const {
  return so_dados(chamar<json::Valor>(Metodo::Delete, caminho("/notas", id)));
}

Resultado<std::vector<PastaNota>> ApiQuorvel::pastas_notas() const {
  return so_dados(chamar<std::vector<PastaNota>>(Metodo::Get, "/pastas-notas"));
}

Resultado<PastaNota> ApiQuorvel::criar_pasta_nota(std::string_view nome) const {
  return so_dados(
      chamar<PastaNota>(Metodo::Post, "/pastas-notas", {}, json::Valor{{"nome", nome}}));
}

Resultado<PastaNota> ApiQuorvel::nomear_sem_pasta_nota(std::string_view nome) const {
  return so_dados(chamar<PastaNota>(Metodo::Post, "/pastas-notas", {},
                                    json::Valor{{"nome", nome}, {"mover_sem_pasta", true}}));
}

Resultado<PastaNota> ApiQuorvel::renomear_pasta_nota(std::uint64_t id,
                                                     std::string_view nome) const {
  return so_dados(chamar<PastaNota>(Metodo::Patch, caminho("/pastas-notas", id), {},
                                    json::Valor{{"nome", nome}}));
}

Resultado<PastaNotaExcluida> ApiQuorvel::excluir_pasta_nota(std::uint64_t id,
                                                            bool confirmar) const {
  return so_dados(chamar<PastaNotaExcluida>(Metodo::Delete, caminho("/pastas-notas", id),
                                            {{"confirmar", confirmar ? "true" : "false"}}));
}

Resultado<std::pair<std::vector<ArquivoNota>, UsoArquivos>> ApiQuorvel::arquivos_notas() const {
  auto r = chamar<std::vector<ArquivoNota>>(Metodo::Get, "/arquivos-notas");
  if (!r) return std::unexpected(std::move(r.error()));
  return std::pair{std::move(r->first), UsoArquivos{r->second.usado, r->second.cota}};
}

Resultado<ArquivoNota> ApiQuorvel::enviar_arquivo_nota(
    std::string_view nome, std::string_view dados, std::optional<std::string_view> pasta) const {
  Corpo corpo(Corpo::Multipart{std::string(nome),
                               std::string(dados),
                               {{"pasta", std::string(pasta.value_or("sem-pasta"))}}});
  return so_dados(chamar_com<ArquivoNota>(Metodo::Post, "/arquivos-notas", {}, corpo));
}

Resultado<ArquivoBaixado> ApiQuorvel::baixar_arquivo_nota(std::uint64_t id) const {
  // One byte past the limit tells a body that is too large from one that fits,
  // also when the reply announces no length.
  auto r = resposta(Metodo::Get, caminho("/arquivos-notas", id), {}, Corpo::Nenhum{},
                    max_arquivo_nota + 1);
  if (!r) return std::unexpected(std::move(r.error()));
  if (auto anunciado = comprimento_anunciado(*r); anunciado && *anunciado > max_arquivo_nota)
    return std::unexpected(ErroApi::Invalido{"O arquivo passa de 10 MB."});
  auto tipo = r->corpo_excedido || r->corpo.size() > max_arquivo_nota ? std::nullopt
                                                                      : tipo_arquivo(r->corpo);
  if (!tipo)
    return std::unexpected(ErroApi::Invalido{"O servidor não devolveu um PDF nem uma imagem."});
  return ArquivoBaixado{std::move(r->corpo), *tipo};
}

Resultado<ArquivoNota> ApiQuorvel::mover_arquivo_nota(std::uint64_t id,
                                                      std::string_view pasta) const {
  return so_dados(chamar<ArquivoNota>(Metodo::Patch, caminho("/arquivos-notas", id), {},
                                      json::Valor{{"pasta", pasta}}));
}

Resultado<json::Valor> ApiQuorvel::excluir_arquivo_nota(std::uint64_t id) const {
  return so_dados(chamar<json::Valor>(Metodo::Delete, caminho("/arquivos-notas", id)));
}

}  // namespace quorvel::api
