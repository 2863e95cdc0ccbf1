# Run by CTest as it reads the tests (vek_add_tests writes the include file that sets the
# variables): registers one CTest test per GoogleTest suite of a test program, named
# "<program>/<suite>" and running that suite's tests in one process. One process per suite
# instead of one per test spares the sanitizers' start-up and leak check of every test; a failing
# test is still named in the suite's output. The list of suites is asked of the program
# (--gtest_list_tests) whenever the program is newer than the list.
#
# In: VEK_TEST_PROGRAM, VEK_TEST_NAME, VEK_TEST_ENVIRONMENT (a list of NAME=value) and
# VEK_TEST_SUITES (the file that holds the list as CTest commands). No working folder is set: each
# program works in a temporary folder of its own (tests/support/TestMain.cpp).

if(NOT EXISTS "${VEK_TEST_PROGRAM}")
  add_test("${VEK_TEST_NAME}_NOT_BUILT" "${VEK_TEST_NAME}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${VEK_TEST_SUITES}" OR "${VEK_TEST_PROGRAM}" IS_NEWER_THAN "${VEK_TEST_SUITES}")
  set(listing "${VEK_TEST_SUITES}.json")
  file(REMOVE "${listing}")
  execute_process(COMMAND "${VEK_TEST_PROGRAM}" --gtest_list_tests "--gtest_output=json:${listing}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output
    TIMEOUT 120)
  if(NOT status EQUAL 0 OR NOT EXISTS "${listing}")
    # A test that fails and shows why, rather than a program whose tests silently vanish.
    add_test("${VEK_TEST_NAME}_CANNOT_LIST_ITS_TESTS" "${CMAKE_COMMAND}" -E echo "${output}")
    set_tests_properties("${VEK_TEST_NAME}_CANNOT_LIST_ITS_TESTS" PROPERTIES WILL_FAIL TRUE)
    return()
  endif()
  file(READ "${listing}" json)
  string(JSON count LENGTH "${json}" testsuites)
  set(commands "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON suite GET "${json}" testsuites ${i} name)
      set(test "${VEK_TEST_NAME}/${suite}")
      string(APPEND commands
        "add_test([==[${test}]==] [==[${VEK_TEST_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${test}]==] PROPERTIES ENVIRONMENT [==[${VEK_TEST_ENVIRONMENT}]==])\n")
    endforeach()
  endif()
  file(WRITE "${VEK_TEST_SUITES}" "${commands}")
endif()
include("${VEK_TEST_SUITES}")
