// The StatusNotifierItem and its com.canonical.dbusmenu menu, as objects of the
// session bus connection that the program already holds. Their calls are
// dispatched on the GUI thread's main context; they only read fixed values or
// hand the click on, so they never block it.
#include "shell/bandeja.hpp"

#include "shell/glib.hpp"

#include <gio/gio.h>

#include <string_view>
#include <utility>

namespace quorvel::shell {

namespace {

constexpr const char* nome_vigia = "org.kde.StatusNotifierWatcher";
constexpr const char* caminho_vigia = "/StatusNotifierWatcher";
constexpr const char* interface_item = "org.kde.StatusNotifierItem";
constexpr const char* interface_menu = "com.canonical.dbusmenu";

constexpr const char* xml_interfaces = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)xml";

// Parsed once; the interfaces it describes live as long as the process.
GDBusNodeInfo* interfaces() {
  static GDBusNodeInfo* const info = g_dbus_node_info_new_for_xml(xml_interfaces, nullptr);
  return info;
}

// A GIO completion callback that carries a C++ callable, freed after its one call.
using Concluir = std::function<void(GObject*, GAsyncResult*)>;

void ao_concluir(GObject* fonte, GAsyncResult* resultado, gpointer dados) {
  std::unique_ptr<Concluir> concluir(static_cast<Concluir*>(dados));
  (*concluir)(fonte, resultado);
}

gpointer dados_de(Concluir concluir) {
  return std::make_unique<Concluir>(std::move(concluir)).release();
}

GVariant* pixmaps(const std::vector<ImagemArgb>& imagens) {
  GVariantBuilder lista;
  g_variant_builder_init(&lista, G_VARIANT_TYPE("a(iiay)"));
  for (const auto& imagem : imagens)
    g_variant_builder_add(&lista, "(ii@ay)", imagem.largura, imagem.altura,
                          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, imagem.bytes.data(),
                                                    imagem.bytes.size(), 1));
  return g_variant_builder_end(&lista);
}

// The menu's one level: the root (0) holds the entries 1 to n.
constexpr gint32 raiz_menu = 0;

}  // namespace

ImagemArgb argb_de(const IconeRgba& icone) {
  ImagemArgb imagem{icone.largura, icone.altura, {}};
  const auto& p = icone.pixels;
  imagem.bytes.reserve(p.size() / 4 * 4);
  for (std::size_t i = 0; i + 4 <= p.size(); i += 4)
    imagem.bytes.insert(imagem.bytes.end(), {p[i + 3], p[i], p[i + 1], p[i + 2]});
  return imagem;
}

struct ItemNotificador::Nucleo : std::enable_shared_from_this<Nucleo> {
  ConfigBandeja config;
  Objeto<GDBusConnection> conexao;
  guint registro_item = 0;
  guint registro_menu = 0;
  guint vigilancia = 0;
  std::function<void(Resultado)> pronto;

  // Unpublishes everything; no call reaches the item afterwards.
  void encerrar() {
    if (registro_item) g_dbus_connection_unregister_object(conexao.get(), registro_item);
    if (registro_menu) g_dbus_connection_unregister_object(conexao.get(), registro_menu);
    // The watch holds the last strong reference while the item starts.
    if (vigilancia) g_bus_unwatch_name(vigilancia);
    registro_item = registro_menu = vigilancia = 0;
  }

  void concluir(std::expected<void, std::string> resultado) {
    auto avisar = std::exchange(pronto, nullptr);
    if (!avisar) return;
    if (!resultado) {
      encerrar();
      return avisar(std::unexpected(std::move(resultado.error())));
    }
    avisar(std::make_unique<ItemNotificador>(shared_from_this()));
  }

  std::expected<void, std::string> publicar() {
    static const GDBusInterfaceVTable tabela_item{
        &Nucleo::chamada_item, &Nucleo::propriedade_item, nullptr, {}};
    static const GDBusInterfaceVTable tabela_menu{
        &Nucleo::chamada_menu, &Nucleo::propriedade_menu, nullptr, {}};
    GError* bruto = nullptr;
    registro_item = g_dbus_connection_register_object(
        conexao.get(), caminho_item,
        g_dbus_node_info_lookup_interface(interfaces(), interface_item), &tabela_item, this,
        nullptr, &bruto);
    if (registro_item)
      registro_menu = g_dbus_connection_register_object(
          conexao.get(), caminho_menu,
          g_dbus_node_info_lookup_interface(interfaces(), interface_menu), &tabela_menu, this,
          nullptr, &bruto);
    if (bruto) {
      Erro erro(bruto);
      return std::unexpected(erro->message);
    }
    return {};
  }

