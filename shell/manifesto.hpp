// What the shell needs to know about an application: identity, its one
// window, the page's policy and grant, the updater's settings and the icon.
// The application builds one value before the shell starts; it never changes.
#pragma once

#include "shell/ativos.hpp"
#include "shell/comando.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::shell {

struct Tamanho {
  double largura = 0;
  double altura = 0;
};

struct ConfigJanela {
  std::string rotulo;
  std::string titulo;
  std::string pagina_inicial;  // an asset path, e.g. "index.html"
  Tamanho tamanho;
  Tamanho minimo;
  Tamanho maximo;
  bool redimensionavel = true;
  bool fechavel = true;
  bool visivel = true;
  bool decorada = true;
  bool sempre_no_topo = false;
  bool fora_da_barra_de_tarefas = false;
  bool focada = true;
  bool focavel = true;
  // The web view keeps its storage (local storage included) between runs.
  bool armazenamento_persistente = true;
};

struct ConfigAtualizador {
  std::vector<std::string> enderecos;
  std::string chave_publica;  // Base64 of a minisign public-key file
};

// A 32 × 32 (or any size) image, RGBA, 4 bytes a pixel, rows from the top.
struct IconeRgba {
  int largura = 0;
  int altura = 0;
  std::span<const std::uint8_t> pixels;
};

struct Manifesto {
  std::string nome_produto;
  std::string versao;
  std::string identificador;  // reverse-domain; also names the data directory
  std::string esquema;        // the custom URI scheme of the application's origin
  ConfigJanela janela;
  std::string politica;  // the content security policy of every HTML document
  std::span<const std::string_view> permissoes_extras;
  ConfigAtualizador atualizador;
  IconeRgba icone;
  const TabelaAtivos* ativos = nullptr;
  // The largest body a command with a raw body carries to the program; the
  // shell reads a little past it so the program can refuse an oversized one.
  std::size_t corpo_maximo = 10 * 1024 * 1024;
  // The application's fixed values for its page, one JSON object that the
  // page reads, frozen, as `shell.contexto`.
  Json contexto = Json::object();
};

}  // namespace quorvel::shell
