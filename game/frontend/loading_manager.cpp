#include "game/frontend/loading_manager.h"

#include "engine/app/application.h"
#include "engine/log/log.h"
#include "engine/math/random.h"
#include "engine/render/quality_settings.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui_tweens.h"
#include "game/ads/ad_manager.h"
#include "game/profile/user_data.h"
#include "game/services/game_seams.h"
#include "sdk/toast.h"

namespace game {

namespace {

// The five graphics the panel colours: the panel image, its two child images, its child text, the title bar.
std::vector<engine::Graphic*> PanelGraphics(const LoadingManager& m) {
    std::vector<engine::Graphic*> out;
    if (engine::GameObject* panel = m.panelLoading.get()) {
        if (auto* g = panel->GetComponent<engine::Graphic>()) out.push_back(g);
        for (int i = 0; i < panel->transform()->childCount(); ++i)
            if (auto* g = panel->transform()->GetChild(i)->gameObject()->GetComponent<engine::Graphic>())
                out.push_back(g);
    }
    if (m.imageTitle) out.push_back(m.imageTitle.get());
    return out;
}

}  // namespace

void LoadingManager::Awake() {
    RegisterSingleton();
    if (isDuplicateIntance) return;
    engine::Debug::SetLogEnabled(false);
    engine::Ref<LoadingManager> self(this);
    GameSeams::isInGarageHome = [self] { return self && self->isInGarageHome; };
}

void LoadingManager::Start() {
    engine::ApplicationFacts& facts = engine::Application::facts();
    facts.vSyncCount = 0;
    facts.targetFrameRate = facts.refreshRate;
    // Number texts are always written culture-neutral (decimal point, month/day/year): nothing to switch here.
    const bool high = UserData::current && UserData::current->graphicQuality != 0;
    engine::QualitySettings::SetQualityLevel(high ? 2 : 0);
    SetTextRecommend();
}

void LoadingManager::SetTextRecommend() {
    const int draw = engine::Random::Range(0, 3);
    if (textRecommend) textRecommend->text = kTips[draw];
}

void LoadingManager::ShowLoading() {
    if (AdManager::IsInstanceExisting()) AdManager::Instance()->SetBannerVisibility(false);
    for (engine::Graphic* g : PanelGraphics(*this)) {
        engine::Tween::Kill(g);
        g->color = engine::Color(1, 1, 1, 1);
    }
    SetTextRecommend();
}

void LoadingManager::FadeIn() {
    for (engine::Graphic* g : PanelGraphics(*this)) engine::DOColor(g, engine::Color(1, 1, 1, 1), 0.5f);
}

void LoadingManager::FadeOut() {
    for (engine::Graphic* g : PanelGraphics(*this)) engine::DOColor(g, engine::Color(1, 1, 1, 0), 0.5f);
}

// The platform's short message: recorded by the platform and drawn as the engine's toast overlay for 2 s.
void LoadingManager::ShowMessage(const std::string& msg) {
    engine::sdk::Toast::Show(msg, engine::sdk::Toast::Length::Short);
}

}  // namespace game
