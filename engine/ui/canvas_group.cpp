#include "engine/ui/canvas_group.h"

#include <algorithm>
#include <vector>

#include "engine/core/game_object.h"

namespace engine {

GroupState GroupState::Combine(const GroupState& above, const CanvasGroup& g) {
    const float a = std::clamp(g.alpha, 0.0f, 1.0f);
    if (g.ignoreParentGroups) return {a, g.interactable, g.blocksRaycasts};
    return {above.alpha * a, above.interactable && g.interactable, above.blocksRaycasts && g.blocksRaycasts};
}

GroupState EffectiveGroupState(const GameObject* go) {
    // Collect the chain from the object up to the first group that ignores its parents, then fold from the top.
    std::vector<const CanvasGroup*> chain;
    bool stop = false;
    for (const Transform* t = go ? go->transform() : nullptr; t && !stop; t = t->parent()) {
        for (const CanvasGroup* g : t->gameObject()->GetComponents<CanvasGroup>()) {
            if (!g->isActiveAndEnabled()) continue;
            chain.push_back(g);
            if (g->ignoreParentGroups) stop = true;
        }
    }
    GroupState s;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) s = GroupState::Combine(s, **it);
    return s;
}

}  // namespace engine
