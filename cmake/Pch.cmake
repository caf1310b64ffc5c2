# Precompiled headers. Almost every source of ours pulls in the same standard headers and fmt (through the
# log header); every test also GoogleTest and GoogleMock. They are parsed once per build tree instead of once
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
option(STL_PCH "Precompile the common standard, fmt and GoogleTest headers" ${stl_pch_default})

set(STL_PCH_HEADERS
  <algorithm> <array> <atomic> <cmath> <cstdint> <cstdlib> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <set> <sstream> <string> <string_view> <unordered_map> <utility> <vector>
  <fmt/format.h>)
set(STL_PCH_TEST_HEADERS ${STL_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

function(_stl_has_sources out target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# stl_pch(<target> [TESTS]): <target> compiles its own precompiled header.
function(stl_pch target)
  _stl_has_sources(has ${target})
  if(NOT STL_PCH OR NOT has)
    return()
  endif()
  if("TESTS" IN_LIST ARGN)
    target_precompile_headers(${target} PRIVATE ${STL_PCH_TEST_HEADERS})
  else()
    target_precompile_headers(${target} PRIVATE ${STL_PCH_HEADERS})
  endif()
endfunction()

# stl_pch_reuse(<from> <targets...>): the targets use <from>'s precompiled header (same compile flags).
function(stl_pch_reuse from)
  _stl_has_sources(from_has ${from})
  if(NOT STL_PCH OR NOT from_has)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    _stl_has_sources(has ${target})
    if(has)
      target_precompile_headers(${target} REUSE_FROM ${from})
    endif()
  endforeach()
endfunction()
