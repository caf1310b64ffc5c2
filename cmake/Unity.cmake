# Unity builds (-DCMAKE_UNITY_BUILD=ON, which the ci presets set): each target's sources are compiled in batches,
# one generated source #including several of ours, so the headers they share are parsed and their inline code
# compiled once per batch instead of once per source. On a two-core machine that roughly halves the build.
#
# Sources of one batch share a translation unit, so two of them defining the same file-local name (in an
# anonymous namespace, or static) clash. The sources listed below are compiled on their own instead. A source
# added later that clashes fails the unity build with "redefinition of" or "ambiguating new declaration":
# rename the helper or add the source here.
set(STL_UNITY_APART
  content/home_scene/customize_builder.cpp
  content/home_scene/home_config.cpp
  content/home_scene/home_scene.cpp
  content/levels/level_loader.cpp
  engine/audio/music.cpp
  engine/ui/canvas.cpp
  game/ads/ads_manager_admob.cpp
  game/frontend/main_menu_manager.cpp
  game/garage/garage_controller.cpp
  sdk/toast.cpp
  splines/spline.cpp
  splines/track_shapes.cpp
  tests/cameras/chase_camera_test.cpp
  tests/cameras/level_intro_test.cpp
  tests/render/ui_draw_test.cpp
  tests/splines/spline_test.cpp
  tests/splines/track_shapes_test.cpp
  tests/vehicle/drivetrain_test.cpp
  vehicle/car_body_params.cpp
  vehicle/car_dashboard.cpp
)

# GCC reports a class that uses a type of an anonymous namespace as a possible ODR fault unless the class is in
# the main source file; in a unity batch every source is an #included one, so every test fixture in an anonymous
# namespace would be reported. Trees built without batches (release, debug) keep the warning.
function(stl_unity_setup)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(stl_warnings INTERFACE -Wno-subobject-linkage)
  endif()
endfunction()

# Applied once every target exists (source properties belong to the folder that made the target).
function(stl_unity_apply)
  if(NOT CMAKE_UNITY_BUILD OR NOT STL_UNITY_APART)
    return()
  endif()
  set(files "")
  foreach(f IN LISTS STL_UNITY_APART)
    if(NOT EXISTS "${CMAKE_SOURCE_DIR}/${f}")
      message(FATAL_ERROR "cmake/Unity.cmake: ${f} is listed in STL_UNITY_APART but does not exist")
    endif()
    list(APPEND files "${CMAKE_SOURCE_DIR}/${f}")
  endforeach()
  set(dirs "${CMAKE_SOURCE_DIR}")
  foreach(sub tests bench)
    if(EXISTS "${CMAKE_BINARY_DIR}/${sub}")
      list(APPEND dirs "${CMAKE_SOURCE_DIR}/${sub}")
    endif()
  endforeach()
  set_source_files_properties(${files} DIRECTORY ${dirs} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
