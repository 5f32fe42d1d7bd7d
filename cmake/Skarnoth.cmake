# Shared build helpers. Every source folder is one static library made with
# skarnoth_library(), whose DEPS name exactly the libraries its files
# include. Programs link libraries whole (components register themselves with
# static registrars, which a plain static link would drop): the game all of
# them, a test program those of its folder and below.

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
  set_property(GLOBAL PROPERTY SKARNOTH_DEPS_${name} ${ARG_DEPS})
endfunction()

# skarnoth_closure(out lib...): the project libraries given and every project
# library they depend on, directly or not.
function(skarnoth_closure out)
  get_property(all GLOBAL PROPERTY SKARNOTH_LIBRARIES)
  set(done "")
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo lib)
    if(lib IN_LIST done OR NOT lib IN_LIST all)
      continue()
    endif()
    list(APPEND done ${lib})
    get_property(deps GLOBAL PROPERTY SKARNOTH_DEPS_${lib})
    list(APPEND todo ${deps})
  endwhile()
  set(${out} ${done} PARENT_SCOPE)
endfunction()

# Links the given project libraries and all below them into an executable, whole.
function(skarnoth_link_whole target)
  skarnoth_closure(libs ${ARGN})
  target_link_libraries(${target} PRIVATE -Wl,--whole-archive ${libs} -Wl,--no-whole-archive)
  skarnoth_apply_flags(${target})
endfunction()

# Links every project library into an executable, whole, so that static
# component registrars run.
function(skarnoth_link_all target)
  get_property(libs GLOBAL PROPERTY SKARNOTH_LIBRARIES)
  target_link_libraries(${target} PRIVATE -Wl,--whole-archive ${libs} -Wl,--no-whole-archive)
  skarnoth_apply_flags(${target})
endfunction()

# skarnoth_test(name SOURCES ... LIBS ... [DEPS ...] [PROPERTIES ...]): one
# GoogleTest program linking the project libraries LIBS and those below them
# (whole) and other libraries DEPS; each test is its own CTest case, with the
# CTest PROPERTIES given.
function(skarnoth_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DEPS;PROPERTIES" ${ARGN})
  if(NOT ARG_LIBS)
    message(FATAL_ERROR "skarnoth_test(${name}): LIBS names the libraries it tests")
  endif()
  add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/TestEnvironment.cpp)
  # In optimized builds a test program's own files are compiled at -O1: the
  # libraries it tests keep the build's flags, and the test code, which
  # only drives them, compiles about a fifth faster.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O1>)
  skarnoth_link_whole(${name} ${ARG_LIBS})
  target_link_libraries(${name} PRIVATE skarnoth_test_support ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE SKARNOTH_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
                                             SKARNOTH_ASSETS="${SKARNOTH_ASSETS_DIR}")
  if(ARG_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${ARG_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

# skarnoth_bench(name SOURCES ...)
function(skarnoth_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  skarnoth_link_all(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE SKARNOTH_ASSETS="${SKARNOTH_ASSETS_DIR}")
endfunction()
