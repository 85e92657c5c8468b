// The application's manifest: identity and package information, the window
// `main`, the page's security policy and grant, the updater's settings and the
// icons. Built once before the shell starts and never changed.
#pragma once

#include "core/base/json.hpp"
#include "shell/manifesto.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::contexto {

struct Pacote {
  std::string nome;  // the product name: it names the edition
  std::string versao;
  std::vector<std::string> autores;
  std::string descricao;
  std::string nome_pacote;  // also the executable's name and the window class
};

struct Manifesto {
  Pacote pacote;
  shell::Manifesto shell;  // what the shell reads: window, policy, grant, icon, assets
  json::Valor plugins;     // {"updater": {"endpoints": [...], "pubkey": "..."}}
  std::array<std::string_view, 5> icones;
};

inline constexpr std::string_view politica =
    "default-src 'self'; style-src 'self'; script-src 'self'; img-src 'self' data:";

// Base64 of our minisign public-key file (comment line and key line).
inline constexpr std::string_view chave_publica_atualizacao =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOTU3MUNCNzQyNkVCRUVBQgpSV1NyN3VzbWRNdHhsUk"
    "5sN21RbGlYT1JjYX"
    "pyaWMreGNGNEJNMHJzNGpXRHF1MmV0SWl3a2N0ZAo=";

// The edition's product name, its name in updates (the folder of its update
// path, which its images' signatures name) and its update path.
std::string_view nome_produto(bool com_ia);
std::string_view edicao(bool com_ia);
std::string_view caminho_atualizacao(bool com_ia);

// The service's site root: the API base without its "/api/v1".
std::string site_do_servico(std::string_view api_base);

// Reverse-domain name on the service's host ("example.quorvel.desktop" for
// quorvel.example); a loopback or numeric host gives "localhost.desktop".
std::string identificador_de(std::string_view api_base);

// The manifest of this build's edition, serving the given asset table. The
// page's context holds the service's site ("site").
Manifesto manifesto(const shell::TabelaAtivos* ativos);

}  // namespace quorvel::contexto
