// The StatusNotifierItem and its com.canonical.dbusmenu menu, as objects of the
// session bus connection that the program already holds: skeletons generated
// from bandeja_sni.xml, with one typed handler per method. Their calls are
// dispatched on the GUI thread's main context; they only read fixed values or
// hand the click on, so they never block it.
#include "shell/bandeja.hpp"

#include "shell/glib.hpp"

#include "bandeja_sni_dbus.h"

#include <gio/gio.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::shell {

namespace {

// Used both as the watcher's bus name and as the interface name of the RegisterStatusNotifierItem
// call and of the Properties Get call.
constexpr const char* nome_vigia = "org.kde.StatusNotifierWatcher";
constexpr const char* caminho_vigia = "/StatusNotifierWatcher";

// Builds a floating a(iiay) with one entry per image: width, height and its bytes, which
// g_variant_new_fixed_array copies, so a temporary vector is enough. An empty vector gives the
// empty array that every icon field without an image gets.
GVariant* pixmaps(const std::vector<ImagemArgb>& imagens) {
  GVariantBuilder lista;
  g_variant_builder_init(&lista, G_VARIANT_TYPE("a(iiay)"));
  for (const auto& imagem : imagens)
    g_variant_builder_add(&lista, "(ii@ay)", imagem.largura, imagem.altura,
                          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, imagem.bytes.data(),
                                                    imagem.bytes.size(), 1));
  return g_variant_builder_end(&lista);
}

// The ids of an "ai" argument.
std::span<const gint32> ids_de(GVariant* lista) {
  // The span points into the variant's own data, so it is valid only while that GVariant lives. An
  // empty array gives a size of 0 and an empty span.
  gsize quantos = 0;
  const auto* ids =
      static_cast<const gint32*>(g_variant_get_fixed_array(lista, &quantos, sizeof(gint32)));
  return {ids, quantos};
}

// The menu's one level: the root (0) holds the entries 1 to n.
constexpr gint32 raiz_menu = 0;

}  // namespace

// Reorders each 4-byte RGBA group into ARGB: the pixel {10, 20, 30, 255} becomes {255, 10, 20,
// 30}. Trailing bytes that do not fill a whole group are dropped, which is why the reserve rounds
// the size down to a multiple of 4.
ImagemArgb argb_de(const IconeRgba& icone) {
  ImagemArgb imagem{icone.largura, icone.altura, {}};
  const auto& p = icone.pixels;
  imagem.bytes.reserve(p.size() / 4 * 4);
  for (std::size_t i = 0; i + 4 <= p.size(); i += 4)
    imagem.bytes.insert(imagem.bytes.end(), {p[i + 3], p[i], p[i + 1], p[i + 2]});
  return imagem;
}

// Shared through std::shared_ptr: the pending bus calls, the name watch and the finished
// ItemNotificador each hold a strong reference, so the skeletons and the handlers' data stay alive
// for as long as any of them can still run.
struct ItemNotificador::Nucleo : std::enable_shared_from_this<Nucleo> {
  ConfigBandeja config;
  Objeto<GDBusConnection> conexao;
  Objeto<SniItem> item{sni_item_skeleton_new()};
  Objeto<SniMenu> menu{sni_menu_skeleton_new()};
  std::vector<Conexao> tratadores;  // go before the skeletons they are connected to
  // The name watch's id, 0 when there is none. The watch's user data holds a strong reference to
  // this Nucleo, which is freed only when the watch is removed.
  guint vigilancia = 0;
  // Set until the start-up has an outcome. concluir empties it, so the outcome is delivered at
  // most once, and the callbacks test it to tell whether start-up is still pending.
  std::function<void(Resultado)> pronto;

