# One static library per source folder: every .cpp under it belongs to it.
function(pelloran_module name)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER _sources EXCLUDE REGEX ".*/main\\.cpp$")
  if(NOT _sources)
    set(_sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(pelloran_${name} STATIC ${_sources})
  target_link_libraries(pelloran_${name} PUBLIC pelloran_options)
endfunction()

# One test program per tests/ folder, mirroring src/:
#   pelloran_test_folder(name library... [TEST_FILTER filter])
# TEST_FILTER leaves the tests it excludes to be registered by the folder
# itself (those that need a wrapper, such as an X display).
function(pelloran_test_folder name)
  cmake_parse_arguments(PARSE_ARGV 1 _arg "" "TEST_FILTER" "")
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(tests_${name} ${_sources})
  target_link_libraries(tests_${name} PRIVATE ${_arg_UNPARSED_ARGUMENTS} pelloran_test_support pelloran_test_main)
  # Pictures and other output a test keeps for a person to look at.
  set(_output ${CMAKE_CURRENT_BINARY_DIR}/output)
  file(MAKE_DIRECTORY ${_output})
  target_compile_definitions(tests_${name} PRIVATE PELLORAN_TEST_OUTPUT_DIR="${_output}")
  if(DEFINED _arg_TEST_FILTER)
    gtest_discover_tests(tests_${name} DISCOVERY_TIMEOUT 60 TEST_FILTER ${_arg_TEST_FILTER} PROPERTIES TIMEOUT 300)
  else()
    gtest_discover_tests(tests_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
