// The page's own files in the real shell: the link to the service's site
// follows the site that the application context gives the page, the one the
// program derives from the service's API base.
#include "core/base/json.hpp"
#include "desktop/context/manifesto.hpp"
#include "shell/shell.hpp"
#include "tabela_ativos.hpp"
#include "tests/apoio/pagina_real.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

namespace quorvel::desktop {
namespace {

using teste::esperar;
using teste::js;

const auto* const ambiente = testing::AddGlobalTestEnvironment(
    new teste::AmbienteDeJanela("pagina-site-teste", "QUORVEL_PAGINA_SITE_RAIZ"));

// The native side as far as the packages view needs it: a connected account
// that may see packages, an empty tree and no packages; the addresses the
// page asks to open are noted.
class NativoFalso : public shell::Despachante {
 public:
  std::optional<std::string> aberto;

  void despachar(shell::Comando c, shell::Retorno r) override {
    if (c.nome == "abrir") aberto = c.args.value("url", "");
    if (c.nome == "pacotes") return std::move(r).responder(json::Valor::array());
    if (c.nome == "arvore")
      return std::move(r).responder(json::Valor::parse(
          R"({"pastas": [], "itens": [], "uso": 0, "limite": 104857600, "max_niveis": 3})"));
    if (c.nome != "estado_app") return std::move(r).responder(nullptr);
    std::move(r).responder(teste::estado_app_falso(true));
  }
};

TEST(PaginaSite, PacotesNoSiteDoContextoDaAplicacao) {
  auto manifesto = contexto::manifesto(&contexto::tabela_ativos());
  manifesto.shell.contexto["site"] = "http://site.exemplo:8080";
  NativoFalso nativo;
  auto criado = shell::Shell::criar(manifesto.shell, nativo);
  ASSERT_TRUE(criado.has_value()) << criado.error();
  const auto shell = std::move(*criado);
  ASSERT_TRUE(esperar([&] { return !webkit_web_view_is_loading(shell->vista()); }));
  js(shell->vista(), "localStorage.setItem('quorvel.modo', 'manual'); return null;");
  webkit_web_view_reload(shell->vista());
  ASSERT_TRUE(esperar([&] { return !webkit_web_view_is_loading(shell->vista()); }));

  // What the page reads stays as the program gave it.
  EXPECT_EQ(json::texto(js(shell->vista(), R"(
    "use strict";
    try { shell.contexto.site = "https://outro.exemplo"; } catch (e) {}
    return [Object.isFrozen(shell.contexto), shell.contexto.site];)")),
            R"([true,"http://site.exemplo:8080"])");

  js(shell->vista(), R"(
    const ate = (ok) => new Promise((fim) => { const t = setInterval(() => { if (ok()) { clearInterval(t); fim(); } }, 10); });
    await ate(() => !document.querySelector("[data-aba=pacotes]").hidden);
    document.querySelector("[data-aba=pacotes]").click();
    await ate(() => document.querySelector(".mn-link-site"));
    document.querySelector(".mn-link-site").click();
    return null;)");
  ASSERT_TRUE(esperar([&] { return nativo.aberto.has_value(); }));
  EXPECT_EQ(*nativo.aberto, "http://site.exemplo:8080/pacotes");
}

}  // namespace
}  // namespace quorvel::desktop
