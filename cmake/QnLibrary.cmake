# Helpers that give every library of the workspace the same shape:
# include/<name>/*.hpp public, src/*.cpp private, tests/*.cpp one GoogleTest executable.

function(qn_warnings target)
  # g++ 12 reports false -Wrestrict hits inside std::string concatenation at -O3.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror
                                           $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
endfunction()

# qn_library(<folder-name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
function(qn_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  string(REPLACE "-" "_" target ${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  qn_warnings(${target})
endfunction()

# qn_library_tests(<target> [DEPS <targets>...]): tests/*.cpp of the current library.
function(qn_library_tests target)
  if(NOT QN_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT tests)
    return()
  endif()
  add_executable(${target}_tests ${tests})
  target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_include_directories(${target}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                     ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_compile_definitions(${target}_tests PRIVATE
    QN_TESTDATA_DIR="${QN_SHARED_DIR}/testdata"
    QN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  qn_warnings(${target}_tests)
  gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 600)
endfunction()
