# Layers: which headers each module may include, enforced by the compiler.
#
# A module that may not use a library must not merely leave it off its link line: every SDL, GL and Bullet
# header is reachable from /usr/include under some name (<SDL2/SDL.h>, <epoxy/gl.h>, <GLES3/gl3.h>,
# <bullet/btBulletDynamicsCommon.h>), so an #include would still compile. Instead each module gets folders of
# "poison" headers first on its own include path: one file for every header the forbidden library installs (or
# for every header of a forbidden module of ours), under every name it can be reached by, each holding an
# #error that states the rule. An #include of a forbidden header, direct or through another header, therefore
# fails the build at that line with that message, and an allowed one never sees the poison folders.
#
#   stl_layer(<target> FOLDER <folder> MAY_INCLUDE <our folders...> [DENY <sdl|gl|bullet>...])
#     Our folders not listed after MAY_INCLUDE (of engine vehicle splines sdk game content backends app) and
#     the listed libraries become poison for <target>'s own sources. Consumers of <target> are not affected.
#     The rule is per target: sources that need another rule (Bullet in engine/physics/) are a target of their
#     own (stl_module's APART), so that every source of a target compiles with the same flags.
#
# The poison folders live in the build tree (build/<preset>/layers/) and are regenerated at configure time
# from the headers actually installed and present in the tree; a header added to one of our folders re-runs
# the configure step (CONFIGURE_DEPENDS), so it is poisoned for the modules below it from the next build on.

set(STL_LAYER_FOLDERS engine vehicle splines sdk game content backends app)
set(STL_LAYER_DIR "${CMAKE_BINARY_DIR}/layers")
set(STL_LAYER_SEE "see \\\"Layers\\\" in README.md")

# Writes one poison header per name into <dir> (and removes stale ones), only touching files that change.
function(_stl_poison_folder dir names message_prefix message_suffix)
  file(MAKE_DIRECTORY "${dir}")
  file(GLOB_RECURSE existing LIST_DIRECTORIES false RELATIVE "${dir}" "${dir}/*")
  foreach(name IN LISTS names)
    file(CONFIGURE OUTPUT "${dir}/${name}"
      CONTENT "#error \"${message_prefix}${name}${message_suffix}\"\n" @ONLY)
  endforeach()
  if(existing)
    list(REMOVE_ITEM existing ${names})
    foreach(stale IN LISTS existing)
      file(REMOVE "${dir}/${stale}")
    endforeach()
  endif()
endfunction()

