# Precompiled headers. Almost every source of ours pulls in the same standard headers; every test also
# GoogleTest and GoogleMock. They are parsed once per build tree instead of once
# per source file: one header for the modules (compiled with stl_engine, reused by the modules built with the
# same flags) and one for the test programs (compiled with stl_test_support). Heavy headers that only a few
# sources include (nlohmann/json, Bullet, SDL) stay out: loading them into every source costs more than it saves.
# The poison folders of cmake/Layers.cmake are unaffected: nothing here is a header a layer forbids.
#
# On by default only in unoptimised builds (debug, and the sanitizer trees asan / ci-asan), where parsing is
# most of a source's compile time. In optimised builds GCC 12 forgets, for code it inlines out of a
# precompiled standard header, that the code is a system header's, and reports that code's false positives
# (-Warray-bounds in std::string's operator+, for one), which -Werror turns into a failed build.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(stl_pch_default ON)
else()
  set(stl_pch_default OFF)
endif()
option(STL_PCH "Precompile the common standard library and GoogleTest headers" ${stl_pch_default})

set(STL_PCH_HEADERS
  <algorithm> <array> <atomic> <cmath> <cstdint> <cstdlib> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <set> <sstream> <string> <string_view> <unordered_map> <utility> <vector>)
set(STL_PCH_TEST_HEADERS ${STL_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

function(_stl_has_sources out target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# stl_pch_owner(<name> [TESTS] [LINKS <targets...>]): a target that only compiles a precompiled header, for the
# targets stl_pch_reuse() hands it to. GCC refuses a precompiled header in a source that lacks one of the
# macros it was compiled with (and -Werror=invalid-pch then fails the build), so the owner carries no macro of
# its own: only our warning flags and those of LINKS, which every user must also have (GoogleTest's, for the
# tests).
function(stl_pch_owner name)
  if(NOT STL_PCH)
    return()
  endif()
  cmake_parse_arguments(P "TESTS" "" "LINKS" ${ARGN})
  set(src "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
  file(CONFIGURE OUTPUT "${src}" CONTENT "// Compiles the precompiled header that ${name} hands out.\n" @ONLY)
  add_library(${name} OBJECT "${src}")
  target_link_libraries(${name} PRIVATE stl_warnings ${P_LINKS})  # -Wpedantic changes predefined macros
  if(P_TESTS)
    target_precompile_headers(${name} PRIVATE ${STL_PCH_TEST_HEADERS})
  else()
    target_precompile_headers(${name} PRIVATE ${STL_PCH_HEADERS})
  endif()
endfunction()

# stl_pch(<target>): <target> compiles its own precompiled header (for a target built with its own flags).
function(stl_pch target)
  _stl_has_sources(has ${target})
  if(NOT STL_PCH OR NOT has)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${STL_PCH_HEADERS})
endfunction()

# stl_pch_reuse(<owner> <targets...>): the targets use the owner's precompiled header.
function(stl_pch_reuse owner)
  if(NOT STL_PCH)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    _stl_has_sources(has ${target})
    if(has)
      target_precompile_headers(${target} REUSE_FROM ${owner})
    endif()
  endforeach()
endfunction()
