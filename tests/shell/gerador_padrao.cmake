# The project under CMake's default generator (Make on this system), which
# makes no folder for a command's output as Ninja does: configured afresh in
# PASTA, it builds the tray's generated code.
#   cmake -DFONTE=... -DPASTA=... -P gerador_padrao.cmake
unset(ENV{CMAKE_GENERATOR})
file(REMOVE_RECURSE "${PASTA}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${FONTE}" -B "${PASTA}" OUTPUT_QUIET
                RESULT_VARIABLE configurou)
if(NOT configurou EQUAL 0)
  message(FATAL_ERROR "a configuração com o gerador padrão falhou")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${PASTA}" --target quorvel_sni_dbus
                RESULT_VARIABLE compilou)
if(NOT compilou EQUAL 0)
  message(FATAL_ERROR "o código gerado da bandeja não se faz com o gerador padrão")
endif()
file(REMOVE_RECURSE "${PASTA}")
