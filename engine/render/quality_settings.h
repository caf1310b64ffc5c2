// QualitySettings: the graphics quality levels. The current level is the current engine's
// `facts().qualityLevel` (the settings screen and the boot set it; a new engine starts at 1, "Medium"); the
// renderer reads the level's values every frame. The table of levels never changes.
//
//   0 "Low"     3D drawn at 70% of the window resolution and scaled up, half the particles, no specular
//               highlights, no fog
//   1 "Medium"  full resolution, three quarters of the particles, no specular highlights
//   2 "High"    full resolution, every particle, specular highlights and fog as the scene asks
// The interface is always drawn at full resolution.
#pragma once

#include <string>
#include <vector>

namespace engine {

struct QualityLevel {
    std::string name;
    float resolutionScale = 1.0f;
    float particleEmissionScale = 1.0f;
    bool specularHighlights = true;
    bool fog = true;
    bool blobShadows = true;
};

class QualitySettings {
public:
    static int count();
    static const std::vector<std::string>& names();
    static const QualityLevel& level(int index);  // clamped
    // The current engine's level; without an engine, the level a new engine starts with.
    static int GetQualityLevel();
    static const QualityLevel& current() { return level(GetQualityLevel()); }
    // Clamped to the levels that exist. Without an engine nothing changes (an error is logged).
    static void SetQualityLevel(int index);
};

}  // namespace engine
