// What a screen reader hears of a program: its accessible objects on the
// accessibility bus, read with the library screen readers use, printed as
// JSON on standard output. Each object gives its role, its name, its states,
// its description when it has one, and its children. A separate process: a
// test that read its own window would wait for answers that only its own
// main loop, blocked in the wait, could give.
// Usage: leitor-acessivel PID
#include "shell/glib.hpp"

#include <atspi/atspi.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

using Json = nlohmann::ordered_json;
using quorvel::shell::Erro;
using quorvel::shell::Objeto;
using quorvel::shell::Texto;
using quorvel::shell::Unico;

// Bounds on what is read: a page larger than the tests' is not what this is for.
constexpr int PROFUNDIDADE_MAXIMA = 80;
constexpr int OBJETOS_MAXIMOS = 4000;

std::string texto(gchar* bruto) {
  const Texto t(bruto);
  return t ? t.get() : "";
}

// The state names, as the library spells them ("focused", "expanded").
Json estados(AtspiAccessible* a) {
  Json nomes = Json::array();
  const Objeto<AtspiStateSet> conjunto(atspi_accessible_get_state_set(a));
  GArray* lista = atspi_state_set_get_states(conjunto.get());
  auto* classe = static_cast<GEnumClass*>(g_type_class_ref(atspi_state_type_get_type()));
  for (guint i = 0; i < lista->len; ++i) {
    const GEnumValue* v = g_enum_get_value(classe, g_array_index(lista, AtspiStateType, i));
    if (v) nomes.push_back(v->value_nick);
  }
  g_type_class_unref(classe);
  g_array_free(lista, TRUE);
  return nomes;
}

Json ler(AtspiAccessible* a, int profundidade, int& lidos) {
  ++lidos;
  GError* bruto = nullptr;
  Json no = {{"papel", texto(atspi_accessible_get_role_name(a, &bruto))}};
  Erro erro(bruto);
  if (erro) return {{"erro", erro->message}};
  no["nome"] = texto(atspi_accessible_get_name(a, nullptr));
  if (auto d = texto(atspi_accessible_get_description(a, nullptr)); !d.empty()) no["descricao"] = d;
  no["estados"] = estados(a);
  // How deep a tree's row lies, which its place among its siblings does not tell.
  if (no["papel"] == "tree item") {
    const Unico<GHashTable, g_hash_table_unref> atributos(
        atspi_accessible_get_attributes(a, nullptr));
    const auto* nivel =
        atributos ? static_cast<const char*>(g_hash_table_lookup(atributos.get(), "level"))
                  : nullptr;
    if (nivel) no["nivel"] = std::atoi(nivel);
  }
  Json filhos = Json::array();
  const int n = atspi_accessible_get_child_count(a, nullptr);
  for (int i = 0; i < n && profundidade < PROFUNDIDADE_MAXIMA && lidos < OBJETOS_MAXIMOS; ++i) {
    const Objeto<AtspiAccessible> filho(atspi_accessible_get_child_at_index(a, i, nullptr));
    if (filho) filhos.push_back(ler(filho.get(), profundidade + 1, lidos));
  }
  if (!filhos.empty()) no["filhos"] = std::move(filhos);
  return no;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "uso: leitor-acessivel PID\n";
    return 2;
  }
  const guint pid = std::strtoul(argv[1], nullptr, 10);
  if (atspi_init() > 1) {
    std::cerr << "sem barramento de acessibilidade\n";
    return 1;
  }
  // An answer that does not come in a few seconds will not come.
  atspi_set_timeout(5000, 5000);
  const Objeto<AtspiAccessible> mesa(atspi_get_desktop(0));
  const int n = atspi_accessible_get_child_count(mesa.get(), nullptr);
  for (int i = 0; i < n; ++i) {
    const Objeto<AtspiAccessible> app(atspi_accessible_get_child_at_index(mesa.get(), i, nullptr));
    if (!app || atspi_accessible_get_process_id(app.get(), nullptr) != pid) continue;
    int lidos = 0;
    std::cout << ler(app.get(), 0, lidos).dump() << "\n";
    return 0;
  }
  std::cerr << "o programa " << pid << " não está no barramento\n";
  return 3;
}
