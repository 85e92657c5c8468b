// The seed data of the service stand-in, looked up by name. The seed's ids are
// the same in every fresh stand-in, so a test may look them up in one and use
// them in another.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/favoritos.hpp"
#include "core/api/notas.hpp"
#include "core/assistente/assistente.hpp"
#include "tests/core/assistente/apoio.hpp"

namespace quorvel::assistente::teste_semente {

using apoio::valor;

template <class Lista, class Campo>
auto achar(const Lista& lista, Campo campo, std::string_view nome) {
  auto it = std::ranges::find(lista, nome, campo);
  if (it == lista.end()) throw std::runtime_error("sem " + std::string(nome) + " na semente");
  return *it;
}

struct Semente {
  explicit Semente(const Assistente& a)
      : api(a.api),
        pastas(a.pastas),
        notas(valor(api::todas_notas(api))),
        pastas_notas(valor(api::pastas_notas(api))),
        arquivos(valor(api::arquivos_notas(api)).first) {}

  api::Pasta pasta(std::string_view nome) const { return achar(pastas, &api::Pasta::nome, nome); }
  api::NotaResumo nota(std::string_view titulo) const {
    return achar(notas, &api::NotaResumo::titulo, titulo);
  }
  api::Nota nota_inteira(std::string_view titulo) const {
    return valor(api::nota(api, nota(titulo).id));
  }
  api::PastaNota pasta_nota(std::string_view nome) const {
    return achar(pastas_notas, &api::PastaNota::nome, nome);
  }
  api::ArquivoNota arquivo(std::string_view nome) const {
    return achar(arquivos, &api::ArquivoNota::nome, nome);
  }
  std::vector<api::Favorito> links_em(std::string_view nome) const {
    return valor(api::favoritos_da_pasta(api, {.pasta = std::to_string(pasta(nome).id)}));
  }

  api::ApiQuorvel api;
  std::vector<api::Pasta> pastas;
  std::vector<api::NotaResumo> notas;
  std::vector<api::PastaNota> pastas_notas;
  std::vector<api::ArquivoNota> arquivos;
};

}  // namespace quorvel::assistente::teste_semente
