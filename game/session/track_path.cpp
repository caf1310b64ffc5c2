/*
 * Answers position, direction and distance queries on the sampled line. Nearest measures through
 * WorldPoint, while DistanceAt sums the stored points directly; indexes past the end never read
 * outside `points`.
 */
#include "game/session/track_path.h"

#include <algorithm>

#include "engine/core/transform.h"

namespace game {

engine::Vector3 TrackPath::WorldPoint(size_t i) const {
    if (points.empty()) return transform()->position();
    return transform()->TransformPoint(points[std::min(i, points.size() - 1)].position);
}

engine::Vector3 TrackPath::WorldUp(size_t i) const {
    if (points.empty()) return engine::Vector3::up();
    return transform()->TransformDirection(points[std::min(i, points.size() - 1)].up);
}

size_t TrackPath::Nearest(const engine::Vector3& worldPosition, int hint, size_t window) const {
    if (points.empty()) return 0;
    size_t first = 0, last = points.size() - 1;
    if (hint >= 0) {
        const size_t h = std::min(static_cast<size_t>(hint), points.size() - 1);
        // Unsigned, so the subtraction is guarded: hint 3 starts at 0, while on a long line hint
        // 20 with window 60 searches 15 to 80.
        first = h > 5 ? h - 5 : 0;
        last = std::min(points.size() - 1, h + window);
    }
    size_t best = first;
    float bestD = 1e30f;
    for (size_t i = first; i <= last; ++i) {
        const float d = (WorldPoint(i) - worldPosition).sqrMagnitude();
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

float TrackPath::DistanceAt(size_t i) const {
    float d = 0;
    // Summed anew on each call, so the cost grows with i; point 0 gives 0.
    for (size_t k = 1; k <= i && k < points.size(); ++k) d += (points[k].position - points[k - 1].position).magnitude();
    return d;
}

}  // namespace game
