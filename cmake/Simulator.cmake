# A processor model: its header-only core library CORE, whose tables are built on the
# framework's forms and the boundary's kinds, the plug-in NAME.so in the start folder's
# Devices folder over it, and, when TESTS are given, the test program <name>_tests (the
# core's name with _tests for _core; label sim) linking the core, the plug-in boundary and
# TEST_LIBS, built after the plug-in and TEST_DEPENDS.
#   tarlin_simulator(NAME CORE core SOURCES ... [TESTS ...] [TEST_LIBS ...] [TEST_DEPENDS ...])
function(tarlin_simulator name)
  cmake_parse_arguments(A "" "CORE" "SOURCES;TESTS;TEST_LIBS;TEST_DEPENDS" ${ARGN})
  add_library(${A_CORE} INTERFACE)
  tarlin_uses_headers(${A_CORE} PUBLIC simulators/framework plugin)
  tarlin_shared_library(${name} DEST Devices SOURCES ${A_SOURCES} LIBS tarlin_simframework ${A_CORE})
  if(A_TESTS AND TARLIN_TESTS)
    string(REGEX REPLACE "_core$" "_tests" tests ${A_CORE})
    tarlin_test(${tests} LABELS sim SOURCES ${A_TESTS} LIBS ${A_CORE} tarlin_plugin ${A_TEST_LIBS}
                DEPENDS ${name} ${A_TEST_DEPENDS})
  endif()
endfunction()
