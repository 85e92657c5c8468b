/*
 * Produces the page's global scripts: the core source with the configuration JSON put in place of
 * its marker, then one copy of the shared facility source for each table entry, in table order,
 * with that entry's command prefix led by the shell's prefix and the whole entry spliced in as
 * JSON.
 */
#include "shell/scripts.hpp"

#include "shell/comando.hpp"

namespace quorvel::shell {

namespace {

// Only the first occurrence of the marker is replaced; a source without the marker comes back
// unchanged.
std::string substituir(std::string_view fonte, std::string_view marca, std::string_view valor) {
  std::string texto(fonte);
  if (const auto p = texto.find(marca); p != std::string::npos)
    texto.replace(p, marca.size(), valor);
  return texto;
}

// Each facility: the page's property, the commands' prefix and its methods
// (method name -> command and parameter names).
const Json& facilidades() {
  static const Json tabela = Json::parse(R"([
    {"propriedade": "clipboard", "prefixo": "clipboard.",
     "metodos": {"writeText": ["write_text", ["text"]], "readText": ["read_text", []]}},
    {"propriedade": "globalShortcut", "prefixo": "global_shortcut.",
     "metodos": {"register": ["register", ["shortcut"]], "unregister": ["unregister", ["shortcut"]],
                 "isRegistered": ["is_registered", ["shortcut"]]}},
    {"propriedade": "opener", "prefixo": "opener.",
     "metodos": {"openUrl": ["open_url", ["url"]], "openPath": ["open_path", ["path"]]}},
    {"propriedade": "updater", "prefixo": "updater.",
     "metodos": {"check": ["check", []], "downloadAndInstall": ["download_and_install", []]}}
  ])");
  return tabela;
}

}  // namespace

std::vector<std::string> scripts_globais(std::string_view config_nucleo,
                                         std::string_view prefixo_shell) {
  std::vector<std::string> scripts = {substituir(fonte_nucleo, "__SHELL_CONFIG__", config_nucleo)};
  for (auto f : facilidades()) {
    // f is a copy, so the static table keeps its bare prefix and repeated calls never stack
    // prefixes: with prefixo_shell "shell:", "clipboard." becomes "shell:clipboard.".
    f["prefixo"] = std::string(prefixo_shell) + f["prefixo"].get<std::string>();
    scripts.push_back(substituir(fonte_facilidade, "__SHELL_FACILIDADE__", f.dump()));
  }
  return scripts;
}

}  // namespace quorvel::shell