# Header names of an installed library: every header under <root>, relative to it, optionally also prefixed.
function(_stl_headers_under out root prefix with_bare)
  set(names "")
  if(IS_DIRECTORY "${root}")
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*.h" "${root}/*.hpp")
    foreach(f IN LISTS found)
      if(prefix)
        list(APPEND names "${prefix}/${f}")
      endif()
      if(with_bare)
        list(APPEND names "${f}")
      endif()
    endforeach()
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The three third-party poison folders, shared by every module that denies them.
function(_stl_make_library_poison)
  set(search_dirs ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES} /usr/include /usr/local/include)
  list(REMOVE_DUPLICATES search_dirs)
  set(rule "Only backends/ may include SDL and GL headers and only engine/physics/ Bullet headers; \
game/ and content/ none of them (${STL_LAYER_SEE})")

  # SDL (and SDL_mixer, which installs beside it): <SDL2/SDL.h> and, with SDL's own include dir, <SDL.h>.
  set(sdl_names "")
  foreach(base IN LISTS search_dirs)
    _stl_headers_under(n "${base}/SDL2" "SDL2" TRUE)
    list(APPEND sdl_names ${n})
  endforeach()
  list(REMOVE_DUPLICATES sdl_names)
  _stl_poison_folder("${STL_LAYER_DIR}/deny-sdl" "${sdl_names}" "layer rule: <" "> is an SDL header. ${rule}")

  # GL: desktop GL, GLES 2/3, EGL, Khronos platform and libepoxy headers.
  set(gl_names "")
  foreach(base IN LISTS search_dirs)
    foreach(sub GL GLES GLES2 GLES3 EGL KHR epoxy)
      _stl_headers_under(n "${base}/${sub}" "${sub}" FALSE)
      list(APPEND gl_names ${n})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES gl_names)
  _stl_poison_folder("${STL_LAYER_DIR}/deny-gl" "${gl_names}" "layer rule: <" "> is a GL header. ${rule}")

  # Bullet: <bullet/btBulletDynamicsCommon.h> and, with Bullet's include dir, <btBulletDynamicsCommon.h>.
  set(bullet_names "")
  foreach(base IN LISTS search_dirs BULLET_INCLUDE_DIRS)
    if(base MATCHES "/bullet$")
      get_filename_component(base "${base}" DIRECTORY)
    endif()
    _stl_headers_under(n "${base}/bullet" "bullet" TRUE)
    list(APPEND bullet_names ${n})
  endforeach()
  list(REMOVE_DUPLICATES bullet_names)
  _stl_poison_folder("${STL_LAYER_DIR}/deny-bullet" "${bullet_names}" "layer rule: <" "> is a Bullet header. ${rule}")
endfunction()

# Headers of one of our folders, as included ("game/profile/user_data.h").
function(_stl_our_headers out folder)
  file(GLOB_RECURSE found LIST_DIRECTORIES false CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}"
    "${CMAKE_SOURCE_DIR}/${folder}/*.h" "${CMAKE_SOURCE_DIR}/${folder}/*.hpp")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(_stl_deny_dirs out)
  get_property(made GLOBAL PROPERTY STL_LAYER_LIBRARY_POISON)
  if(NOT made)
    _stl_make_library_poison()
    set_property(GLOBAL PROPERTY STL_LAYER_LIBRARY_POISON TRUE)
  endif()
  set(dirs "")
  foreach(lib IN LISTS ARGN)
    if(NOT lib MATCHES "^(sdl|gl|bullet)$")
      message(FATAL_ERROR "stl_layer: unknown library '${lib}' (expected sdl, gl or bullet)")
    endif()
    list(APPEND dirs "${STL_LAYER_DIR}/deny-${lib}")
  endforeach()
  set(${out} "${dirs}" PARENT_SCOPE)
endfunction()

function(stl_layer target)
  cmake_parse_arguments(L "" "FOLDER" "MAY_INCLUDE;DENY" ${ARGN})
  set(allowed "${L_MAY_INCLUDE}")
  list(JOIN allowed "/, " allowed_text)
  set(names "")
  foreach(folder IN LISTS STL_LAYER_FOLDERS)
    if(NOT folder IN_LIST allowed)
      _stl_our_headers(n "${folder}")
      list(APPEND names ${n})
    endif()
  endforeach()
  set(module_folder "${L_FOLDER}")
  set(dir "${STL_LAYER_DIR}/${target}")
  _stl_poison_folder("${dir}" "${names}" "layer rule: ${module_folder}/ may not include \\\""
    "\\\"; it may include ${allowed_text}/ headers only (${STL_LAYER_SEE})")
  _stl_deny_dirs(deny ${L_DENY})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()  # no sources of its own yet
  endif()
  target_include_directories(${target} BEFORE PRIVATE "${dir}" ${deny})
endfunction()

# stl_layer_probe(<name> <target> <include>): a test that the rule holds. It compiles a one-line source,
# `#include <include>`, with <target>'s include path (poison folders first), and passes only when the build
# stops with the rule's message. The probe is built on demand by the test, never by the default build.
function(stl_layer_probe name target include)
  set(src "${STL_LAYER_DIR}/probes/${name}.cpp")
  file(CONFIGURE OUTPUT "${src}" CONTENT "#include ${include}\n" @ONLY)
  add_library(layer_probe_${name} OBJECT EXCLUDE_FROM_ALL "${src}")
  target_include_directories(layer_probe_${name} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  string(REGEX REPLACE "^[<\"](.*)[>\"]$" "\\1" bare "${include}")
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" bare_re "${bare}")
  add_test(NAME layers.${name}
    COMMAND "${CMAKE_COMMAND}" --build "${CMAKE_BINARY_DIR}" --target layer_probe_${name})
  # Two builds in one tree at once would fight over its lock files.
  set_tests_properties(layers.${name} PROPERTIES
    PASS_REGULAR_EXPRESSION "error: #error \"layer rule: [^\n]*${bare_re}" RESOURCE_LOCK stl_build_tree)
endfunction()
