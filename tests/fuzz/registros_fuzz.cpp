// Feeds any bytes to both JSON readers (the strict one, and the one for the service's
// replies), then reads the value as a reply's handling does: the paging metadata, the
// error mapping and every service record's reader. A record that reads must write and
// read back as the same record; the readers may refuse, never crash.
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <string>
#include <string_view>

#include "core/api/cliente.hpp"
#include "core/api/registros.hpp"
#include "core/api/registros_notas.hpp"

namespace {

using namespace quorvel;

template <class T>
void ler_e_reler(const json::Valor& valor) {
  auto lido = json::ler<T>(valor);
  if (!lido) return;
  auto relido = json::ler_texto<T>(json::escrever_texto(*lido));
  if (!relido || *relido != *lido) std::abort();
}

template <class... T>
void ler_todos(const json::Valor& valor) {
  (ler_e_reler<T>(valor), ...);
}

void conferir(const std::expected<json::Valor, std::string>& valor) {
  if (!valor) return;
  if (!json::analisar(json::texto(*valor))) std::abort();
  (void)json::ler<api::Meta>(*valor);
  (void)api::erro_de(422, *valor, 0).texto();
  ler_todos<api::PastaRef, api::Favorito, std::vector<api::Favorito>, api::Pasta,
            api::PastaExcluida, api::Eu, api::DadosFavorito, std::optional<api::Ordem>,
            api::NotaResumo, std::vector<api::NotaResumo>, api::Nota, api::PastaNota,
            api::PastaNotaExcluida, api::ArquivoNota, api::UsoArquivos, api::PacoteResumo,
            api::Pacote, api::FavoritoPacote, api::CargaPacote>(*valor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
  conferir(json::analisar(texto));
  conferir(json::analisar_resposta(texto));
  return 0;
}
