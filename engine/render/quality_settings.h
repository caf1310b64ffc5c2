// QualitySettings: the graphics quality levels. The current level is the engine's `facts().qualityLevel`
// (the settings screen and the boot set it); the renderer reads the level's values every frame.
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
    // The current level (of the current engine; 2 without one).
    static int GetQualityLevel();
    static const QualityLevel& current() { return level(GetQualityLevel()); }
    // Clamped to the levels that exist.
    static void SetQualityLevel(int index);
};

}  // namespace engine
