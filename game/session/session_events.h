// SessionEvents: a plain list of listeners told about the moments of a run (a checkpoint reached, a damaging
// hit, the explosion, the landing, the win, a loss). The rules call Emit; the headless runner prints them and
// tests may listen. Listeners are kept until Clear().
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace game {

struct SessionEvents {
    using Listener = std::function<void(const std::string& kind, const std::string& detail)>;
    static inline std::vector<Listener> listeners;

    static void Emit(const std::string& kind, const std::string& detail = {}) {
        const auto copy = listeners;  // a listener may add or clear listeners
        for (const auto& l : copy)
            if (l) l(kind, detail);
    }
    static void Clear() { listeners.clear(); }
};

}  // namespace game
