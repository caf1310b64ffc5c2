/*
 * Serves one shared, constant table of grip, steering and assist values by index.
 */
#include "vehicle/handling_presets.h"

#include <algorithm>

namespace engine {

const HandlingPreset& GetHandlingPreset(int index) {
    static const HandlingPreset kPresets[kHandlingPresetCount] = {
        {"Standard", 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.3f, 1.0f, 1.0f, true, 20.0f},
        {"Drift", 1.05f, 0.86f, 1.0f, 1.12f, 0.9f, 1.4f, 0.18f, 1.0f, 1.0f, false, 40.0f},
        {"Grip", 1.15f, 1.2f, 1.1f, 0.95f, 1.3f, 0.8f, 0.6f, 1.0f, 1.1f, true, 12.0f},
        {"Stunt", 1.05f, 1.05f, 1.05f, 1.0f, 1.15f, 1.0f, 0.4f, 1.6f, 1.35f, true, 18.0f},
    };
    // Clamping keeps the read in the table for any int: -1 gives row 0, 9 gives row 3.
    return kPresets[std::clamp(index, 0, kHandlingPresetCount - 1)];
}

}  // namespace engine
