# One static library per component folder. A folder's CMakeLists.txt calls
#   kestrova_module(<target> DEPS <targets...>)
# and the function picks up every *.cpp of the folder as the library and every
# *_test.cpp as its unit-test executable, so adding a file needs no CMake edit.
# Benchmarks are *_bench.cpp (built with KESTROVA_BENCHMARKS) and fuzz targets
# are *_fuzz.cpp (built with KESTROVA_FUZZ).

# Test cases are run in groups, one process per group (see KestrovaTestGroups.cmake): a process
# per case spends most of its time starting and ending the sanitizers and Qt.
set(KESTROVA_TEST_GROUP_CASES 16 CACHE STRING "Test cases per CTest entry")
set(KESTROVA_TEST_GROUPS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KestrovaTestGroups.cmake)

# With KESTROVA_UNITY, libraries and test programs compile their sources in batches, several files
# to one compiler run: each file alone spends most of its time on the inline code of the headers it
# shares with its neighbours (Qt, the standard library, GoogleTest), which a batch compiles once. Names private to
# a file (anonymous namespaces, static functions) must therefore differ within a folder. A batch is
# a generated file that includes its sources by their path from the source root, so that another
# checkout of the same tree makes the same batch and finds it in the compiler cache.
option(KESTROVA_UNITY "Compile each folder's sources in batches" OFF)
set(KESTROVA_UNITY_BATCH 8 CACHE STRING "Source files per batch")

# Sets `out` to what `target` compiles for `sources`: the sources themselves, or their batches.
function(kestrova_batched_sources target out)
  set(_sources ${ARGN})
  list(LENGTH _sources _count)
  if(NOT KESTROVA_UNITY OR _count LESS 2)
    set(${out} ${_sources} PARENT_SCOPE)
    return()
  endif()
  set(_batches)
  set(_content "")
  set(_in_batch 0)
  set(_index 0)
  foreach(_f ${_sources})
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_f})
    string(APPEND _content "#include \"${_rel}\"\n")
    math(EXPR _in_batch "${_in_batch} + 1")
    if(_in_batch EQUAL KESTROVA_UNITY_BATCH)
      set(_file ${CMAKE_CURRENT_BINARY_DIR}/batches/${target}_${_index}.cpp)
      file(CONFIGURE OUTPUT ${_file} CONTENT "${_content}" @ONLY)
      list(APPEND _batches ${_file})
      set(_content "")
      set(_in_batch 0)
      math(EXPR _index "${_index} + 1")
    endif()
  endforeach()
  if(_in_batch GREATER 0)
    set(_file ${CMAKE_CURRENT_BINARY_DIR}/batches/${target}_${_index}.cpp)
    file(CONFIGURE OUTPUT ${_file} CONTENT "${_content}" @ONLY)
    list(APPEND _batches ${_file})
  endif()
  set(${out} ${_batches} PARENT_SCOPE)
endfunction()

