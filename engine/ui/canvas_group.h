// CanvasGroup: one opacity and one set of touch flags for a whole widget subtree.
//
//   alpha              multiplies the opacity of every widget below (groups nest by multiplying).
//   interactable       false: no widget below reacts to touch (buttons do not click, handlers get no presses).
//                      Touches on them are still caught, so nothing underneath reacts either.
//   blocksRaycasts     false: the widgets below are invisible to touch; touches pass through to what is beneath.
//   ignoreParentGroups this group's values replace those of the groups above it instead of combining with them.
//
// Only enabled groups on active objects count.
#pragma once

#include "engine/core/component.h"

namespace engine {

class GameObject;

class CanvasGroup : public Component {
    STL_COMPONENT(CanvasGroup)
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

// What the groups on an object and its parents add up to.
struct GroupState {
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;

    // Folds one more (closer) group into the state of the groups above it.
    static GroupState Combine(const GroupState& above, const CanvasGroup& g);
};

// Effective values for a widget: every enabled group on the object and its parents, stopping at a group that
// ignores its parents.
GroupState EffectiveGroupState(const GameObject* go);
inline float EffectiveAlpha(const GameObject* go) { return EffectiveGroupState(go).alpha; }
inline bool EffectiveInteractable(const GameObject* go) { return EffectiveGroupState(go).interactable; }
inline bool EffectiveBlocksRaycasts(const GameObject* go) { return EffectiveGroupState(go).blocksRaycasts; }

}  // namespace engine
