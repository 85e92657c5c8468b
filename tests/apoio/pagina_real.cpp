#include "tests/apoio/pagina_real.hpp"

#include "shell/glib.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvel::teste {

using namespace std::chrono_literals;
using shell::Erro;
using shell::Objeto;
using shell::Texto;

bool esperar(const std::function<bool()>& pronto, std::chrono::milliseconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  // A tick that keeps the loop turning while nothing else happens.
  shell::Fonte tique(g_timeout_source_new(5));
  g_source_set_callback(
      tique.get(), [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  g_source_attach(tique.get(), nullptr);
  bool ok = pronto();
  while (!ok && std::chrono::steady_clock::now() < fim) {
    g_main_context_iteration(nullptr, TRUE);
    ok = pronto();
  }
  return ok;
}

void girar(std::chrono::milliseconds tempo) {
  esperar([] { return false; }, tempo);
}

// Runs an async function body in the page's own world and gives its result as JSON.
shell::Json js(WebKitWebView* vista, const std::string& corpo) {
  struct Estado {
    bool pronto = false;
    std::string resultado, erro;
  } estado;
  const std::string funcao =
      "return JSON.stringify(await (async () => {" + corpo + "})()) ?? 'null';";
  webkit_web_view_call_async_javascript_function(
      vista, funcao.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* fonte, GAsyncResult* r, gpointer d) {
        auto& e = *static_cast<Estado*>(d);
        GError* bruto = nullptr;
        Objeto<JSCValue> valor(webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(fonte), r, &bruto));
        Erro erro(bruto);
        if (erro)
          e.erro = erro->message;
        else
          e.resultado = Texto(jsc_value_to_string(valor.get())).get();
        e.pronto = true;
      },
      &estado);
  EXPECT_TRUE(esperar([&] { return estado.pronto; }, 60s)) << corpo;
  EXPECT_EQ(estado.erro, "") << corpo;
  return shell::Json::parse(estado.resultado.empty() ? "null" : estado.resultado);
}

}  // namespace quorvel::teste