# A class outside an anonymous namespace that holds a type from one (a test fixture and
# GoogleTest's generated test class, a private record in a public class) draws a warning only
# from a file included by another, as a batch includes its files: the warning is off for batches.
function(kestrova_use_unity target)
  if(KESTROVA_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Declares the cases of the test program `tests` to CTest as groups named after `name`; they run
# in the build folder, where the fixture folder is named relative to it. `cases` (optional) is the
# group size of this program instead of KESTROVA_TEST_GROUP_CASES.
function(kestrova_add_test_groups name tests)
  set(_cases ${KESTROVA_TEST_GROUP_CASES})
  if(ARGC GREATER 2)
    set(_cases ${ARGV2})
  endif()
  set(_env QT_QPA_PLATFORM=offscreen TZ=America/Sao_Paulo KESTROVA_SETTINGS_DIR=${CMAKE_BINARY_DIR}/test-settings)
  set(_base ${CMAKE_CURRENT_BINARY_DIR}/${tests})
  file(GENERATE OUTPUT ${_base}_include.cmake CONTENT
"set(_KTG_EXECUTABLE [==[$<TARGET_FILE:${tests}>]==])
set(_KTG_NAME [==[${name}]==])
set(_KTG_WORKDIR [==[${CMAKE_BINARY_DIR}]==])
set(_KTG_ENV [==[${_env}]==])
set(_KTG_CASES ${_cases})
set(_KTG_LIST [==[${_base}_list.json]==])
set(_KTG_TESTS [==[${_base}_groups.cmake]==])
set(_KTG_CMAKE [==[${CMAKE_COMMAND}]==])
include([==[${KESTROVA_TEST_GROUPS_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_base}_include.cmake)
endfunction()

# Precompiled header shared by every target: the heavy Qt and standard headers.
add_library(kestrova_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
target_link_libraries(kestrova_pch PUBLIC Qt6::Core Qt6::Gui)
target_precompile_headers(kestrova_pch PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch.h)

function(kestrova_use_pch target)
  target_precompile_headers(${target} REUSE_FROM kestrova_pch)
endfunction()

# The test programs' own precompiled header adds GoogleTest. In the sanitizer build their code
# compiles without optimisation: most of it is GoogleTest's assertions, which cost the sanitizers
# more to optimise than any other code of the tree (about 40% of a test file's compile time), while
# what the tests exercise comes optimised from the libraries. A header compiled at one level of
# optimisation does not serve files compiled at another, hence the second header.
if(KESTROVA_TESTS)
  set(KESTROVA_TEST_COMPILE_OPTIONS)
  if(KESTROVA_SANITIZE OR KESTROVA_SANITIZER)
    set(KESTROVA_TEST_COMPILE_OPTIONS -O0)
  endif()
  add_library(kestrova_test_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
  target_link_libraries(kestrova_test_pch PUBLIC Qt6::Core Qt6::Gui GTest::gtest)
  target_compile_options(kestrova_test_pch PRIVATE ${KESTROVA_TEST_COMPILE_OPTIONS})
  target_precompile_headers(kestrova_test_pch PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch.h <gtest/gtest.h>)
endif()

function(kestrova_use_test_pch target)
  target_compile_options(${target} PRIVATE ${KESTROVA_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${target} REUSE_FROM kestrova_test_pch)
endfunction()

# NO_UNITY: the folder's files compile one by one, for a folder whose files repeat each other's
# private names by design (such as libraries that each fill the same table of entry points).
# TEST_GROUP_CASES <n>: the folder's test cases run in groups of n instead of
# KESTROVA_TEST_GROUP_CASES, for a folder whose cases each take long (media encoding under the
# sanitizers): smaller groups spread them over the cores instead of one process setting the test
# phase's wall time.
function(kestrova_module target)
  cmake_parse_arguments(ARG "NO_UNITY" "TEST_GROUP_CASES" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(_lib_sources)
  set(_test_sources)
  set(_bench_sources)
  set(_fuzz_sources)
  foreach(_f ${_all})
    if(_f MATCHES "_test\\.cpp$")
      list(APPEND _test_sources ${_f})
    elseif(_f MATCHES "_bench\\.cpp$")
      list(APPEND _bench_sources ${_f})
    elseif(_f MATCHES "_fuzz\\.cpp$")
      list(APPEND _fuzz_sources ${_f})
    else()
      list(APPEND _lib_sources ${_f})
    endif()
  endforeach()

  if(NOT _lib_sources)
    # A folder whose library has no source yet builds nothing.
    return()
  endif()

  set(_lib_compiled ${_lib_sources})
  set(_test_compiled ${_test_sources})
  if(NOT ARG_NO_UNITY AND NOT KESTROVA_FUZZ)
    kestrova_batched_sources(${target} _lib_compiled ${_lib_sources})
    kestrova_batched_sources(${target}_tests _test_compiled ${_test_sources})
  endif()
  add_library(${target} STATIC ${_lib_compiled})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Qt6::Core)

  if(KESTROVA_FUZZ)
    # Fuzz builds only compile the libraries and the fuzz targets.
    foreach(_f ${_fuzz_sources})
      get_filename_component(_name ${_f} NAME_WE)
      add_executable(${_name} ${_f})
      target_link_options(${_name} PRIVATE -fsanitize=fuzzer)
      target_link_libraries(${_name} PRIVATE ${target})
    endforeach()
    return()
  endif()

  kestrova_use_pch(${target})
  if(NOT ARG_NO_UNITY)
    kestrova_use_unity(${target})
  endif()

  if(KESTROVA_TESTS AND _test_sources)
    add_executable(${target}_tests ${_test_compiled})
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gmock GTest::gtest_main)
    kestrova_use_test_pch(${target}_tests)
    if(NOT ARG_NO_UNITY)
      kestrova_use_unity(${target}_tests)
    endif()
    if(ARG_TEST_GROUP_CASES)
      kestrova_add_test_groups(${target} ${target}_tests ${ARG_TEST_GROUP_CASES})
    else()
      kestrova_add_test_groups(${target} ${target}_tests)
    endif()
  endif()

  if(KESTROVA_BENCHMARKS)
    foreach(_f ${_bench_sources})
      get_filename_component(_name ${_f} NAME_WE)
      add_executable(${_name} ${_f})
      target_link_libraries(${_name} PRIVATE ${target} benchmark::benchmark)
    endforeach()
  endif()
endfunction()

# Adds every sub-folder that has a CMakeLists.txt of its own.
function(kestrova_add_component_folders)
  file(GLOB _children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(_child ${_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endfunction()

# Compiles the pictures resources/pictures/<name>.png (or <name>.jpg for a JPEG resource) into
# `target` under their resource names (":/<name>").
function(kestrova_add_pictures target)
  set(_files)
  foreach(_name ${ARGN})
    set(_file ${CMAKE_SOURCE_DIR}/resources/pictures/${_name}.png)
    if(NOT EXISTS ${_file})
      set(_file ${CMAKE_SOURCE_DIR}/resources/pictures/${_name}.jpg)
    endif()
    set_source_files_properties(${_file} PROPERTIES QT_RESOURCE_ALIAS ${_name})
    list(APPEND _files ${_file})
  endforeach()
  qt_add_resources(${target} ${target}_pictures PREFIX / FILES ${_files})
endfunction()
