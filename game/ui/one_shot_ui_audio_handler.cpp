/*
 * Plays click and popup sounds through whichever handler registered last in Awake. Buttons and
 * popups look it up through `current` when the sound is due, so they keep no pointer of their own
 * and stay silent when there is no handler.
 */
#include "game/ui/one_shot_ui_audio_handler.h"

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/button.h"

namespace game {

void OneShotUIAudioHandler::Awake() { current = this; }

void OneShotUIAudioHandler::PlayButtonClick() {
    if (audioSource && audioClipButtonClick) audioSource->PlayOneShot(audioClipButtonClick);
}

void OneShotUIAudioHandler::PlayPopupShow() {
    if (audioSource && audioClipPopupShop) audioSource->PlayOneShot(audioClipPopupShop);
}

OneShotUIAudioHandler* CreateOneShotUIAudioHandler() {
    engine::ConstructionBatch batch;
    engine::GameObject* go = engine::GameObject::Create("OneShotUIAudioHandler");
    auto* source = go->AddComponent<engine::AudioSource>();
    // The source serves one-shot calls only, so nothing should start by itself when it wakes.
    source->playOnAwake = false;
    auto* h = go->AddComponent<OneShotUIAudioHandler>();
    h->audioSource = source;
    h->audioClipButtonClick = engine::SoundSynth::Shared("click");
    h->audioClipPopupShop = engine::SoundSynth::Shared("popup");
    return h;
}

void PlayClickSound(engine::Button* button) {
    if (!button) return;
    // The listener captures nothing, so it outlives a replaced handler. Each call adds another
    // one: hooking the same button twice gives two sounds per click.
    button->onClick.AddListener([] {
        if (OneShotUIAudioHandler* h = OneShotUIAudioHandler::current.get()) h->PlayButtonClick();
    });
}

void PopupShowSound::OnEnable() {
    if (OneShotUIAudioHandler* h = OneShotUIAudioHandler::current.get()) h->PlayPopupShow();
}

}  // namespace game
