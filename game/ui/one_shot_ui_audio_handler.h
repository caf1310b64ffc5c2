// Interface sounds.
//
//   OneShotUIAudioHandler   the shared player of interface sounds: one per scene, on its own object with an
//                           AudioSource; the newest instance registers itself as `current` when it is created,
//                           and `current` reads as empty once it is gone. PlayButtonClick / PlayPopupShow play
//                           their clip once on the source; one-shots overlap, none stops another.
//   PlayClickSound          hooks a button's clicks to OneShotUIAudioHandler::current (whatever handler is
//                           current when the click comes), one click sound per click.
//   PopupShowSound          on a popup's root: PlayPopupShow each time the popup becomes active (shown).
//   ButtonClickSoundEffect  receives click events and does nothing with them.
#pragma once

#include <memory>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/event_system.h"

namespace engine {
class AudioClip;
class AudioSource;
class Button;
}  // namespace engine

namespace game {

class OneShotUIAudioHandler : public engine::Component {
    STL_COMPONENT(OneShotUIAudioHandler)
public:
    static inline engine::Ref<OneShotUIAudioHandler> current;

    engine::Ref<engine::AudioSource> audioSource;
    std::shared_ptr<engine::AudioClip> audioClipButtonClick;
    std::shared_ptr<engine::AudioClip> audioClipPopupShop;  // the popup-show sound

    void Awake() override;
    void PlayButtonClick();
    void PlayPopupShow();
};

// Makes the interface sound player of a scene: an object "OneShotUIAudioHandler" with an AudioSource and the
// synthesised click and popup sounds.
OneShotUIAudioHandler* CreateOneShotUIAudioHandler();

// Adds the click sound to `button`'s listeners.
void PlayClickSound(engine::Button* button);

class PopupShowSound : public engine::Component {
    STL_COMPONENT(PopupShowSound)
public:
    void OnEnable() override;
};

class ButtonClickSoundEffect : public engine::Component, public engine::IPointerClickHandler {
    STL_COMPONENT(ButtonClickSoundEffect)
public:
    void OnPointerClick(engine::PointerEventData&) override {}
};

}  // namespace game
