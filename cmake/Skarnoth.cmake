# Shared build helpers. Every source folder is one static library made with
# skarnoth_library(); executables link all of them whole (components register
# themselves with static registrars, which a plain static link would drop).

set(SKARNOTH_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
# GCC 12 at -O2 reports overlapping copies inside std::string for
# `"literal" + std::string` that cannot happen (a known false positive of
# that release); it stays a warning there rather than failing the build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND SKARNOTH_WARNINGS -Wno-error=restrict)
endif()
set(SKARNOTH_ASSETS_DIR "${CMAKE_SOURCE_DIR}/assets" CACHE PATH "Resources root used when no other is given")

function(skarnoth_apply_flags target)
  target_compile_options(${target} PRIVATE ${SKARNOTH_WARNINGS})
  if(SKARNOTH_SANITIZE)
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# skarnoth_library(name SOURCES ... DEPS ...)
function(skarnoth_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  skarnoth_apply_flags(${name})
  set_property(GLOBAL APPEND PROPERTY SKARNOTH_LIBRARIES ${name})
endfunction()

# Links every project library into an executable, whole, so that static
# component registrars run.
function(skarnoth_link_all target)
  get_property(libs GLOBAL PROPERTY SKARNOTH_LIBRARIES)
  target_link_libraries(${target} PRIVATE -Wl,--whole-archive ${libs} -Wl,--no-whole-archive)
  skarnoth_apply_flags(${target})
endfunction()

# skarnoth_test(name SOURCES ...): one GoogleTest program, each test its own CTest case.
function(skarnoth_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/TestEnvironment.cpp)
  skarnoth_link_all(${name})
  target_link_libraries(${name} PRIVATE skarnoth_test_support ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE SKARNOTH_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
                                             SKARNOTH_ASSETS="${SKARNOTH_ASSETS_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
endfunction()

# skarnoth_bench(name SOURCES ...)
function(skarnoth_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  skarnoth_link_all(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE SKARNOTH_ASSETS="${SKARNOTH_ASSETS_DIR}")
endfunction()
