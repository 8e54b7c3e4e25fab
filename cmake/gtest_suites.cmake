# Run by ctest when it starts (a test include file): lists the cases of one
# GoogleTest program and adds one test per suite, which runs that suite's
# cases in one process. A case that fails is named in the output as
# "[  FAILED  ] Suite.Case". Set by the including file: exe, timeout, labels.
# ZENDRIL_GTEST_EXCLUDE (in ctest's environment): cases to leave out, as
# GoogleTest's filter patterns separated by colons.
execute_process(COMMAND "${exe}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  # Shown as a failing test, with the program's own words.
  add_test("${target}_listing" "${exe}" --gtest_list_tests)
  return()
endif()
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(exclude "$ENV{ZENDRIL_GTEST_EXCLUDE}")
foreach(line IN LISTS lines)
  # A suite's line ends with a dot, perhaps followed by its type parameter;
  # its cases follow, indented.
  if(line MATCHES "^([^ ]+)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    set(filter "${suite}.*")
    if(exclude)
      string(APPEND filter "-${exclude}")
    endif()
    add_test("${suite}" "${exe}" "--gtest_filter=${filter}")
    set_tests_properties("${suite}" PROPERTIES TIMEOUT "${timeout}" LABELS "${labels}")
  endif()
endforeach()
