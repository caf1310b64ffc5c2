# Where the game finds its data, in the build tree and once installed (backends/common/desktop_platform.h).
#
# Build tree: the binary finds the source checkout's content/ and config/ through `stuntline-data-root`, a file in
# the build folder holding the checkout's path relative to that folder (so a checkout moved together with its
# build folder still works). Nothing absolute is compiled into the binary.
#
# Installed tree (`cmake --install build/release --prefix PREFIX`):
#   PREFIX/bin/stuntline
#   PREFIX/share/stuntline/content/...           levels, cars (and fonts/ when the game ships any)
#   PREFIX/share/stuntline/config/deployment.json
#   PREFIX/share/applications/stuntline.desktop
#   PREFIX/share/icons/hicolor/scalable/apps/stuntline.svg
# The binary finds PREFIX/share/stuntline from its own folder (../share/stuntline), so the tree may be moved or
# copied anywhere. Text is drawn with the Debian DejaVu and Font Awesome fonts (fonts-dejavu-core,
# fonts-font-awesome), which the game does not ship.
include(GNUInstallDirs)

file(RELATIVE_PATH _stl_data_root "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}")
if(_stl_data_root STREQUAL "")
  set(_stl_data_root ".")
endif()
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/stuntline-data-root" CONTENT "${_stl_data_root}\n")

install(TARGETS stuntline RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# Content is data only: the scene builders' sources beside it stay behind.
install(DIRECTORY "${CMAKE_SOURCE_DIR}/content/" DESTINATION "${CMAKE_INSTALL_DATADIR}/stuntline/content"
  FILES_MATCHING PATTERN "*.json" PATTERN "*.png" PATTERN "*.ttf" PATTERN "*.otf" PATTERN "*.wav" PATTERN "*.ogg")
install(FILES "${CMAKE_SOURCE_DIR}/config/deployment.json" DESTINATION "${CMAKE_INSTALL_DATADIR}/stuntline/config")
install(FILES "${CMAKE_SOURCE_DIR}/dist/linux/stuntline.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_SOURCE_DIR}/dist/linux/stuntline.svg"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
