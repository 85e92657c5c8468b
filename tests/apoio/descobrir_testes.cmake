# CMake's own GoogleTest discovery (its GoogleTestAddTests.cmake, run on the
# variables it was given), but the tests it lists go without its skip pattern,
# "[  SKIPPED ]": GoogleTest prints that line also for tests it never ran
# because something outside them failed, and CTest counts a test whose output
# matches as skipped whatever its exit status. The exit status decides alone
# (tests/apoio/principal.cpp).
include("${CMAKE_ROOT}/Modules/GoogleTestAddTests.cmake")

file(READ "${CTEST_FILE}" lista)
set(padrao "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
string(FIND "${lista}" "add_test(" com_testes)
string(FIND "${lista}" "${padrao}" com_padrao)
# A CMake that writes the pattern otherwise would leave it in force unseen.
if(NOT com_testes EQUAL -1 AND com_padrao EQUAL -1)
  message(FATAL_ERROR "a descoberta de testes do CMake não escreveu o padrão ${padrao}, "
                      "que tests/apoio/descobrir_testes.cmake tira: ${CTEST_FILE}")
endif()
string(REPLACE "${padrao}" "" lista "${lista}")
file(WRITE "${CTEST_FILE}" "${lista}")
