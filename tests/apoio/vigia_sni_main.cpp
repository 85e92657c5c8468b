// The StatusNotifierWatcher stand-in as a program, for tests of the real
// program: one line on standard output per registered item (its service), until
// ended. "--sem-hospedeiro" says no host shows the items.
#include "tests/apoio/vigia_sni.hpp"

#include <cstdio>
#include <exception>
#include <string_view>

int main(int argc, char** argv) {
  const bool com_hospedeiro = !(argc > 1 && std::string_view(argv[1]) == "--sem-hospedeiro");
  try {
    quorvel::teste::VigiaSni vigia(com_hospedeiro);
    vigia.ao_registrar = [](const std::string& servico) {
      std::printf("%s\n", servico.c_str());
      std::fflush(stdout);
    };
    std::printf("pronto\n");
    std::fflush(stdout);
    GMainLoop* laco = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(laco);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