  // Unpublishes everything; no call reaches the item afterwards.
  void encerrar() {
    // Only a skeleton that is currently exported is unexported, because publicar can fail after
    // exporting the item and before exporting the menu.
    for (auto* objeto :
         {G_DBUS_INTERFACE_SKELETON(item.get()), G_DBUS_INTERFACE_SKELETON(menu.get())})
      if (g_dbus_interface_skeleton_get_connection(objeto))
        g_dbus_interface_skeleton_unexport(objeto);
    // The watch holds the last strong reference while the item starts.
    if (vigilancia) g_bus_unwatch_name(vigilancia);
    // Reset so that a second encerrar, after a failure and then the destructor, does not remove
    // the watch twice.
    vigilancia = 0;
  }

  void concluir(std::expected<void, std::string> resultado) {
    // Emptied before the call, so a later registration reply or host check finds pronto empty and
    // returns without doing anything.
    auto avisar = std::exchange(pronto, nullptr);
    if (!avisar) return;
    if (!resultado) {
      // Unpublished before the caller hears of the failure. The pending call's own reference keeps
      // this Nucleo alive through the rest of this call.
      encerrar();
      return avisar(std::unexpected(std::move(resultado.error())));
    }
    // On success the caller receives an owner of this Nucleo; its destructor later calls encerrar.
    avisar(std::make_unique<ItemNotificador>(shared_from_this()));
  }

  // The properties never change, so they are set once, before the objects are on the bus.
  void preencher() {
    auto* i = item.get();
    sni_item_set_category(i, "ApplicationStatus");
    sni_item_set_id(i, config.id.c_str());
    sni_item_set_title(i, config.titulo.c_str());
    sni_item_set_status(i, "Active");
    sni_item_set_window_id(i, 0);
    sni_item_set_icon_theme_path(i, "");
    sni_item_set_icon_name(i, "");
    // A zero width or height means no icon, and the pixmap is then an empty array.
    const bool com_icone = config.icone.largura > 0 && config.icone.altura > 0;
    sni_item_set_icon_pixmap(i, com_icone ? pixmaps({argb_de(config.icone)}) : pixmaps({}));
    sni_item_set_overlay_icon_name(i, "");
    sni_item_set_overlay_icon_pixmap(i, pixmaps({}));
    sni_item_set_attention_icon_name(i, "");
    sni_item_set_attention_icon_pixmap(i, pixmaps({}));
    sni_item_set_attention_movie_name(i, "");
    sni_item_set_tool_tip(
        i, g_variant_new("(s@a(iiay)ss)", "", pixmaps({}), config.titulo.c_str(), ""));
    sni_item_set_item_is_menu(i, FALSE);
    // The Menu property points at the path where publicar exports the menu skeleton.
    sni_item_set_menu(i, caminho_menu);

    auto* m = menu.get();
    sni_menu_set_version(m, 3);
    sni_menu_set_text_direction(m, "ltr");
    sni_menu_set_status(m, "normal");
    // An empty, null-terminated string list for the "as" property.
    const gchar* const nenhum[] = {nullptr};
    sni_menu_set_icon_theme_path(m, nenhum);
  }

  // Connects each handle-* signal to its static handler with this Nucleo as the data. The Conexao
  // objects disconnect when the Nucleo goes, so a handler never receives a dangling pointer.
  void tratar() {
    const auto por = [&](auto* objeto, const char* sinal, GCallback tratador) {
      tratadores.emplace_back(objeto, sinal, tratador, this);
    };
    por(item.get(), "handle-activate", G_CALLBACK(&Nucleo::ativar));
    por(item.get(), "handle-context-menu", G_CALLBACK(&Nucleo::menu_de_contexto));
    por(item.get(), "handle-secondary-activate", G_CALLBACK(&Nucleo::ativar_secundario));
    por(item.get(), "handle-scroll", G_CALLBACK(&Nucleo::rolar));
    por(menu.get(), "handle-get-layout", G_CALLBACK(&Nucleo::dar_layout));
    por(menu.get(), "handle-get-group-properties", G_CALLBACK(&Nucleo::dar_propriedades));
    por(menu.get(), "handle-get-property", G_CALLBACK(&Nucleo::dar_propriedade));
    por(menu.get(), "handle-event", G_CALLBACK(&Nucleo::evento));
    por(menu.get(), "handle-event-group", G_CALLBACK(&Nucleo::eventos));
    por(menu.get(), "handle-about-to-show", G_CALLBACK(&Nucleo::antes_de_mostrar));
    por(menu.get(), "handle-about-to-show-group", G_CALLBACK(&Nucleo::antes_de_mostrar_grupo));
  }

