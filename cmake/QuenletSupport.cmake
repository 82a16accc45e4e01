# Shared build settings and the helpers every folder uses.

set(QUENLET_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Wunused -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
if(QUENLET_WERROR)
  list(APPEND QUENLET_WARNINGS -Werror)
endif()

if(QUENLET_WINDOWS)
  # Unicode Win32 API, no min/max macros, Windows 10 API level; everything
  # linked statically so the executables need no MinGW DLLs.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
                          WINVER=0x0A00)
  add_link_options(-static -static-libgcc -static-libstdc++ $<$<CONFIG:Release,MinSizeRel>:-s>)
  # An installer runs from download folders beside whatever else landed
  # there: stack canaries (the check comes from the static libssp), checked
  # string and memory calls, and the image flags for a random high-entropy
  # base and non-executable data, spelt out so no toolchain default can drop
  # them (tests/shell_wine/check-exe.mjs checks the result).
  add_compile_options(-fstack-protector-strong)
  add_compile_definitions(_FORTIFY_SOURCE=2)
  add_link_options(-fstack-protector-strong -Wl,--dynamicbase -Wl,--high-entropy-va
                   -Wl,--nxcompat)
  # Every Windows program lands next to the installer, so tests and tools find
  # each other beside their own executable.
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()

# One time for everything the build stamps (PE headers, payload file times):
# SOURCE_DATE_EPOCH when set, else the last commit's time, so two builds of a
# commit agree byte for byte wherever and whenever they run. A new commit or
# checkout reconfigures, so an incremental build never keeps a stale time.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUENLET_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  if(NOT QUENLET_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds, not '${QUENLET_SOURCE_DATE_EPOCH}'")
  endif()
else()
  find_package(Git QUIET)
  set(QUENLET_SOURCE_DATE_EPOCH "")
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE QUENLET_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE _git_dir
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_git_dir AND EXISTS ${_git_dir}/logs/HEAD)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_git_dir}/logs/HEAD)
    endif()
  endif()
  if(NOT QUENLET_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(STATUS "No SOURCE_DATE_EPOCH and no git history: build time stamps are 0")
    set(QUENLET_SOURCE_DATE_EPOCH 0)
  endif()
endif()

if(QUENLET_WINDOWS)
  # ld stamps PE headers with SOURCE_DATE_EPOCH when it is set; source paths
  # never reach a binary, whichever folder the checkout lives in.
  set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUENLET_SOURCE_DATE_EPOCH})
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_C_LINKER_LAUNCHER})
  add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
endif()

# clang before 19 reports C++20 concepts as incomplete, which hides libstdc++
# 12's <expected>; clang 16 handles everything <expected> needs (conditionally
# trivial special members came in 16), so the fuzz build uses clang 16 and
# says concepts are there.
if(QUENLET_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-U__cpp_concepts> $<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>)
endif()

if(QUENLET_SANITIZE AND NOT QUENLET_WINDOWS)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# nlohmann-json is header-only; for the cross build only its own folder may be
# on the include path, never /usr/include as a whole.
set(QUENLET_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party_include)
file(MAKE_DIRECTORY ${QUENLET_THIRD_PARTY_INCLUDE})
if(NOT EXISTS ${QUENLET_THIRD_PARTY_INCLUDE}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${QUENLET_THIRD_PARTY_INCLUDE}/nlohmann SYMBOLIC)
endif()
add_library(quenlet_json INTERFACE)
target_include_directories(quenlet_json SYSTEM INTERFACE ${QUENLET_THIRD_PARTY_INCLUDE})
target_compile_definitions(quenlet_json INTERFACE JSON_USE_IMPLICIT_CONVERSIONS=0)

# A library of this project: warnings on, include root at src/.
function(quenlet_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${QUENLET_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# GoogleTest from Debian's sources, built with whichever compiler this build uses.
function(quenlet_enable_gtest)
  if(NOT TARGET gtest_main)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endif()
endfunction()

# A GoogleTest executable. On the Windows build ctest runs it under Wine.
function(quenlet_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  quenlet_enable_gtest()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QUENLET_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(QUENLET_WINDOWS)
    # Under Wine every process start is costly: one ctest entry per executable.
    # Wine reports a process that died of a stack overflow as exit code 0, so
    # success is GoogleTest's own closing line, not the exit code.
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                         PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests?\\."
                         FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
  else()
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()