  // Follows the watcher's name: each new owner gets the item, and the first
  // answer decides whether the item started.
  void vigiar() {
    vigilancia = g_bus_watch_name_on_connection(
        conexao.get(), nome_vigia, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer dados) {
          (*static_cast<std::shared_ptr<Nucleo>*>(dados))->registrar();
        },
        [](GDBusConnection*, const gchar*, gpointer dados) {
          // Absent from the start: the registration's own error says so.
          auto& n = *static_cast<std::shared_ptr<Nucleo>*>(dados);
          if (n->pronto) n->registrar();
        },
        std::make_unique<std::shared_ptr<Nucleo>>(shared_from_this()).release(),
        [](gpointer dados) { delete static_cast<std::shared_ptr<Nucleo>*>(dados); });
  }

  void registrar() {
    g_dbus_connection_call(
        conexao.get(), nome_vigia, caminho_vigia, nome_vigia, "RegisterStatusNotifierItem",
        g_variant_new("(s)", g_dbus_connection_get_unique_name(conexao.get())), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, ao_concluir,
        dados_de([n = shared_from_this()](GObject* fonte, GAsyncResult* r) {
          GError* bruto = nullptr;
          GVariant* resposta = g_dbus_connection_call_finish(G_DBUS_CONNECTION(fonte), r, &bruto);
          if (resposta) g_variant_unref(resposta);
          if (bruto) {
            Erro erro(bruto);
            return n->concluir(std::unexpected(
                std::string("failed to register to the StatusNotifierWatcher: ") + erro->message));
          }
          if (n->pronto) n->exigir_hospedeiro();
        }));
  }

  // A watcher with no host shows nothing: that is no tray.
  void exigir_hospedeiro() {
    g_dbus_connection_call(
        conexao.get(), nome_vigia, caminho_vigia, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", nome_vigia, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, ao_concluir,
        dados_de([n = shared_from_this()](GObject* fonte, GAsyncResult* r) {
          GError* bruto = nullptr;
          GVariant* resposta = g_dbus_connection_call_finish(G_DBUS_CONNECTION(fonte), r, &bruto);
          if (bruto) {
            Erro erro(bruto);
            return n->concluir(std::unexpected(std::string(erro->message)));
          }
          GVariant* valor = nullptr;
          g_variant_get(resposta, "(v)", &valor);
          const bool ha =
              g_variant_is_of_type(valor, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(valor);
          g_variant_unref(valor);
          g_variant_unref(resposta);
          if (!ha) return n->concluir(std::unexpected(std::string("no StatusNotifierHost exists")));
          n->concluir({});
        }));
  }

  // --- org.kde.StatusNotifierItem

  GVariant* propriedade_item(std::string_view nome) const {
    if (nome == "Id") return g_variant_new_string(config.id.c_str());
    if (nome == "Title") return g_variant_new_string(config.titulo.c_str());
    if (nome == "Category") return g_variant_new_string("ApplicationStatus");
    if (nome == "Status") return g_variant_new_string("Active");
    if (nome == "WindowId") return g_variant_new_int32(0);
    if (nome == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (nome == "Menu") return g_variant_new_object_path(caminho_menu);
    if (nome == "IconPixmap") {
      if (config.icone.largura <= 0 || config.icone.altura <= 0) return pixmaps({});
      return pixmaps({argb_de(config.icone)});
    }
    if (nome == "OverlayIconPixmap" || nome == "AttentionIconPixmap") return pixmaps({});
    if (nome == "ToolTip")
      return g_variant_new("(s@a(iiay)ss)", "", pixmaps({}), config.titulo.c_str(), "");
    // The icon, overlay and attention names and the theme path.
    return g_variant_new_string("");
  }

  static GVariant* propriedade_item(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* nome, GError**, gpointer dados) {
    return static_cast<Nucleo*>(dados)->propriedade_item(nome);
  }

  static void chamada_item(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* metodo, GVariant*, GDBusMethodInvocation* chamada,
                           gpointer dados) {
    auto& n = *static_cast<Nucleo*>(dados);
    // Answered before the action runs: the action may end the program.
    g_dbus_method_invocation_return_value(chamada, nullptr);
    if (std::string_view(metodo) == "Activate" && n.config.ativar) n.config.ativar();
  }

  // --- com.canonical.dbusmenu

  bool entrada_existe(gint32 id) const {
    return id >= 0 && static_cast<std::size_t>(id) <= config.menu.size();
  }

  // The properties of one entry, only those asked for (all when none are).
  GVariant* propriedades(gint32 id, const char* const* pedidas) const {
    GVariantBuilder lista;
    g_variant_builder_init(&lista, G_VARIANT_TYPE("a{sv}"));
    const auto quer = [&](const char* nome) {
      return !pedidas || !*pedidas || g_strv_contains(pedidas, nome);
    };
    const auto por = [&](const char* nome, GVariant* valor) {
      if (quer(nome))
        g_variant_builder_add(&lista, "{sv}", nome, valor);
      else
        g_variant_unref(g_variant_ref_sink(valor));
    };
    if (id == raiz_menu) {
      por("children-display", g_variant_new_string("submenu"));
    } else {
      por("label", g_variant_new_string(config.menu[id - 1].rotulo.c_str()));
      por("enabled", g_variant_new_boolean(TRUE));
      por("visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&lista);
  }

  GVariant* layout(gint32 id, gint32 profundidade, const char* const* pedidas) const {
    GVariantBuilder filhos;
    g_variant_builder_init(&filhos, G_VARIANT_TYPE("av"));
    if (id == raiz_menu && profundidade != 0)
      for (gint32 filho = 1; entrada_existe(filho); ++filho)
        g_variant_builder_add(&filhos, "v", layout(filho, profundidade - 1, pedidas));
    return g_variant_new("(i@a{sv}av)", id, propriedades(id, pedidas), &filhos);
  }

  void escolher(gint32 id, std::string_view evento) const {
    if (id != raiz_menu && entrada_existe(id) && evento == "clicked" && config.ao_escolher)
      config.ao_escolher(config.menu[id - 1].id);
  }

  static GVariant* propriedade_menu(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* nome, GError**, gpointer) {
    const std::string_view n(nome);
    if (n == "Version") return g_variant_new_uint32(3);
    if (n == "TextDirection") return g_variant_new_string("ltr");
    if (n == "Status") return g_variant_new_string("normal");
    return g_variant_new_strv(nullptr, 0);  // IconThemePath
  }

  static void chamada_menu(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* metodo_c, GVariant* args, GDBusMethodInvocation* chamada,
                           gpointer dados) {
    const auto& n = *static_cast<Nucleo*>(dados);
    const std::string_view metodo(metodo_c);
    const auto desconhecida = [&](gint32 id) {
      g_dbus_method_invocation_return_error(chamada, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "unknown menu item %d", id);
    };
    if (metodo == "GetLayout") {
      gint32 id = 0, profundidade = 0;
      const gchar** pedidas = nullptr;
      g_variant_get(args, "(ii^a&s)", &id, &profundidade, &pedidas);
      Texto liberar(reinterpret_cast<char*>(pedidas));
      if (!n.entrada_existe(id)) return desconhecida(id);
      g_dbus_method_invocation_return_value(
          chamada, g_variant_new("(u@(ia{sv}av))", 1u, n.layout(id, profundidade, pedidas)));
    } else if (metodo == "GetGroupProperties") {
      GVariantIter* ids = nullptr;
      const gchar** pedidas = nullptr;
      g_variant_get(args, "(ai^a&s)", &ids, &pedidas);
      Texto liberar(reinterpret_cast<char*>(pedidas));
      GVariantBuilder lista;
      g_variant_builder_init(&lista, G_VARIANT_TYPE("a(ia{sv})"));
      const auto adicionar = [&](gint32 id) {
        g_variant_builder_add(&lista, "(i@a{sv})", id, n.propriedades(id, pedidas));
      };
      gint32 id = 0;
      if (g_variant_iter_n_children(ids) == 0)
        for (gint32 todos = 0; n.entrada_existe(todos); ++todos) adicionar(todos);
      while (g_variant_iter_next(ids, "i", &id))
        if (n.entrada_existe(id)) adicionar(id);
      g_variant_iter_free(ids);
      g_dbus_method_invocation_return_value(
          chamada, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&lista)));
    } else if (metodo == "GetProperty") {
      gint32 id = 0;
      const gchar* nome = nullptr;
      g_variant_get(args, "(i&s)", &id, &nome);
      if (!n.entrada_existe(id)) return desconhecida(id);
      const char* pedidas[] = {nome, nullptr};
      GVariant* uma = n.propriedades(id, pedidas);
      GVariant* valor = g_variant_lookup_value(uma, nome, nullptr);
      g_variant_unref(g_variant_ref_sink(uma));
      if (!valor)
        return g_dbus_method_invocation_return_error(
            chamada, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s", nome);
      g_dbus_method_invocation_return_value(chamada, g_variant_new("(v)", valor));
      g_variant_unref(valor);
    } else if (metodo == "Event") {
      gint32 id = 0;
      const gchar* evento = nullptr;
      g_variant_get(args, "(i&svu)", &id, &evento, nullptr, nullptr);
      if (!n.entrada_existe(id)) return desconhecida(id);
      const std::string copia(evento);
      g_dbus_method_invocation_return_value(chamada, nullptr);
      n.escolher(id, copia);
    } else if (metodo == "EventGroup") {
      GVariantIter* eventos = nullptr;
      g_variant_get(args, "(a(isvu))", &eventos);
      GVariantBuilder erros;
      g_variant_builder_init(&erros, G_VARIANT_TYPE("ai"));
      std::vector<std::pair<gint32, std::string>> validos;
      gint32 id = 0;
      const gchar* evento = nullptr;
      while (g_variant_iter_next(eventos, "(i&svu)", &id, &evento, nullptr, nullptr)) {
        if (n.entrada_existe(id))
          validos.emplace_back(id, evento);
        else
          g_variant_builder_add(&erros, "i", id);
      }
      g_variant_iter_free(eventos);
      g_dbus_method_invocation_return_value(chamada, g_variant_new("(ai)", &erros));
      for (const auto& [valido, nome] : validos) n.escolher(valido, nome);
    } else if (metodo == "AboutToShow") {
      gint32 id = 0;
      g_variant_get(args, "(i)", &id);
      if (!n.entrada_existe(id)) return desconhecida(id);
      g_dbus_method_invocation_return_value(chamada, g_variant_new("(b)", FALSE));
    } else {  // AboutToShowGroup: the menu never changes
      GVariantIter* ids = nullptr;
      g_variant_get(args, "(ai)", &ids);
      GVariantBuilder erros;
      g_variant_builder_init(&erros, G_VARIANT_TYPE("ai"));
      gint32 id = 0;
      while (g_variant_iter_next(ids, "i", &id))
        if (!n.entrada_existe(id)) g_variant_builder_add(&erros, "i", id);
      g_variant_iter_free(ids);
      g_dbus_method_invocation_return_value(
          chamada,
          g_variant_new("(@aiai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0), &erros));
    }
  }
};

void ItemNotificador::criar(ConfigBandeja config, std::function<void(Resultado)> pronto) {
  auto n = std::make_shared<Nucleo>();
  n->config = std::move(config);
  n->pronto = std::move(pronto);
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, ao_concluir, dados_de([n](GObject*, GAsyncResult* r) {
              GError* bruto = nullptr;
              n->conexao.reset(g_bus_get_finish(r, &bruto));
              if (bruto) {
                Erro erro(bruto);
                return n->concluir(std::unexpected(std::string(erro->message)));
              }
              if (auto publicado = n->publicar(); !publicado)
                return n->concluir(std::unexpected(std::move(publicado.error())));
              n->vigiar();
            }));
}

ItemNotificador::~ItemNotificador() { nucleo_->encerrar(); }

}  // namespace quorvel::shell
