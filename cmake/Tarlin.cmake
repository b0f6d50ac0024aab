# Helpers shared by every module's CMakeLists.txt.

# Adds every immediate subfolder of DIR that has a CMakeLists.txt.
function(tarlin_add_subdirs dir)
  file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${dir}/${child} AND EXISTS ${CMAKE_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${CMAKE_SOURCE_DIR}/${dir}/${child} ${CMAKE_BINARY_DIR}/${dir}/${child})
    endif()
  endforeach()
endfunction()

# Headers are named from the source root ("core/paths.h"), but a product target does not see
# the whole tree. Each target's folder is shown, through a view of the tree that holds that
# folder alone (build/include/<folder>/<folder>, a symbolic link), to the target itself and,
# for a library, to every target that links it; tarlin_uses_headers adds the folders whose
# headers a target uses without linking a library of theirs. So a product source includes a
# header only when its target is, links, or names the target of the header's folder (a
# folder's subfolders come with it). Test code (the folders the "tests" line of
# tools/dev/layercheck/layers.txt names) sees the whole tree, as the layers allow it to.

# Sets OUT to the view of FOLDER (relative to the source root), making it when needed.
function(tarlin_folder_view folder out)
  string(REPLACE "/" "." name ${folder})
  set(view ${CMAKE_BINARY_DIR}/include/${name})
  if(NOT IS_SYMLINK ${view}/${folder})
    get_filename_component(parent ${view}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  endif()
  set(${out} ${view} PARENT_SCOPE)
endfunction()

# Shows VIEW to TARGET, and for a library (not PRIVATE) to the targets that link it.
function(tarlin_show_view target view private)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${view})
  elseif(type MATCHES "^(STATIC|SHARED|OBJECT)_LIBRARY$" AND NOT private)
    target_include_directories(${target} PUBLIC ${view})
  elseif(type MATCHES "_LIBRARY$|^EXECUTABLE$")
    target_include_directories(${target} PRIVATE ${view})
  endif()
endfunction()

# TARGET includes headers of FOLDERS without linking a library of theirs (the interfaces of
# plug-ins loaded at run time, header-only tables). PUBLIC: the target's own headers include
# them, so the targets that link it see them too.
#   tarlin_uses_headers(TARGET [PUBLIC] folder...)
function(tarlin_uses_headers target)
  cmake_parse_arguments(A "PUBLIC" "" "" ${ARGN})
  set(private ON)
  if(A_PUBLIC)
    set(private OFF)
  endif()
  foreach(folder IN LISTS A_UNPARSED_ARGUMENTS)
    tarlin_folder_view(${folder} view)
    tarlin_show_view(${target} ${view} ${private})
  endforeach()
endfunction()

# Gives every target its folder's view (test code the source root). Called once, after every
# folder is added.
function(tarlin_folder_views)
  file(STRINGS ${CMAKE_SOURCE_DIR}/tools/dev/layercheck/layers.txt tests REGEX "^tests ")
  string(REGEX MATCH "^tests +(.*)" tests "${tests}")
  string(REGEX REPLACE " +" ";" tests "${CMAKE_MATCH_1}")
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${dir})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    if(folder STREQUAL "" OR NOT targets)
      continue()
    endif()
    set(test OFF)
    foreach(t IN LISTS tests)
      if(t MATCHES "/" AND (folder STREQUAL t OR folder MATCHES "^${t}/"))
        set(test ON)
      elseif(NOT t MATCHES "/" AND "/${folder}/" MATCHES "/${t}/")
        set(test ON)
      endif()
    endforeach()
    if(test)
      set(view ${CMAKE_SOURCE_DIR})
    else()
      tarlin_folder_view(${folder} view)
    endif()
    foreach(t IN LISTS targets)
      tarlin_show_view(${t} ${view} OFF)
    endforeach()
  endwhile()
  # Test programs defined outside test folders see the tree too.
  get_property(tests GLOBAL PROPERTY TARLIN_TEST_TARGETS)
  foreach(t IN LISTS tests)
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR})
  endforeach()
endfunction()

# Names targets that belong to the start folder, built by the target "start".
function(tarlin_start_folder_part)
  set_property(GLOBAL APPEND PROPERTY TARLIN_START_PARTS ${ARGN})
endfunction()

# A shared library or plug-in named exactly NAME.so (no "lib" prefix), with only its
# explicit exports visible and an RPATH of $ORIGIN so it finds its neighbours.
#   tarlin_shared_library(NAME [DEST subfolder-of-dist] SOURCES ... [LIBS ...])
function(tarlin_shared_library name)
  cmake_parse_arguments(A "" "DEST" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  set(out ${TARLIN_DIST})
  if(A_DEST)
    set(out ${TARLIN_DIST}/${A_DEST})
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX "" OUTPUT_NAME "${name}" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${out}
    BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN"
    BUILD_WITH_INSTALL_RPATH ON)
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,-z,defs)
  if(TARLIN_SANITIZE OR TARLIN_FUZZ)
    # Sanitizer runtimes are resolved by the main program.
    target_link_options(${name} PRIVATE -Wl,--unresolved-symbols=ignore-all)
  endif()
  if(A_LIBS)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
  endif()
  target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
  tarlin_start_folder_part(${name})
endfunction()

