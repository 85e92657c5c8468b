/*
 * Builds the program's manifest from the build configuration. The AI flag picks the product name,
 * edition and update path. The base API address supplies the app identifier, the update address
 * and the page's "site" value. The updater plugin entry is copied from the shell's updater fields
 * once the manifest exists.
 */
#include "desktop/context/manifesto.hpp"

#include "desktop/context/icone.hpp"
#include "quorvel/configuracao.hpp"
#include "shell/glib.hpp"

#include <glib.h>

#include <algorithm>
#include <ranges>

namespace quorvel::contexto {

namespace {

// Beyond the shell's default sets, the page may start dragging the window.
constexpr std::string_view permissoes_extras[] = {"window.start_dragging"};

struct Host {
  std::string esquema, host;
};

Host host_de(std::string_view api_base) {
  const std::string texto(api_base);
  const shell::Unico<GUri, g_uri_unref> uri(g_uri_parse(texto.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!uri || !g_uri_get_host(uri.get())) return {"https", "localhost"};
  return {g_uri_get_scheme(uri.get()), g_uri_get_host(uri.get())};
}

}  // namespace

// The AI flag alone chooses between the two products' names, and the same flag chooses the edition
// and update path below.
std::string_view nome_produto(bool com_ia) { return com_ia ? "Quorvel Desktop" : "Quorvel Rivu"; }

std::string_view edicao(bool com_ia) { return com_ia ? "quorvel-desktop" : "quorvel-zeri"; }

std::string_view caminho_atualizacao(bool com_ia) {
  return com_ia ? "/downloads/quorvel-desktop/atualizacao.json"
                : "/downloads/quorvel-zeri/atualizacao.json";
}

std::string site_do_servico(std::string_view api_base) {
  if (api_base.ends_with("/api/v1")) api_base.remove_suffix(std::string_view("/api/v1").size());
  return std::string(api_base);
}

// Reverses the host's dot-separated labels into a reverse-domain name, so "app.example.com" gives
// "com.example.app.desktop". Any IP address, and localhost, gives "localhost.desktop" instead.
std::string identificador_de(std::string_view api_base) {
  const auto host = host_de(api_base).host;
  if (g_hostname_is_ip_address(host.c_str()) || host == "localhost") return "localhost.desktop";
  std::vector<std::string> rotulos;
  for (auto parte : host | std::views::split('.')) rotulos.emplace_back(parte.begin(), parte.end());
  std::ranges::reverse(rotulos);
  std::string id;
  for (const auto& r : rotulos) id += r + ".";
  return id + "desktop";
}

// The window's size, minimum and maximum are equal, so its size stays fixed even though it is
// marked resizable. It starts hidden. The update address is the service host's scheme and host
// followed by the edition's path.
Manifesto manifesto(const shell::TabelaAtivos* ativos) {
  const bool com_ia = configuracao::com_ia;
  const auto servico = host_de(configuracao::api_base);
  const std::string versao(configuracao::versao);
  Manifesto m{
      .pacote = {.nome = std::string(nome_produto(com_ia)),
                 .versao = versao,
                 .autores = {},
                 .descricao =
                     "Quorvel Desktop: seus favoritos do Quorvel ao lado do relógio, com IA local",
                 .nome_pacote = "quorvel-desktop"},
      .shell = {.nome_produto = std::string(nome_produto(com_ia)),
                .versao = versao,
                .identificador = identificador_de(configuracao::api_base),
                .esquema = "quorvel",
                .janela = {.rotulo = "main",
                           .titulo = "Quorvel",
                           .pagina_inicial = "index.html",
                           .tamanho = {256.0, 560.0},
                           .minimo = {256.0, 560.0},
                           .maximo = {256.0, 560.0},
                           .redimensionavel = true,
                           .fechavel = true,
                           .visivel = false,
                           .decorada = false,
                           .sempre_no_topo = true,
                           .fora_da_barra_de_tarefas = true,
                           .focada = true,
                           .focavel = true,
                           .armazenamento_persistente = true},
                .politica = std::string(politica),
                .permissoes_extras = permissoes_extras,
                .atualizador = {.enderecos = {servico.esquema + "://" + servico.host +
                                              std::string(caminho_atualizacao(com_ia))},
                                .chave_publica = std::string(chave_publica_atualizacao)},
                .icone = {lado_icone, lado_icone, icone_padrao()},
                .ativos = ativos,
                .contexto = {{"site", site_do_servico(configuracao::api_base)}}},
      .plugins = json::Valor::object(),
      .icones = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.png",
                 "icons/icon.ico"},
  };
  // Filled after the aggregate is built because it reads m's own updater fields, which do not
  // exist until then.
  m.plugins["updater"] = {{"endpoints", m.shell.atualizador.enderecos},
                          {"pubkey", m.shell.atualizador.chave_publica}};
  return m;
}

}  // namespace quorvel::contexto
