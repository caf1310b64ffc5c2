// The one way the economy screens pay out: every reward is credited exactly once and kept at once.
//
//   Once(action)        an action that runs `action` the first time it is called and never again. The ad manager
//                       keeps a rewarded request's success action until the next request replaces it, so an ad
//                       network that reports one reward twice would otherwise pay it twice.
//   CreditAndSave(...)  adds cash and diamonds to the profile, refreshes the home balances and saves the
//                       profile now (a process killed a moment later keeps what was paid).
#pragma once

#include <functional>
#include <memory>

namespace game::economy {

inline std::function<void()> Once(std::function<void()> action) {
    auto pending = std::make_shared<std::function<void()>>(std::move(action));
    return [pending] {
        std::function<void()> run = std::move(*pending);
        *pending = nullptr;
        if (run) run();
    };
}

// Adds to the balances (each clamped so it never overflows), refreshes the home panel's texts and saves.
void CreditAndSave(int cash, int diamond);
// Refreshes the home panel's texts and saves the profile (after a payment or a claim that changed it).
void RefreshAndSave();

}  // namespace game::economy
