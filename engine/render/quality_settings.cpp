/*
 * Serves a fixed table of quality levels in which the row index is the level number, while the
 * chosen index lives in the current engine's facts. Lookups and changes clamp to the table, so a
 * number out of range still lands on an existing row.
 */
#include "engine/render/quality_settings.h"

#include <algorithm>

#include "engine/core/engine.h"

namespace engine {

namespace {
const std::vector<QualityLevel>& Levels() {
    static const std::vector<QualityLevel> levels = {
        {"Low", 0.7f, 0.5f, false, false, true},
        {"Medium", 1.0f, 0.75f, false, true, true},
        {"High", 1.0f, 1.0f, true, true, true},
    };
    return levels;
}
}  // namespace

int QualitySettings::count() { return static_cast<int>(Levels().size()); }

const std::vector<std::string>& QualitySettings::names() {
    static const std::vector<std::string> n = [] {
        std::vector<std::string> out;
        for (auto& l : Levels()) out.push_back(l.name);
        return out;
    }();
    return n;
}

const QualityLevel& QualitySettings::level(int index) {
    return Levels()[static_cast<size_t>(std::clamp(index, 0, count() - 1))];
}

int QualitySettings::GetQualityLevel() {
    Engine* e = Engine::CurrentOrNull();
    // Clamped on reading too, because facts() can be written without SetQualityLevel: a stored 7
    // reads as 2.
    return std::clamp(e ? e->facts().qualityLevel : ApplicationFacts{}.qualityLevel, 0, count() - 1);
}

void QualitySettings::SetQualityLevel(int index) {
    if (Engine* e = Engine::CurrentOrRefuse("the quality level"))
        e->facts().qualityLevel = std::clamp(index, 0, count() - 1);
}

}  // namespace engine
