# UQARN_SANITIZE: every program and test built with the address and undefined-behaviour sanitizers,
# so that the whole test suite runs once under them (scripts/test, in build-asan). Undefined
# behaviour ends the test that shows it, as a memory fault does.
option(UQARN_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(UQARN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # GCC 12 sees the sanitizers' checks as paths the program can take and warns of overflows and
  # uninitialised values on them (in std::vector::resize and std::regex of the tests); the normal
  # build keeps these warnings as errors, and this one reports what really happens at run time.
  add_compile_options(-Wno-error=maybe-uninitialized -Wno-error=stringop-overflow)
  # Every program carries the sanitizers' settings (sanitizer_defaults.cpp), so that a test and each
  # program it starts run alike whatever their environment.
  add_library(uqarn_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.cpp)
  link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:uqarn_sanitizer_defaults>")
endif()
