# tamsel_library(NAME DIR [LINKS ...]): one static library per top-level folder,
# built from every source below that folder, except sub-folders that are
# libraries of their own (they have a CMakeLists.txt). The links between
# libraries are the links between subsystems, so they are spelled out at each call.
function(tamsel_library name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB_RECURSE own_lists ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file ${own_lists})
    get_filename_component(sub_dir ${list_file} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${sub_dir}/")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# tamsel_test(NAME DIR LINKS ...): one test executable per test folder (and
# per sub-folder with a CMakeLists.txt of its own).
function(tamsel_test name dir)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  # A sub-folder with a CMakeLists.txt of its own is a test program of its own.
  file(GLOB_RECURSE own_lists ${dir}/*/CMakeLists.txt)
  foreach(list_file ${own_lists})
    get_filename_component(sub_dir ${list_file} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${sub_dir}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} engine_testing GTest::gtest GTest::gmock GTest::gtest_main)
  # Tests find the source tree (samples) and the build tree (tools) through these.
  # One value per property: a list in ENVIRONMENT would reach the tests as its first entry only.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "TAMSEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               ENVIRONMENT_MODIFICATION "TAMSEL_BUILD_DIR=set:${PROJECT_BINARY_DIR}")
endfunction()
