// What a screen reader hears of a program: its accessible objects on the
// accessibility bus, read with the library screen readers use, printed as
// JSON on standard output. Each object gives its role, its name, its states,
// its description when it has one, and its children. A separate process: a
// test that read its own window would wait for answers that only its own
// main loop, blocked in the wait, could give.
//
// With --eventos, what a screen reader is told as it happens instead: a line
// "pronto" once it listens, then one JSON line for each object of the
// program that takes the focus (its role and name), for each change of an
// object's active descendant (the descendant's role and name) and for what a
// live region says ({"anuncio": text, "vivo": "assertive" or "polite"}: an
// alert or a status that shows, or a change inside one), until its standard
// input closes. An object that no longer exists when it is asked about is
// "defunto": a screen reader hears nothing of it.
// Usage: leitor-acessivel PID | leitor-acessivel --eventos PID
#include "shell/glib.hpp"

#include <atspi/atspi.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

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

// One of an object's attributes ("level", "live"), empty when it has none.
std::string atributo(AtspiAccessible* a, const char* nome) {
  const Unico<GHashTable, g_hash_table_unref> atributos(
      atspi_accessible_get_attributes(a, nullptr));
  const auto* valor =
      atributos ? static_cast<const char*>(g_hash_table_lookup(atributos.get(), nome)) : nullptr;
  return valor ? valor : "";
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
    if (const auto nivel = atributo(a, "level"); !nivel.empty())
      no["nivel"] = std::atoi(nivel.c_str());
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

// An object as an event names it: role and name, or that it is gone.
Json resumo(AtspiAccessible* a) {
  if (!a) return {{"defunto", true}};
  GError* bruto = nullptr;
  const std::string papel = texto(atspi_accessible_get_role_name(a, &bruto));
  const Erro erro(bruto);
  const Objeto<AtspiStateSet> conjunto(atspi_accessible_get_state_set(a));
  if (erro || atspi_state_set_contains(conjunto.get(), ATSPI_STATE_DEFUNCT))
    return {{"defunto", true}};
  return {{"papel", papel}, {"nome", texto(atspi_accessible_get_name(a, nullptr))}};
}

// An object's text as a screen reader reads it out: the mark that stands for
// each object embedded in it is read as that child's own text, in order; an
// object without text of its own (a block of paragraphs) is read as its
// children, one after the other.
std::string texto_lido(AtspiAccessible* a, int profundidade = 0) {
  if (profundidade > PROFUNDIDADE_MAXIMA) return "";
  const Objeto<AtspiText> interface(atspi_accessible_get_text_iface(a));
  if (!interface) {
    std::string lido;
    const int n = atspi_accessible_get_child_count(a, nullptr);
    for (int i = 0; i < n; ++i) {
      const Objeto<AtspiAccessible> filho(atspi_accessible_get_child_at_index(a, i, nullptr));
      if (filho) lido += texto_lido(filho.get(), profundidade + 1) + "\n";
    }
    return lido;
  }
  constexpr std::string_view EMBUTIDO = "\xEF\xBF\xBC";  // U+FFFC
  const int n = atspi_text_get_character_count(interface.get(), nullptr);
  const std::string bruto = texto(atspi_text_get_text(interface.get(), 0, n, nullptr));
  std::string lido;
  int filho = 0;
  for (std::size_t i = 0; i < bruto.size();) {
    if (bruto.compare(i, EMBUTIDO.size(), EMBUTIDO) != 0) {
      lido += bruto[i++];
      continue;
    }
    const Objeto<AtspiAccessible> f(atspi_accessible_get_child_at_index(a, filho++, nullptr));
    if (f) lido += texto_lido(f.get(), profundidade + 1);
    i += EMBUTIDO.size();
  }
  return lido;
}

// A text as it is heard: its runs of blanks and line breaks as one space.
std::string como_se_ouve(const std::string& texto) {
  std::string junto;
  for (const char c : texto) {
    const bool branco = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (!branco)
      junto += c;
    else if (!junto.empty() && junto.back() != ' ')
      junto += ' ';
  }
  if (!junto.empty() && junto.back() == ' ') junto.pop_back();
  return junto;
}

// What a live region says of a change, as a screen reader takes it: when the
// object added (`novo`) is a live region of its own, all of it; when it was
// added inside one (`fonte` lies in a region), what came, or the whole
// region when the region is read whole. Null when it says nothing.
Json anuncio(AtspiAccessible* fonte, AtspiAccessible* novo, const std::string& inserido) {
  if (novo && !atributo(novo, "live").empty())
    return {{"anuncio", como_se_ouve(texto_lido(novo))}, {"vivo", atributo(novo, "live")}};
  const auto vivo = atributo(fonte, "container-live");
  if (vivo.empty() || vivo == "off") return nullptr;
  if (atributo(fonte, "container-atomic") != "true")
    return {{"anuncio", como_se_ouve(novo ? texto_lido(novo) : inserido)}, {"vivo", vivo}};
  // The region read whole: the outermost object up from the change that is still in it.
  auto regiao = Objeto<AtspiAccessible>::referenciar(fonte);
  for (int nivel = 0; nivel < PROFUNDIDADE_MAXIMA; ++nivel) {
    Objeto<AtspiAccessible> pai(atspi_accessible_get_parent(regiao.get(), nullptr));
    if (!pai || atributo(pai.get(), "container-live").empty()) break;
    regiao = std::move(pai);
  }
  return {{"anuncio", como_se_ouve(texto_lido(regiao.get()))}, {"vivo", vivo}};
}

// The process that started `pid`, or 0.
guint pai_de(guint pid) {
  std::ifstream estado("/proc/" + std::to_string(pid) + "/stat");
  std::string linha;
  std::getline(estado, linha);
  // After the command's name, which may hold anything but ends at the last ")".
  const auto fim = linha.rfind(')');
  if (fim == std::string::npos) return 0;
  std::istringstream resto(linha.substr(fim + 1));
  std::string situacao;
  guint pai = 0;
  resto >> situacao >> pai;
  return pai;
}

// The program's page lives in a process of the web engine that the program
// started (perhaps through a sandbox's launcher), which tells the bus of it.
bool do_programa(guint origem, guint pid) {
  for (int nivel = 0; nivel < 4 && origem > 1; ++nivel, origem = pai_de(origem))
    if (origem == pid) return true;
  return false;
}

struct Escuta {
  guint pid;
};

void ao_evento(AtspiEvent* e, void* dados) {
  const auto& escuta = *static_cast<const Escuta*>(dados);
  if (e->source && do_programa(atspi_accessible_get_process_id(e->source, nullptr), escuta.pid)) {
    const std::string_view tipo = e->type;
    if (tipo.starts_with("object:state-changed:focused") && e->detail1 == 1) {
      std::cout << Json{{"foco", resumo(e->source)}}.dump() << std::endl;
    } else if (tipo.starts_with("object:active-descendant-changed")) {
      AtspiAccessible* alvo = G_VALUE_HOLDS(&e->any_data, ATSPI_TYPE_ACCESSIBLE)
                                  ? static_cast<AtspiAccessible*>(g_value_get_object(&e->any_data))
                                  : nullptr;
      std::cout << Json{{"descendente", resumo(alvo)}, {"de", resumo(e->source)}}.dump()
                << std::endl;
    } else if (tipo.starts_with("object:children-changed:add") ||
               tipo.starts_with("object:text-changed:insert")) {
      auto* novo = G_VALUE_HOLDS(&e->any_data, ATSPI_TYPE_ACCESSIBLE)
                       ? static_cast<AtspiAccessible*>(g_value_get_object(&e->any_data))
                       : nullptr;
      const auto* inserido =
          G_VALUE_HOLDS_STRING(&e->any_data) ? g_value_get_string(&e->any_data) : nullptr;
      if (const auto dito = anuncio(e->source, novo, inserido ? inserido : ""); !dito.is_null())
        std::cout << dito.dump() << std::endl;
    }
  }
  g_boxed_free(ATSPI_TYPE_EVENT, e);
}

gboolean ao_fechar_entrada(GIOChannel* canal, GIOCondition, gpointer) {
  char lido[256];
  gsize n = 0;
  const auto status = g_io_channel_read_chars(canal, lido, sizeof lido, &n, nullptr);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    atspi_event_quit();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

int escutar(guint pid) {
  Escuta escuta{pid};
  const Objeto<AtspiEventListener> ouvinte(atspi_event_listener_new(ao_evento, &escuta, nullptr));
  for (const char* tipo : {"object:state-changed:focused", "object:active-descendant-changed",
                           "object:children-changed:add", "object:text-changed:insert"}) {
    GError* bruto = nullptr;
    atspi_event_listener_register(ouvinte.get(), tipo, &bruto);
    const Erro erro(bruto);
    if (erro) {
      std::cerr << "não foi possível ouvir " << tipo << ": " << erro->message << "\n";
      return 1;
    }
  }
  const Unico<GIOChannel, g_io_channel_unref> entrada(g_io_channel_unix_new(0));
  g_io_channel_set_encoding(entrada.get(), nullptr, nullptr);
  g_io_add_watch(entrada.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                 ao_fechar_entrada, nullptr);
  std::cout << "pronto" << std::endl;
  atspi_event_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool eventos = argc == 3 && std::string_view(argv[1]) == "--eventos";
  if (argc != 2 && !eventos) {
    std::cerr << "uso: leitor-acessivel [--eventos] PID\n";
    return 2;
  }
  const guint pid = std::strtoul(argv[argc - 1], nullptr, 10);
  if (atspi_init() > 1) {
    std::cerr << "sem barramento de acessibilidade\n";
    return 1;
  }
  // An answer that does not come in a few seconds will not come.
  atspi_set_timeout(5000, 5000);
  if (eventos) return escutar(pid);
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
