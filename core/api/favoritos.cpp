// The account, the links and the link folders.
#include <string>

#include "core/api/favoritos.hpp"
#include "core/api/operacoes.hpp"
#include "core/texto/texto.hpp"

namespace quorvel::api {
namespace {

using operacoes::caminho;
using operacoes::so_dados;

// The page cap favoritos_da_pasta passes on: with pages of 100, a folder listing stops at 500
// links even when the reply counts more pages.
constexpr std::uint32_t paginas_da_pasta = 5;

}  // namespace

Resultado<Eu> eu(const ApiQuorvel& api) { return so_dados(api.chamar<Eu>(Metodo::Get, "/eu")); }

Resultado<std::vector<Pasta>> pastas(const ApiQuorvel& api) {
  return so_dados(api.chamar<std::vector<Pasta>>(Metodo::Get, "/pastas"));
}

Resultado<std::pair<std::vector<Favorito>, Meta>> favoritos(const ApiQuorvel& api,
                                                            const Filtro& filtro,
                                                            std::uint32_t limite,
                                                            std::uint32_t pagina) {
  // consulta clamps the paging and adds the trimmed search; e.g. limite 0 and pagina 0 become
  // "limite=1" and "pagina=1", and a search of only spaces is left out.
  Pares consulta = operacoes::consulta(limite, pagina, filtro.busca);
  // A folder of only white space adds no "pasta" member, so the listing is not narrowed; otherwise
  // the trimmed text goes as given, an id or "sem-pasta".
  if (filtro.pasta)
    if (auto pasta = texto::aparar(*filtro.pasta); !pasta.empty())
      consulta.emplace_back("pasta", pasta);
  if (filtro.ordem) consulta.emplace_back("ordem", json::nome_de(*filtro.ordem));
  // Unlike the other calls here, the Meta is kept, because favoritos_ate reads the page count from
  // it through juntar.
  return api.chamar<std::vector<Favorito>>(Metodo::Get, "/favoritos", consulta);
}

Resultado<std::vector<Favorito>> favoritos_ate(const ApiQuorvel& api, const Filtro& filtro,
                                               std::uint32_t max_paginas) {
  // Each page asks for por_pagina (100) items; juntar stops at the smaller of page 1's page count
  // and max_paginas, and the first failing page becomes the result.
  return operacoes::juntar<Favorito>(
      [&](std::uint32_t n) { return favoritos(api, filtro, operacoes::por_pagina, n); },
      max_paginas);
}

Resultado<std::vector<Favorito>> favoritos_da_pasta(const ApiQuorvel& api, const Filtro& filtro) {
  return favoritos_ate(api, filtro, paginas_da_pasta);
}

Resultado<Favorito> adicionar(const ApiQuorvel& api, const DadosFavorito& dados) {
  // Empty query; the body is the record's JSON, in which only the fields set in dados appear.
  return so_dados(api.chamar<Favorito>(Metodo::Post, "/favoritos", {}, json::escrever(dados)));
}

Resultado<Favorito> editar(const ApiQuorvel& api, std::uint64_t id, const DadosFavorito& dados) {
  // PATCH on "/favoritos/<id>"; as with adicionar, the body holds only the fields set in dados.
  return so_dados(
      api.chamar<Favorito>(Metodo::Patch, caminho("/favoritos", id), {}, json::escrever(dados)));
}

Resultado<Favorito> excluir(const ApiQuorvel& api, std::uint64_t id) {
  return so_dados(api.chamar<Favorito>(Metodo::Delete, caminho("/favoritos", id)));
}

Resultado<Pasta> criar_pasta(const ApiQuorvel& api, std::string_view nome) {
  return so_dados(api.chamar<Pasta>(Metodo::Post, "/pastas", {}, json::Valor{{"nome", nome}}));
}

Resultado<Pasta> renomear_pasta(const ApiQuorvel& api, std::uint64_t id, std::string_view nome) {
  return so_dados(
      api.chamar<Pasta>(Metodo::Patch, caminho("/pastas", id), {}, json::Valor{{"nome", nome}}));
}

Resultado<PastaExcluida> excluir_pasta(const ApiQuorvel& api, std::uint64_t id, bool confirmar) {
  // The choice travels in the query as the text "true" or "false", not in a body.
  return so_dados(api.chamar<PastaExcluida>(Metodo::Delete, caminho("/pastas", id),
                                            {{"confirmar", confirmar ? "true" : "false"}}));
}

}  // namespace quorvel::api
