# An assembler back end whose grammar is completed at build time from its processor's
# tables. The generator GENERATOR, built from gen_grammar.cpp of the calling folder, reads
# GRAMMAR of that folder (the rules written by hand) and writes the whole grammar into the
# build folder; the plug-in NAME.so is the assembler engine with the back end's SOURCES and
# that grammar compiled in.
#   tarlin_asm_backend(NAME GENERATOR gen GRAMMAR file.grm PROCESSOR simulators/<folder>
#                      SOURCES ... [LIBS ...] [GENERATOR_LIBS ...])
function(tarlin_asm_backend name)
  cmake_parse_arguments(A "" "GENERATOR;GRAMMAR;PROCESSOR" "SOURCES;LIBS;GENERATOR_LIBS" ${ARGN})
  add_executable(${A_GENERATOR} gen_grammar.cpp)
  if(A_GENERATOR_LIBS)
    target_link_libraries(${A_GENERATOR} PRIVATE ${A_GENERATOR_LIBS})
  endif()
  set_target_properties(${A_GENERATOR} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/devbin)
  # The generator reads the processor's tables.
  tarlin_uses_headers(${A_GENERATOR} asm/engine ${A_PROCESSOR} simulators/framework plugin)
  set(grammar ${CMAKE_CURRENT_BINARY_DIR}/grammar/${A_GRAMMAR})
  add_custom_command(OUTPUT ${grammar}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/grammar
    COMMAND ${A_GENERATOR} ${CMAKE_CURRENT_SOURCE_DIR}/${A_GRAMMAR} ${grammar}
    DEPENDS ${A_GENERATOR} ${CMAKE_CURRENT_SOURCE_DIR}/${A_GRAMMAR}
    COMMENT "Writing the ${name} grammar"
    VERBATIM)
  tarlin_shared_library(${name} SOURCES ${A_SOURCES} LIBS tarlin_asmengine ${A_LIBS})
  tarlin_grammar(${name} ${grammar})
  add_dependencies(${name} parser Esilib)
endfunction()

# A test program of the back ends that drives them through asmcmd: it links the object-file
# and message libraries, is built after asmcmd, the analyser and Esilib, and has no stub
# plug-ins (TOOL_STUB_DIR is empty). DEFINITIONS: further compile definitions.
#   tarlin_asm_test(NAME LABELS ... SOURCES ... [LIBS ...] [DEPENDS ...] [DEFINITIONS ...])
function(tarlin_asm_test name)
  cmake_parse_arguments(A "" "" "LABELS;SOURCES;LIBS;DEPENDS;DEFINITIONS" ${ARGN})
  if(NOT TARLIN_TESTS)
    return()
  endif()
  tarlin_test(${name} LABELS ${A_LABELS} SOURCES ${A_SOURCES}
    LIBS tarlin_esi tarlin_toolmsg ${A_LIBS}
    DEPENDS asmcmd parser Esilib ${A_DEPENDS})
  if(TARGET ${name})
    target_compile_definitions(${name} PRIVATE TOOL_STUB_DIR="" ${A_DEFINITIONS})
  endif()
endfunction()
