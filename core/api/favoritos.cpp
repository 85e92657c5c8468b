// The account, the links and the link folders.
#include <string>

#include "core/api/cliente.hpp"
#include "core/api/operacoes.hpp"
#include "core/texto/texto.hpp"

namespace quorvel::api {
namespace {

using operacoes::caminho;
using operacoes::so_dados;

constexpr std::uint32_t paginas_da_pasta = 5;

}  // namespace

Resultado<Eu> ApiQuorvel::eu() const { return so_dados(chamar<Eu>(Metodo::Get, "/eu")); }

Resultado<std::vector<Pasta>> ApiQuorvel::pastas() const {
  return so_dados(chamar<std::vector<Pasta>>(Metodo::Get, "/pastas"));
}

Resultado<std::pair<std::vector<Favorito>, Meta>> ApiQuorvel::favoritos(
    const Filtro& filtro, std::uint32_t limite, std::uint32_t pagina) const {
  Pares consulta = operacoes::consulta(limite, pagina, filtro.busca);
  if (filtro.pasta)
    if (auto pasta = texto::aparar(*filtro.pasta); !pasta.empty())
      consulta.emplace_back("pasta", pasta);
  if (filtro.ordem) consulta.emplace_back("ordem", json::nome_de(*filtro.ordem));
  return chamar<std::vector<Favorito>>(Metodo::Get, "/favoritos", consulta);
}

Resultado<std::vector<Favorito>> ApiQuorvel::favoritos_ate(const Filtro& filtro,
                                                           std::uint32_t max_paginas) const {
  return operacoes::juntar<Favorito>(
      [&](std::uint32_t n) { return favoritos(filtro, operacoes::por_pagina, n); }, max_paginas);
}

Resultado<std::vector<Favorito>> ApiQuorvel::favoritos_da_pasta(const Filtro& filtro) const {
  return favoritos_ate(filtro, paginas_da_pasta);
}

Resultado<Favorito> ApiQuorvel::adicionar(const DadosFavorito& dados) const {
  return so_dados(chamar<Favorito>(Metodo::Post, "/favoritos", {}, json::escrever(dados)));
}

Resultado<Favorito> ApiQuorvel::editar(std::uint64_t id, const DadosFavorito& dados) const {
  return so_dados(
      chamar<Favorito>(Metodo::Patch, caminho("/favoritos", id), {}, json::escrever(dados)));
}

Resultado<Favorito> ApiQuorvel::excluir(std::uint64_t id) const {
  return so_dados(chamar<Favorito>(Metodo::Delete, caminho("/favoritos", id)));
}

Resultado<Pasta> ApiQuorvel::criar_pasta(std::string_view nome) const {
  return so_dados(chamar<Pasta>(Metodo::Post, "/pastas", {}, json::Valor{{"nome", nome}}));
}

Resultado<Pasta> ApiQuorvel::renomear_pasta(std::uint64_t id, std::string_view nome) const {
  return so_dados(
      chamar<Pasta>(Metodo::Patch, caminho("/pastas", id), {}, json::Valor{{"nome", nome}}));
}

Resultado<PastaExcluida> ApiQuorvel::excluir_pasta(std::uint64_t id, bool confirmar) const {
  return so_dados(chamar<PastaExcluida>(Metodo::Delete, caminho("/pastas", id),
                                        {{"confirmar", confirmar ? "true" : "false"}}));
}

}  // namespace quorvel::api
