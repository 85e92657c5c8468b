# Shows that CTest counts a test skipped only when it skipped itself and
# nothing in its program failed, and failed, with the failure outside the tests
# named in its output, when something did: the program PROGRAMA (built with the
# tests' main) is listed by the discovery of descobrir_testes.cmake with the
# properties PROPRIEDADES, as the test run lists every test program, and run
# by CTest in PASTA, once for each row below.
#   cmake -DPROGRAMA=... -DPASTA=... -DCTEST=... -DPROPRIEDADES=... -P preparacao.cmake
file(REMOVE_RECURSE "${PASTA}")
file(MAKE_DIRECTORY "${PASTA}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=${PROGRAMA}" -D "TEST_WORKING_DIR=${PASTA}"
          -D "CTEST_FILE=${PASTA}/CTestTestfile.cmake" -D TEST_DISCOVERY_TIMEOUT=60
          -D TEST_LIST=testes -D "TEST_PROPERTIES=${PROPRIEDADES}"
          -P "${CMAKE_CURRENT_LIST_DIR}/descobrir_testes.cmake"
  RESULT_VARIABLE listou)
if(NOT listou EQUAL 0)
  message(FATAL_ERROR "a listagem dos testes de ${PROGRAMA} falhou")
endif()

# Each row: what fails outside the tests in that run (QUORVEL_FALHA_FORA, see
# preparacao_teste.cpp), the test, how CTest counts it, and what its output
# names as the cause ("-": nothing to name).
set(linhas
  "nada|Aprovado.Passa|Passed|-"
  "nada|PuladoDeProposito.ContinuaPulado|Skipped|-"
  "nada|PreparacaoQueFalha.NaoRoda|Failed|falha no conjunto PreparacaoQueFalha .*o shell não foi criado"
  "nada|EncerramentoQueFalha.PuladoAntes|Failed|falha no conjunto EncerramentoQueFalha .*o serviço não parou"
  "preparacao-do-ambiente|Aprovado.Passa|Failed|falha num ambiente global .*sem display"
  "preparacao-do-ambiente|PuladoDeProposito.ContinuaPulado|Failed|falha num ambiente global .*sem display"
  "encerramento-do-ambiente|PuladoDeProposito.ContinuaPulado|Failed|falha num ambiente global .*a pasta temporária ficou"
  "pulo-do-ambiente|Aprovado.Passa|Skipped|-")
set(erros "")
foreach(linha IN LISTS linhas)
  string(REPLACE "|" ";" campos "${linha}")
  list(GET campos 0 modo)
  list(GET campos 1 teste)
  list(GET campos 2 esperado)
  list(GET campos 3 causa)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "QUORVEL_FALHA_FORA=${modo}"
            "${CTEST}" --test-dir "${PASTA}" --output-on-failure -R "^${teste}$"
    OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
  message("== ${modo}: ${teste}\n${saida}")
  if(NOT saida MATCHES "Test +#[0-9]+: ${teste} [.]+ *[*]*${esperado}")
    string(APPEND erros "\n${teste} (${modo}): o CTest não o contou como ${esperado}")
  elseif(NOT causa STREQUAL "-" AND NOT saida MATCHES "\\[ VEREDITO \\] ${causa}")
    string(APPEND erros "\n${teste} (${modo}): a saída não nomeia a causa \"${causa}\"")
  endif()
endforeach()
if(erros)
  message(FATAL_ERROR "${erros}")
endif()
