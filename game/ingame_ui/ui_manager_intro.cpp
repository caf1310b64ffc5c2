// The intro overlay's skip button.
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "game/ingame_ui/ui_manager.h"

#if __has_include("game/cameras/level_intro.h")
#include "game/cameras/level_intro.h"
#define STL_HAVE_LEVEL_INTRO 1
#endif

namespace game {

void UIManager::OnSkipIntro() {
#ifdef STL_HAVE_LEVEL_INTRO
    levelIntro = engine::FindObjectOfType<LevelIntro>();
    if (popupIntro) popupIntro->SetActive(false);
    if (levelIntro) levelIntro->Skip();
#else
    if (popupIntro) popupIntro->SetActive(false);
    engine::Log::Error("UIManager::OnSkipIntro: this build has no level intro");
#endif
}

}  // namespace game
