// The per-user data folder (settings.db, analytics.jsonl, captures), as the installed platform finds it
// (engine/platform/platform.h; on a desktop: --data-dir, $STUNTLINE_DATA_DIR, $XDG_DATA_HOME/stuntline, then
// ~/.local/share/stuntline, see backends/common/desktop_platform.h).
#pragma once

#include "engine/platform/platform.h"

namespace engine {

// The folder, created with its parents when missing.
DataDirResult DataDir();

}  // namespace engine