# A program in the start folder (or a subfolder of it), finding libraries beside itself.
#   tarlin_program(NAME [DEST subfolder] SOURCES ... [LIBS ...])
function(tarlin_program name)
  cmake_parse_arguments(A "" "DEST" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set(out ${TARLIN_DIST})
  if(A_DEST)
    set(out ${TARLIN_DIST}/${A_DEST})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${out}
    BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
  if(A_LIBS)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
  endif()
  target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
  tarlin_start_folder_part(${name})
endfunction()

# A test-only program, outside the start folder.
#   tarlin_dev_program(NAME SOURCES ... [LIBS ...])
function(tarlin_dev_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/devbin)
  if(A_LIBS)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
  endif()
  target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
endfunction()

if(TARLIN_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
# Builds just the tests that read outside input (and what they load), for the sanitizer run.
add_custom_target(tarlin_input_tests)

# Most of a test program's compile time goes into the test framework's and Qt's headers, so
# its sources are compiled a few at a time in one unit, and with less optimisation than the
# product code they test (which keeps its own flags in its own libraries).
option(TARLIN_TEST_UNITY "Compile test sources in batches" ON)
set(TARLIN_TEST_OPT "-O1" CACHE STRING "Optimisation of test programs in optimised builds")
function(tarlin_test_build_speed name)
  if(TARLIN_TEST_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
    # Fixtures in unnamed namespaces are fine in a test; in a batch their sources are no
    # longer the main file, which is all this warning looks at.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  if(TARLIN_TEST_OPT AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${name} PRIVATE ${TARLIN_TEST_OPT})
  endif()
endfunction()

# The widget libraries spend most of their compile time in Qt's headers: their sources are
# compiled a few at a time in one unit too.
function(tarlin_batch_sources target)
  if(TARLIN_TEST_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# A GoogleTest program whose cases CTest runs with the given labels.
# Add the label "input" to tests that parse outside input: CI runs those under the sanitizers.
# LONG names the cases (regular expressions over "Suite.Case") that run long comparisons
# with an outside reference: they carry the label "long" as well, so that an edit-and-test
# loop can leave them out (ctest -LE long); CI runs them with the rest.
# Every test links tarlin_testsupport (tools/dev/testsupport), the runner of child processes.
# ENABLE_EXPORTS exports the program's own symbols to the libraries it loads.
#   tarlin_test(NAME LABELS l1 [l2] SOURCES ... [LIBS ...] [DEPENDS targets...] [LONG cases...]
#               [ENABLE_EXPORTS])
function(tarlin_test name)
  if(NOT TARLIN_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "ENABLE_EXPORTS" "" "LABELS;SOURCES;LIBS;DEPENDS;LONG" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if(A_ENABLE_EXPORTS)
    set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  endif()
  set_property(GLOBAL APPEND PROPERTY TARLIN_TEST_TARGETS ${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} tarlin_testsupport GTest::gtest GTest::gtest_main GTest::gmock ${CMAKE_DL_LIBS})
  target_compile_definitions(${name} PRIVATE
    TARLIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TARLIN_DIST_DIR="${TARLIN_DIST}"
    TARLIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  tarlin_test_build_speed(${name})
  if(A_DEPENDS)
    add_dependencies(${name} ${A_DEPENDS})
  endif()
  if("input" IN_LIST A_LABELS)
    add_dependencies(tarlin_input_tests ${name})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES TIMEOUT 600)
  # The discovery script cannot pass a list of labels, so they are set afterwards on
  # the tests it discovered (it names them in the variable <name>_TESTS).
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  set(long "")
  foreach(pattern IN LISTS A_LONG)
    string(APPEND long "    if(t MATCHES \"^${pattern}$\")\n      set_tests_properties(\${t} PROPERTIES LABELS \"${A_LABELS};long\")\n    endif()\n")
  endforeach()
  file(WRITE ${script} "if(DEFINED ${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${A_LABELS}\")\n  foreach(t IN LISTS ${name}_TESTS)\n${long}  endforeach()\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# A Google Benchmark program under build/bench (not a test).
#   tarlin_bench(NAME SOURCES ... [LIBS ...])
function(tarlin_bench name)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    message(STATUS "Google Benchmark not found: ${name} is not built")
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_property(GLOBAL APPEND PROPERTY TARLIN_TEST_TARGETS ${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${A_LIBS} tarlin_testsupport benchmark::benchmark ${CMAKE_DL_LIBS})
  target_compile_definitions(${name} PRIVATE
    TARLIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TARLIN_DIST_DIR="${TARLIN_DIST}")
endfunction()

# A fuzz target. With -DTARLIN_FUZZ=ON (clang) it is a libFuzzer program in build/fuzz;
# otherwise, with the tests, the same target is built with a replay driver and runs as the
# test fuzz.NAME (labels input and LABELS) over its seed corpora (CORPUS folders or files).
#   tarlin_fuzzer(NAME SOURCES ... [LIBS ...] [DEPENDS ...] [CORPUS ...] [LABELS ...])
function(tarlin_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;DEPENDS;CORPUS;LABELS" ${ARGN})
  if(TARLIN_FUZZ)
    add_executable(${name} ${A_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  elseif(TARLIN_TESTS)
    add_executable(${name} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/tools/dev/fuzzreplay/replay_main.cpp)
    add_test(NAME fuzz.${name} COMMAND ${name} ${A_CORPUS} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS "input;${A_LABELS}" TIMEOUT 600)
    add_dependencies(tarlin_input_tests ${name})
  else()
    return()
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY TARLIN_TEST_TARGETS ${name})
  target_compile_definitions(${name} PRIVATE TARLIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TARLIN_DIST_DIR="${TARLIN_DIST}")
  target_link_libraries(${name} PRIVATE ${A_LIBS} ${CMAKE_DL_LIBS})
  if(A_DEPENDS)
    add_dependencies(${name} ${A_DEPENDS})
  endif()
endfunction()
