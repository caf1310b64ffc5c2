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
    // Asked for every selectable every frame: the chain is kept on the stack while it is short.
    constexpr size_t kShort = 16;
    const CanvasGroup* shortChain[kShort];
    std::vector<const CanvasGroup*> longChain;
    size_t count = 0;
    bool stop = false;
    for (const Transform* t = go ? go->transform() : nullptr; t && !stop; t = t->parent()) {
        for (const auto& component : t->gameObject()->components()) {
            const auto* g = dynamic_cast<const CanvasGroup*>(component.get());
            if (!g || !g->isActiveAndEnabled()) continue;
            if (count < kShort) {
                shortChain[count] = g;
            } else {
                if (longChain.empty()) longChain.assign(shortChain, shortChain + kShort);
                longChain.push_back(g);
            }
            ++count;
            if (g->ignoreParentGroups) stop = true;
        }
    }
    const CanvasGroup* const* chain = count <= kShort ? shortChain : longChain.data();
    GroupState s;
    for (size_t i = count; i-- > 0;) s = GroupState::Combine(s, *chain[i]);
    return s;
}

}  // namespace engine
