# uqarn_library(<target> [DEPS <libs>...] [TEST_DEPS <libs>...] [EXCEPT <files>...])
#
# One folder, one library: every .cpp of the calling folder except *_test.cpp, *_main.cpp and the
# files named after EXCEPT (those of the folder's executable, which stands on a higher floor than
# its library) goes into the static library <target>; the folder's *_test.cpp files form
# <target>_tests, run by CTest.
# Tests run in a private HOME so that nothing reads or writes the developer's own settings; the
# sources and the build are known to them as UQARN_SOURCE_DIR and UQARN_BINARY_DIR.
function(uqarn_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;EXCEPT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(_test|_main)\\.cpp$")
  foreach(file IN LISTS ARG_EXCEPT)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  add_library(${target} STATIC ${sources})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  if(NOT UQARN_FUZZ)
    uqarn_tests(${target}_tests DEPS ${target} ${ARG_TEST_DEPS})
  endif()
endfunction()

# uqarn_tests(<target> DEPS <libs>...): the *_test.cpp files of the calling folder as one test program.
function(uqarn_tests target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT tests)
    return()
  endif()
  add_executable(${target} ${tests} ${CMAKE_SOURCE_DIR}/tests/support/test_environment.cpp)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Where the tests find the sources and the build (as macros and, through test_environment.cpp,
  # as environment variables); HOME is private to the tests.
  target_compile_definitions(${target} PRIVATE
    UQARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" UQARN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/test-home")
endfunction()
