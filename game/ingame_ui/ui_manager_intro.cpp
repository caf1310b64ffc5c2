// The intro overlay's skip button.
#include "engine/core/game_object.h"
#include "game/cameras/level_intro.h"
#include "game/ingame_ui/ui_manager.h"

namespace game {

void UIManager::OnSkipIntro() {
    levelIntro = engine::FindObjectOfType<LevelIntro>();
    if (popupIntro) popupIntro->SetActive(false);
    if (levelIntro) levelIntro->Skip();
}

}  // namespace game
