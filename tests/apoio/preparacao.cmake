# Shows that a suite whose set-up fails counts as failed in CTest, and that a
# test that skips itself still counts as skipped: the program PROGRAMA (built
# with the tests' main) is listed by CMake's own GoogleTest discovery, as the
# test run lists every test program, and run by CTest in PASTA.
#   cmake -DPROGRAMA=... -DPASTA=... -DCTEST=... -P preparacao.cmake
file(REMOVE_RECURSE "${PASTA}")
file(MAKE_DIRECTORY "${PASTA}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=${PROGRAMA}" -D "TEST_WORKING_DIR=${PASTA}"
          -D "CTEST_FILE=${PASTA}/CTestTestfile.cmake" -D TEST_DISCOVERY_TIMEOUT=60
          -D TEST_LIST=testes -P "${CMAKE_ROOT}/Modules/GoogleTestAddTests.cmake"
  RESULT_VARIABLE listou)
if(NOT listou EQUAL 0)
  message(FATAL_ERROR "a listagem dos testes de ${PROGRAMA} falhou")
endif()
execute_process(COMMAND "${CTEST}" --test-dir "${PASTA}" OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
message("${saida}")
foreach(par IN ITEMS "PreparacaoQueFalha.NaoRoda;Failed" "PuladoDeProposito.ContinuaPulado;Skipped")
  list(GET par 0 teste)
  list(GET par 1 esperado)
  if(NOT saida MATCHES "Test +#[0-9]+: ${teste} [.]+[*]*${esperado}")
    message(FATAL_ERROR "${teste}: o CTest não o contou como ${esperado}")
  endif()
endforeach()
