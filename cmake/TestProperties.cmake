# Discovered gtest cases get their names only when CTest runs, and a list value (two labels,
# two resource locks) cannot pass through gtest_discover_tests' PROPERTIES: it is flattened
# and the properties after it are lost. Such properties are set by a small script that CTest
# runs after the discovery has defined the tests.
#
#   discovered_test_properties(TARGET LABELS "ui;gui" RESOURCE_LOCK "display;install_state" ...)
#
# The target's gtest_discover_tests must keep its default TEST_LIST (<target>_TESTS).
function(discovered_test_properties target)
  cmake_parse_arguments(ARG "" "" "LABELS;RESOURCE_LOCK;ENVIRONMENT" ${ARGN})
  set(props "")
  foreach(key LABELS RESOURCE_LOCK ENVIRONMENT)
    if(ARG_${key})
      string(APPEND props " ${key} \"${ARG_${key}}\"")
    endif()
  endforeach()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
  file(WRITE ${script}
    "if(DEFINED ${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES${props})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
