/*
 * Answers the commands that the shell handles itself. comando_da_shell first checks the page's
 * permission for the name, then finds the name in a fixed table of name and handler pairs and runs
 * the handler on the Nucleo with the JSON arguments. Handlers read their arguments through campo
 * and texto, which yield null or an empty string for a key that is missing or of the wrong type. A
 * handler returns a JSON value, or null when there is nothing to return.
 */
#include "shell/interno/comandos.hpp"

#include <algorithm>
#include <utility>

namespace quorvel::shell {

using Nucleo = Shell::Nucleo;

namespace {

// Non-object arguments or a missing key give a reference to a static null. For example, [1, 2] or
// {"x": 1} looked up with "id" both give null.
const Json& campo(const Json& args, const char* chave) {
  static const Json nulo;
  const auto achado = args.is_object() ? args.find(chave) : args.end();
  return args.is_object() && achado != args.end() ? *achado : nulo;
}

std::string texto(const Json& args, const char* chave) {
  const auto& v = campo(args, chave);
  return v.is_string() ? v.get<std::string>() : std::string();
}

GtkWindow* janela(const Nucleo& n) { return GTK_WINDOW(n.janela.get()); }

Resultado emitir(Nucleo& n, const Json& args) {
  n.entregar_evento(texto(args, "event"), campo(args, "payload"));
  return nullptr;
}

using Tratador = Resultado (*)(Nucleo&, const Json&);

constexpr std::pair<std::string_view, Tratador> tabela[] = {
    // The page's listener is in place before it asks; the shell delivers every
    // event to every listener the page holds, so it keeps no list.
    {"event.listen", [](Nucleo&, const Json& args) -> Resultado { return campo(args, "id"); }},
    {"event.unlisten", [](Nucleo&, const Json&) -> Resultado { return nullptr; }},
    {"event.emit", emitir},
    {"event.emit_to",
     [](Nucleo& n, const Json& args) -> Resultado {
       // Only an event whose target is this window's label is delivered. Any other target is
       // answered with null and delivers nothing.
       if (texto(args, "target") != n.manifesto.janela.rotulo) return nullptr;
       return emitir(n, args);
     }},
    {"app.name", [](Nucleo& n, const Json&) -> Resultado { return n.manifesto.nome_produto; }},
    {"app.version", [](Nucleo& n, const Json&) -> Resultado { return n.manifesto.versao; }},
    {"app.identifier",
     [](Nucleo& n, const Json&) -> Resultado { return n.manifesto.identificador; }},
    {"window.title",
     [](Nucleo& n, const Json&) -> Resultado { return gtk_window_get_title(janela(n)); }},
    {"window.is_visible",
     [](Nucleo& n, const Json&) -> Resultado {
       return static_cast<bool>(gtk_widget_get_visible(n.janela.get()));
     }},
    {"window.is_focused",
     [](Nucleo& n, const Json&) -> Resultado {
       return static_cast<bool>(gtk_window_is_active(janela(n)));
     }},
    // Only while the press that started it is still down: a quick click must
    // not leave the window glued to the pointer.
    {"window.start_dragging",
     [](Nucleo& n, const Json&) -> Resultado {
       if (n.pressao.ativa)
         gtk_window_begin_move_drag(janela(n), static_cast<gint>(n.pressao.botao), n.pressao.x,
                                    n.pressao.y, n.pressao.tempo);
       return nullptr;
     }},
};

}  // namespace

Resultado comando_da_shell(Nucleo& n, std::string_view nome, const Json& args) {
  // The permission check comes first, so a forbidden name gets the permission text even when the
  // table does not contain it.
  if (!n.permissoes.permite(nome))
    return std::unexpected("A página não pode usar o comando " + std::string(nome) + ".");
  const auto* achado =
      std::ranges::find(tabela, nome, &std::pair<std::string_view, Tratador>::first);
  if (achado == std::end(tabela))
    return std::unexpected("A shell não oferece o comando " + std::string(nome) + ".");
  return achado->second(n, args);
}

}  // namespace quorvel::shell
