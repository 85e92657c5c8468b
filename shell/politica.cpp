/*
 * Keeps the web view on the application's origin: each navigation, new-window and response
 * decision the view raises is answered here, and each permission request is denied.
 * aplicar_politica connects both handlers, handing decidir the Nucleo so it can test addresses
 * with da_origem, which accepts an address only when the origin is a whole prefix of it.
 */
#include "shell/interno/politica.hpp"

namespace quorvel::shell {

using Nucleo = Shell::Nucleo;

namespace {

// Nothing leaves the application's origin: other addresses open only through
// the program's own command, and no new window is ever made.
gboolean decidir(WebKitWebView*, WebKitPolicyDecision* decisao, WebKitPolicyDecisionType tipo,
                 gpointer dados) {
  const auto& n = *static_cast<Nucleo*>(dados);
  switch (tipo) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* acao = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decisao));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(acao));
      // A request with no URI is ignored, just like an address off the origin.
      if (uri && n.da_origem(uri))
        webkit_policy_decision_use(decisao);
      else
        webkit_policy_decision_ignore(decisao);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decisao);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      if (webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decisao)))
        webkit_policy_decision_use(decisao);
      else
        webkit_policy_decision_ignore(decisao);  // no downloads
      return TRUE;
  }
  // Any other decision type is left to the engine's default handling.
  return FALSE;
}

gboolean negar_permissao(WebKitWebView*, WebKitPermissionRequest* pedido, gpointer) {
  webkit_permission_request_deny(pedido);
  return TRUE;
}

}  // namespace

bool Nucleo::da_origem(std::string_view uri) const {
  if (!uri.starts_with(origem)) return false;
  uri.remove_prefix(origem.size());
  return uri.empty() || uri.front() == '/' || uri.front() == '?' || uri.front() == '#';
}

void aplicar_politica(Nucleo& n) {
  n.conexoes.emplace_back(n.vista.get(), "decide-policy", G_CALLBACK(decidir), &n);
  n.conexoes.emplace_back(n.vista.get(), "permission-request", G_CALLBACK(negar_permissao),
                          nullptr);
}

}  // namespace quorvel::shell
