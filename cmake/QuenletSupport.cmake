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
  # Every Windows program lands next to the installer, so tests and tools find
  # each other beside their own executable.
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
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
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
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
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
  else()
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
  endif()
endfunction()