  // The properties and handlers are in place before the export, so the very first call from the
  // bus already sees them. The menu is exported only if the item's export succeeded. bruto then
  // holds the error of whichever export failed.
  std::expected<void, std::string> publicar() {
    preencher();
    tratar();
    GError* bruto = nullptr;
    if (g_dbus_interface_skeleton_export(G_DBUS_INTERFACE_SKELETON(item.get()), conexao.get(),
                                         caminho_item, &bruto))
      g_dbus_interface_skeleton_export(G_DBUS_INTERFACE_SKELETON(menu.get()), conexao.get(),
                                       caminho_menu, &bruto);
    const Erro erro(bruto);
    if (erro) return std::unexpected(erro->message);
    return {};
  }

  // Follows the watcher's name: each new owner gets the item, and the first
  // answer decides whether the item started.
  void vigiar() {
    using Dono = std::shared_ptr<Nucleo>;
    // Each new owner of the watcher's name is sent a registration, including an owner that appears
    // after start-up. The vanished callback registers only while start-up is pending, so a watcher
    // that is absent produces the registration's error text and the start-up ends with it.
    vigilancia = g_bus_watch_name_on_connection(
        conexao.get(), nome_vigia, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer dados) {
          (*static_cast<Dono*>(dados))->registrar();
        },
        [](GDBusConnection*, const gchar*, gpointer dados) {
          // Absent from the start: the registration's own error says so.
          auto& n = *static_cast<Dono*>(dados);
          if (n->pronto) n->registrar();
        },
        std::make_unique<Dono>(shared_from_this()).release(),
        [](gpointer dados) { const std::unique_ptr<Dono> dono(static_cast<Dono*>(dados)); });
  }

  // One call to the watcher; `fim` gets the reply, or the bus's text.
  using Resposta = std::expected<Variante, std::string>;
  // fim is a plain function pointer, so the callers pass lambdas with no captures. The shared_ptr
  // captured here keeps the Nucleo alive until the reply arrives. A timeout of -1 means the bus's
  // default timeout.
  void chamar_vigia(const char* interface, const char* metodo, GVariant* argumentos,
                    const GVariantType* tipo, void (*fim)(Nucleo&, Resposta)) {
    g_dbus_connection_call(
        conexao.get(), nome_vigia, caminho_vigia, interface, metodo, argumentos, tipo,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, ao_concluir,
        conclusao([n = shared_from_this(), fim](GObject* fonte, GAsyncResult* r) {
          GError* bruto = nullptr;
          // Holds the reply, or null when the call failed.
          Variante resposta(g_dbus_connection_call_finish(G_DBUS_CONNECTION(fonte), r, &bruto));
          const Erro erro(bruto);
          if (erro) return fim(*n, std::unexpected(std::string(erro->message)));
          fim(*n, std::move(resposta));
        }));
  }

  void registrar() {
    // Registers the connection's unique name. A reply type of nullptr means any reply is accepted.
    chamar_vigia(nome_vigia, "RegisterStatusNotifierItem",
                 g_variant_new("(s)", g_dbus_connection_get_unique_name(conexao.get())), nullptr,
                 [](Nucleo& n, Resposta resposta) {
                   if (!resposta)
                     return n.concluir(std::unexpected(
                         "failed to register to the StatusNotifierWatcher: " + resposta.error()));
                   // The host check runs only during start-up. A later re-registration that fails
                   // calls concluir, which returns at once because pronto is already empty.
                   if (n.pronto) n.exigir_hospedeiro();
                 });
  }

  // A watcher with no host shows nothing: that is no tray.
  void exigir_hospedeiro() {
    // Reads the watcher's IsStatusNotifierHostRegistered property. A reply whose value is not a
    // boolean counts as no host at all.
    chamar_vigia(
        "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", nome_vigia, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        [](Nucleo& n, Resposta resposta) {
          if (!resposta) return n.concluir(std::unexpected(std::move(resposta.error())));
          GVariant* bruta = nullptr;
          // The "(v)" unpacking returns a new reference, and valor takes ownership of it.
          g_variant_get(resposta->get(), "(v)", &bruta);
          const Variante valor(bruta);
          const bool ha = g_variant_is_of_type(valor.get(), G_VARIANT_TYPE_BOOLEAN) &&
                          g_variant_get_boolean(valor.get());
          if (!ha) return n.concluir(std::unexpected(std::string("no StatusNotifierHost exists")));
          n.concluir({});
        });
  }

  // --- org.kde.StatusNotifierItem

  static gboolean ativar(SniItem* item, GDBusMethodInvocation* chamada, gint, gint,
                         gpointer dados) {
    auto& n = *static_cast<Nucleo*>(dados);
    // Answered before the action runs: the action may end the program.
    sni_item_complete_activate(item, chamada);
    if (n.config.ativar) n.config.ativar();
    return G_DBUS_METHOD_INVOCATION_HANDLED;
  }

  // The menu shows through the host; the other clicks and the wheel do nothing.
  static gboolean menu_de_contexto(SniItem* item, GDBusMethodInvocation* chamada, gint, gint,
                                   gpointer) {
    sni_item_complete_context_menu(item, chamada);
    return G_DBUS_METHOD_INVOCATION_HANDLED;
  }
  static gboolean ativar_secundario(SniItem* item, GDBusMethodInvocation* chamada, gint, gint,
                                    gpointer) {
    sni_item_complete_secondary_activate(item, chamada);
    return G_DBUS_METHOD_INVOCATION_HANDLED;
  }
  static gboolean rolar(SniItem* item, GDBusMethodInvocation* chamada, gint, const gchar*,
                        gpointer) {
    sni_item_complete_scroll(item, chamada);
    return G_DBUS_METHOD_INVOCATION_HANDLED;
  }

  // --- com.canonical.dbusmenu

  bool entrada_existe(gint32 id) const {
    // Valid ids run from 0 to n. With 3 entries, the ids 0, 1, 2 and 3 pass, while -1 and 4 fail.
    // Id k names config.menu[k - 1].
    return id >= 0 && static_cast<std::size_t>(id) <= config.menu.size();
  }

  // Answers the call with an InvalidArgs error that names the id.
  static gboolean desconhecida(GDBusMethodInvocation* chamada, gint32 id) {
    g_dbus_method_invocation_return_error(chamada, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "unknown menu item %d", id);
    return G_DBUS_METHOD_INVOCATION_HANDLED;
  }

  // The properties of one entry, only those asked for (all when none are).
  GVariant* propriedades(gint32 id, const char* const* pedidas) const {
    // Returns a floating a{sv}. The values are built inside lambdas, so a property that was not
    // asked for is never created. Callers check the id with entrada_existe first, because an
    // entry's id minus 1 indexes config.menu.
    GVariantBuilder lista;
    g_variant_builder_init(&lista, G_VARIANT_TYPE("a{sv}"));
    const auto por = [&](const char* nome, auto valor) {
      if (!pedidas || !*pedidas || g_strv_contains(pedidas, nome))
        g_variant_builder_add(&lista, "{sv}", nome, valor());
    };
    if (id == raiz_menu) {
      por("children-display", [] { return g_variant_new_string("submenu"); });
    } else {
      const auto& rotulo = config.menu[id - 1].rotulo;
      por("label", [&] { return g_variant_new_string(rotulo.c_str()); });
      por("enabled", [] { return g_variant_new_boolean(TRUE); });
      por("visible", [] { return g_variant_new_boolean(TRUE); });
    }
    return g_variant_builder_end(&lista);
  }

  // Only the root has children. A depth of 0 gives the root alone. Any other depth, including -1,
  // gives the root with entries 1 to n, and the entries have no children of their own. Passing
  // &filhos to g_variant_new ends that builder.
  GVariant* layout(gint32 id, gint32 profundidade, const char* const* pedidas) const {
    GVariantBuilder filhos;
    g_variant_builder_init(&filhos, G_VARIANT_TYPE("av"));
    if (id == raiz_menu && profundidade != 0)
      for (gint32 filho = 1; entrada_existe(filho); ++filho)
        g_variant_builder_add(&filhos, "v", layout(filho, profundidade - 1, pedidas));
    return g_variant_new("(i@a{sv}av)", id, propriedades(id, pedidas), &filhos);
  }

  void escolher(gint32 id, std::string_view evento) const {
    // Only a "clicked" event on an entry counts. The callback receives that entry's own id, not
    // its position in the menu.
    if (id != raiz_menu && entrada_existe(id) && evento == "clicked" && config.ao_escolher)
      config.ao_escolher(config.menu[id - 1].id);
  }

  static gboolean dar_layout(SniMenu* menu, GDBusMethodInvocation* chamada, gint id,
                             gint profundidade, const gchar* const* pedidas, gpointer dados) {
    const auto& n = *static_cast<Nucleo*>(dados);
    if (!n.entrada_existe(id)) return desconhecida(chamada, id);
    // The revision is always 1, because the layout never changes.
    sni_menu_complete_get_layout(menu, chamada, 1u, n.layout(id, profundidade, pedidas));
    return G_DBUS_METHOD_INVOCATION_HANDLED;
  }

  static gboolean dar_propriedades(SniMenu* menu, GDBusMethodInvocation* chamada, GVariant* ids,
                                   const gchar* const* pedidas, gpointer dados) {
    const auto& n = *static_cast<Nucleo*>(dados);
    GVariantBuilder lista;
    g_variant_builder_init(&lista, G_VARIANT_TYPE("a(ia{sv})"));
    const auto adicionar = [&](gint32 id) {
      g_variant_builder_add(&lista, "(i@a{sv})", id, n.propriedades(id, pedidas));
    };
    const auto pedidos = ids_de(ids);
    // An empty id list asks for every entry, root included. Unknown ids are skipped without an
    // error, and a repeated id is listed once for each time it appears.
    if (pedidos.empty())
      for (gint32 todos = 0; n.entrada_existe(todos); ++todos) adicionar(todos);
    for (const gint32 id : pedidos)
      if (n.entrada_existe(id)) adicionar(id);
    sni_menu_complete_get_group_properties(menu, chamada, g_variant_builder_end(&lista));
    return G_DBUS_METHOD_INVOCATION_HANDLED;
  }

  static gboolean dar_propriedade(SniMenu* menu, GDBusMethodInvocation* chamada, gint id,
                                  const gchar* nome, gpointer dados) {
    const auto& n = *static_cast<Nucleo*>(dados);
    if (!n.entrada_existe(id)) return desconhecida(chamada, id);
    const char* const pedidas[] = {nome, nullptr};
    // propriedades returns a floating reference. The sink lets todas own it and free it.
    const Variante todas(g_variant_ref_sink(n.propriedades(id, pedidas)));
    const Variante valor(g_variant_lookup_value(todas.get(), nome, nullptr));
    // A name the entry lacks gets an error, for example "label" asked of the root.
    if (!valor)
      g_dbus_method_invocation_return_error(chamada, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "no property %s", nome);
    else
      sni_menu_complete_get_property(menu, chamada, g_variant_new_variant(valor.get()));
    return G_DBUS_METHOD_INVOCATION_HANDLED;
  }

  static gboolean evento(SniMenu* menu, GDBusMethodInvocation* chamada, gint id,
                         const gchar* nome_evento, GVariant*, guint, gpointer dados) {
    const auto& n = *static_cast<Nucleo*>(dados);
    if (!n.entrada_existe(id)) return desconhecida(chamada, id);
    // The answer frees the arguments, and the click may end the program.
    const std::string copia(nome_evento);
    sni_menu_complete_event(menu, chamada);
    n.escolher(id, copia);
    return G_DBUS_METHOD_INVOCATION_HANDLED;
  }

  static gboolean eventos(SniMenu* menu, GDBusMethodInvocation* chamada, GVariant* lista,
                          gpointer dados) {
    const auto& n = *static_cast<Nucleo*>(dados);
    GVariantBuilder erros;
    g_variant_builder_init(&erros, G_VARIANT_TYPE("ai"));
    std::vector<std::pair<gint32, std::string>> validos;
    GVariantIter cada;
    g_variant_iter_init(&cada, lista);
    gint32 id = 0;
    const gchar* nome_evento = nullptr;
    // nome_evento points into the request's data, so it is copied into validos, which outlives the
    // answer.
    while (g_variant_iter_next(&cada, "(i&svu)", &id, &nome_evento, nullptr, nullptr)) {
      if (n.entrada_existe(id))
        validos.emplace_back(id, nome_evento);
      else
        g_variant_builder_add(&erros, "i", id);
    }
    // Unknown ids go back in the error array. The valid events run only after the answer has been
    // sent.
    sni_menu_complete_event_group(menu, chamada, g_variant_builder_end(&erros));
    for (const auto& [valido, nome] : validos) n.escolher(valido, nome);
    return G_DBUS_METHOD_INVOCATION_HANDLED;
  }

  static gboolean antes_de_mostrar(SniMenu* menu, GDBusMethodInvocation* chamada, gint id,
                                   gpointer dados) {
    const auto& n = *static_cast<Nucleo*>(dados);
    if (!n.entrada_existe(id)) return desconhecida(chamada, id);
    // FALSE tells the caller that no update is needed.
    sni_menu_complete_about_to_show(menu, chamada, FALSE);
    return G_DBUS_METHOD_INVOCATION_HANDLED;
  }

  // The menu never changes: nothing needs an update.
  static gboolean antes_de_mostrar_grupo(SniMenu* menu, GDBusMethodInvocation* chamada,
                                         GVariant* ids, gpointer dados) {
    const auto& n = *static_cast<Nucleo*>(dados);
    GVariantBuilder erros;
    g_variant_builder_init(&erros, G_VARIANT_TYPE("ai"));
    for (const gint32 id : ids_de(ids))
      if (!n.entrada_existe(id)) g_variant_builder_add(&erros, "i", id);
    // The list of ids to update is always empty. Only the unknown ids come back, as errors.
    sni_menu_complete_about_to_show_group(menu, chamada,
                                          g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                          g_variant_builder_end(&erros));
    return G_DBUS_METHOD_INVOCATION_HANDLED;
  }
};

// Connects to the session bus asynchronously, then publishes the objects and starts watching.
// Until vigiar installs the watch, only this lambda's capture keeps the Nucleo alive. Every
// failure along the way reaches pronto through concluir.
void ItemNotificador::criar(ConfigBandeja config, std::function<void(Resultado)> pronto) {
  auto n = std::make_shared<Nucleo>();
  n->config = std::move(config);
  n->pronto = std::move(pronto);
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, ao_concluir, conclusao([n](GObject*, GAsyncResult* r) {
              GError* bruto = nullptr;
              n->conexao.reset(g_bus_get_finish(r, &bruto));
              const Erro erro(bruto);
              if (erro) return n->concluir(std::unexpected(std::string(erro->message)));
              if (auto publicado = n->publicar(); !publicado)
                return n->concluir(std::unexpected(std::move(publicado.error())));
              n->vigiar();
            }));
}

// Unpublishes the objects and removes the watch's reference. A bus call still in flight keeps the
// Nucleo alive until its reply, which then finds pronto empty.
ItemNotificador::~ItemNotificador() { nucleo_->encerrar(); }

}  // namespace quorvel::shell
