/*
 * Pays amounts into the current profile with saturating sums, then redraws the home balances if
 * the home menu exists and saves, so the save includes the payment.
 */
#include "game/economy/reward_once.h"

#include <climits>
#include <cstdint>

#include "game/frontend/main_menu_manager.h"
#include "game/profile/serialize_event_handler.h"
#include "game/profile/user_data.h"

namespace game::economy {

namespace {

int AddClamped(int a, int b) {
    // Added in 64 bits because a plain int sum could overflow: 2147483647 + 40 stays at
    // 2147483647.
    const int64_t sum = static_cast<int64_t>(a) + static_cast<int64_t>(b);
    if (sum > INT_MAX) return INT_MAX;
    if (sum < INT_MIN) return INT_MIN;
    return static_cast<int>(sum);
}

}  // namespace

void RefreshAndSave() {
    if (MainMenuManager* m = MainMenuManager::Instance.get()) {
        m->SetCashUI();
        m->SetDiamondUI();
    }
    SerializeEventHandler::SaveProgress();
}

void CreditAndSave(int cash, int diamond) {
    if (UserData* p = UserData::current) {
        p->cash = AddClamped(p->cash, cash);
        p->diamond = AddClamped(p->diamond, diamond);
    }
    RefreshAndSave();
}

}  // namespace game::economy
