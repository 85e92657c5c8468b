/*
 * Runs a StatusNotifierWatcher on a private session-bus connection. The constructor exports the
 * interface from xml at /StatusNotifierWatcher, then asks the bus for the watcher's name. GDBus
 * routes method calls and property reads to the static chamada and propriedade, with the VigiaSni
 * as user data. Registered items are kept in itens_ and announced both by signal and through
 * ao_registrar. chamar lets a test make a call and spin the main context until the reply arrives,
 * so a watcher on the same thread can still answer it.
 */
#include "tests/apoio/vigia_sni.hpp"

#include <optional>
#include <stdexcept>

namespace quorvel::teste {

namespace {

constexpr const char* nome_vigia = "org.kde.StatusNotifierWatcher";

constexpr const char* xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interface_vigia() {
  // Parsed once per process and kept in a static, so the interface info stays alive for every
  // registration; it is not freed here.
  static GDBusNodeInfo* const no = g_dbus_node_info_new_for_xml(xml, nullptr);
  return no->interfaces[0];
}

}  // namespace

shell::Objeto<GDBusConnection> nova_conexao() {
  GError* bruto = nullptr;
  // Address lookup and connect share one GError slot; when the lookup fails, the connect is
  // skipped, so the error seen is the lookup's.
  const shell::Texto endereco(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &bruto));
  shell::Objeto<GDBusConnection> c(
      endereco
          ? g_dbus_connection_new_for_address_sync(
                endereco.get(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &bruto)
          : nullptr);
  const shell::Erro erro(bruto);
  // No connection means one of the two steps failed and set bruto, whose message goes into the
  // exception.
  if (!c) throw std::runtime_error(std::string("sem barramento de sessão: ") + erro->message);
  return c;
}

VigiaSni::VigiaSni(bool com_hospedeiro)
    : com_hospedeiro_(com_hospedeiro), conexao_(nova_conexao()) {
  // One static table serves every instance; each object is told apart only by the this passed as
  // user data.
  static const GDBusInterfaceVTable tabela{&VigiaSni::chamada, &VigiaSni::propriedade, nullptr, {}};
  // The object is exported before the name is requested, so it already answers by the time the
  // name appears on the bus.
  registro_ = g_dbus_connection_register_object(conexao_.get(), "/StatusNotifierWatcher",
                                                interface_vigia(), &tabela, this, nullptr, nullptr);
  // The bus daemon answers this itself, so waiting here blocks nothing.
  const shell::Variante r(g_dbus_connection_call_sync(
      conexao_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", nome_vigia, 4u /* do not queue */),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
  // A missing reply leaves resposta at 0, which fails the check just as any answer other than 1
  // does.
  guint32 resposta = 0;
  if (r) g_variant_get(r.get(), "(u)", &resposta);
  if (resposta != 1) throw std::runtime_error("outro vigia tem o nome");
}

VigiaSni::~VigiaSni() {
  // The object is unregistered before the connection closes, so no call arrives between the two
  // steps.
  g_dbus_connection_unregister_object(conexao_.get(), registro_);
  g_dbus_connection_close_sync(conexao_.get(), nullptr, nullptr);
}

void VigiaSni::chamada(GDBusConnection*, const gchar* remetente, const gchar*, const gchar*,
                       const gchar* metodo, GVariant* args, GDBusMethodInvocation* invocacao,
                       gpointer dados) {
  // dados is the VigiaSni given as user data at registration.
  auto& v = *static_cast<VigiaSni*>(dados);
  const gchar* servico = nullptr;
  // Both methods take one string, so args is read the same way for either; "&s" borrows the string
  // from args instead of copying it.
  g_variant_get(args, "(&s)", &servico);
  // RegisterStatusNotifierHost is answered but otherwise ignored.
  if (std::string(metodo) == "RegisterStatusNotifierItem") {
    // A path alone names an object of the caller, as the protocol allows.
    v.itens_.push_back(servico[0] == '/' ? std::string(remetente) + servico : servico);
    // A null destination broadcasts the signal to every listener on the bus.
    g_dbus_connection_emit_signal(v.conexao_.get(), nullptr, "/StatusNotifierWatcher", nome_vigia,
                                  "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", v.itens_.back().c_str()), nullptr);
    if (v.ao_registrar) v.ao_registrar(v.itens_.back());
  }
  // Every method gets an empty reply, whether it registered anything or not.
  g_dbus_method_invocation_return_value(invocacao, nullptr);
}

GVariant* VigiaSni::propriedade(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* nome, GError**, gpointer dados) {
  const auto& v = *static_cast<VigiaSni*>(dados);
  const std::string n(nome);
  // Any name not matched here gets the item list; RegisteredStatusNotifierItems is the only other
  // property in xml.
  if (n == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(v.com_hospedeiro_);
  if (n == "ProtocolVersion") return g_variant_new_int32(0);
  GVariantBuilder itens;
  g_variant_builder_init(&itens, G_VARIANT_TYPE("as"));
  for (const auto& i : v.itens_) g_variant_builder_add(&itens, "s", i.c_str());
  return g_variant_builder_end(&itens);
}

std::expected<shell::Variante, std::string> chamar(
    GDBusConnection* conexao, const std::string& destino, const std::string& caminho,
    const std::string& interface, const std::string& metodo, GVariant* argumentos) {
  // Stays empty until the callback stores either the reply or the error's text; the loop below
  // waits on it.
  std::optional<std::expected<shell::Variante, std::string>> fim;
  g_dbus_connection_call(
      conexao, destino.c_str(), caminho.c_str(), interface.c_str(), metodo.c_str(), argumentos,
      nullptr, G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, shell::ao_concluir,
      shell::conclusao([&fim](GObject* fonte, GAsyncResult* r) {
        GError* bruto = nullptr;
        shell::Variante v(g_dbus_connection_call_finish(G_DBUS_CONNECTION(fonte), r, &bruto));
        const shell::Erro erro(bruto);
        if (v)
          fim.emplace(std::move(v));
        else
          fim.emplace(std::unexpected(std::string(erro->message)));
      }));
  while (!fim) g_main_context_iteration(nullptr, TRUE);
  return std::move(*fim);
}

}  // namespace quorvel::teste
