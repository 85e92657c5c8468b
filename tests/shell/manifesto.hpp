// The shell's tests' own application: a hidden, undecorated 256 × 560 window
// that keeps its storage, the page policy of a real application and one extra
// permission (dragging the window).
#pragma once

#include "shell/manifesto.hpp"

#include <array>
#include <cstdint>

namespace quorvel::teste {

inline constexpr std::string_view politica_teste =
    "default-src 'self'; style-src 'self'; script-src 'self'; img-src 'self' data:";

// A plain 32 × 32 icon, opaque green.
inline const std::array<std::uint8_t, 32 * 32 * 4>& icone_teste() {
  static const auto pixels = [] {
    std::array<std::uint8_t, 32 * 32 * 4> p{};
    for (std::size_t i = 0; i < p.size(); i += 4) p[i + 1] = p[i + 3] = 255;
    return p;
  }();
  return pixels;
}

inline shell::Manifesto manifesto_teste(const shell::TabelaAtivos* ativos) {
  static constexpr std::string_view extras[] = {"window.start_dragging"};
  return {.nome_produto = "Quorvel Teste",
          .versao = "1.2.3",
          .identificador = "teste.quorvel.shell",
          .esquema = "quorvel",
          .janela = {.rotulo = "main",
                     .titulo = "Quorvel",
                     .pagina_inicial = "index.html",
                     .tamanho = {256.0, 560.0},
                     .minimo = {256.0, 560.0},
                     .maximo = {256.0, 560.0},
                     .visivel = false,
                     .decorada = false,
                     .sempre_no_topo = true,
                     .fora_da_barra_de_tarefas = true},
          .politica = std::string(politica_teste),
          .permissoes_extras = extras,
          .icone = {32, 32, icone_teste()},
          .ativos = ativos};
}

}  // namespace quorvel::teste
