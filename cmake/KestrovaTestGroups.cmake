# Run by CTest (not by CMake) before it runs the tests of a folder: lists the cases of one test
# program and declares them as a few CTest entries, so that a process starts per group of cases
# instead of per case. Each entry runs the program with a --gtest_filter of whole test suites;
# GoogleTest prints the name of every case it runs and of every case that failed, so
# `ctest --output-on-failure` shows which case failed (or which one was running when the process
# died).
#
# Groups: the suites of the program in their order, gathered until a group holds at least
# KESTROVA_TEST_GROUP_CASES cases; a suite of more than twice that many cases is split into
# shards of about that size (GoogleTest's GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX). An entry is named
# after the program and its suites: "<program>.<suite>[+<suite>...]" and "<program>.<suite>#<i>/<n>"
# for a shard, so that `ctest -R <suite>` picks the entry holding a suite.
#
# The list is made again only when the program is newer than it. A program that cannot list its
# cases gives one entry that fails and shows why.
#
# Variables (set by the include file that KestrovaModule.cmake writes):
#   _KTG_EXECUTABLE  the test program
#   _KTG_NAME        the entry prefix (the program's folder library, e.g. foundation_threads)
#   _KTG_WORKDIR     where the tests run
#   _KTG_ENV         the environment of every entry (a list of NAME=VALUE)
#   _KTG_CASES       the group size
#   _KTG_LIST        the JSON list of cases written by the program
#   _KTG_TESTS       the CTest declarations made from it
#   _KTG_CMAKE       the cmake program

function(_ktg_quote out value)
  # A bracket argument whose fence does not occur in the value.
  set(fence "=")
  while(value MATCHES "]${fence}]")
    string(APPEND fence "=")
  endwhile()
  set(${out} "[${fence}[${value}]${fence}]" PARENT_SCOPE)
endfunction()

function(_ktg_add_entry name filter shard_index shard_total cases)
  _ktg_quote(q_name "${_KTG_NAME}.${name}")
  _ktg_quote(q_exe "${_KTG_EXECUTABLE}")
  _ktg_quote(q_filter "--gtest_filter=${filter}")
  set(env ${_KTG_ENV})
  if(shard_total GREATER 1)
    list(APPEND env "GTEST_TOTAL_SHARDS=${shard_total}" "GTEST_SHARD_INDEX=${shard_index}")
  endif()
  _ktg_quote(q_env "${env}")
  _ktg_quote(q_dir "${_KTG_WORKDIR}")
  # The number of cases is the cost CTest starts the biggest entries first by, until it has
  # measured times of its own. An entry may take the ten minutes a single case may take, and half
  # a minute more for each further case.
  math(EXPR timeout "600 + 30 * (${cases} - 1)")
  string(APPEND _ktg_script
    "add_test(${q_name} ${q_exe} ${q_filter} --gtest_color=no)\n"
    "set_tests_properties(${q_name} PROPERTIES WORKING_DIRECTORY ${q_dir} ENVIRONMENT ${q_env} "
    "COST ${cases} TIMEOUT ${timeout} LABELS ${_KTG_NAME})\n")
  set(_ktg_script "${_ktg_script}" PARENT_SCOPE)
endfunction()

function(_ktg_discover)
  set(_ktg_script "")
  file(REMOVE "${_KTG_LIST}")
  execute_process(
    COMMAND env ${_KTG_ENV} "${_KTG_EXECUTABLE}" --gtest_list_tests "--gtest_output=json:${_KTG_LIST}"
    WORKING_DIRECTORY "${_KTG_WORKDIR}"
    TIMEOUT 120
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    RESULT_VARIABLE result)
  set(json "")
  if(result EQUAL 0 AND EXISTS "${_KTG_LIST}")
    file(READ "${_KTG_LIST}" json)
  endif()
  string(JSON suites ERROR_VARIABLE json_error GET "${json}" testsuites)
  if(NOT result EQUAL 0 OR json_error)
    # One failing entry carries the reason, so the run cannot pass without these tests.
    _ktg_quote(q_name "${_KTG_NAME}.listing")
    _ktg_quote(q_message "${_KTG_EXECUTABLE} could not list its tests (${result}): ${output}")
    file(WRITE "${_KTG_TESTS}"
      "add_test(${q_name} ${_KTG_CMAKE} -E echo ${q_message})\n"
      "set_tests_properties(${q_name} PROPERTIES WILL_FAIL TRUE)\n")
    file(REMOVE "${_KTG_LIST}")
    return()
  endif()

  string(JSON suite_count LENGTH "${suites}")
  set(group_names "")
  set(group_filter "")
  set(group_cases 0)
  if(suite_count GREATER 0)
    math(EXPR last "${suite_count} - 1")
    foreach(i RANGE ${last})
      string(JSON suite GET "${suites}" ${i} name)
      string(JSON cases GET "${suites}" ${i} tests)
      math(EXPR big "2 * ${_KTG_CASES}")
      if(cases GREATER big)
        math(EXPR shards "(${cases} + ${_KTG_CASES} - 1) / ${_KTG_CASES}")
        math(EXPR last_shard "${shards} - 1")
        math(EXPR shard_cases "(${cases} + ${shards} - 1) / ${shards}")
        foreach(shard RANGE ${last_shard})
          math(EXPR number "${shard} + 1")
          _ktg_add_entry("${suite}#${number}/${shards}" "${suite}.*" ${shard} ${shards} ${shard_cases})
        endforeach()
        continue()
      endif()
      if(group_names)
        string(APPEND group_names "+")
        string(APPEND group_filter ":")
      endif()
      string(APPEND group_names "${suite}")
      string(APPEND group_filter "${suite}.*")
      math(EXPR group_cases "${group_cases} + ${cases}")
      if(NOT group_cases LESS _KTG_CASES)
        _ktg_add_entry("${group_names}" "${group_filter}" 0 1 ${group_cases})
        set(group_names "")
        set(group_filter "")
        set(group_cases 0)
      endif()
    endforeach()
  endif()
  if(group_names)
    _ktg_add_entry("${group_names}" "${group_filter}" 0 1 ${group_cases})
  endif()
  file(WRITE "${_KTG_TESTS}" "${_ktg_script}")
endfunction()

if(NOT EXISTS "${_KTG_TESTS}" OR NOT EXISTS "${_KTG_LIST}" OR "${_KTG_EXECUTABLE}" IS_NEWER_THAN "${_KTG_TESTS}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${_KTG_TESTS}" OR "${CMAKE_PARENT_LIST_FILE}" IS_NEWER_THAN "${_KTG_TESTS}")
  _ktg_discover()
endif()
include("${_KTG_TESTS}")
