// The services a process starts once, at boot, and keeps across scene loads: the analytics module (its
// dependency check starts at once), the ad mediation manager (its SDK starts and the interstitial gate closes
// for one pacing interval) and the direct ad network manager (its SDK initialises and loads the app-open ad, so
// one can be ready when the home scene asks for its start-up ad). The loading manager is not among them: the
// home scene builds it with its panel.
//
// Each is a scene singleton that keeps itself alive; calling this again (every home scene build does) makes
// nothing new. AnalyticsAnswered() tells a caller that wants the level-start event of a level played at once
// (`--level N`) to wait: records given to the tracker before its dependency answer are dropped.
#pragma once

namespace game {

void StartProcessServices();
// True once the analytics module's dependency check has been answered (ready, or failed for good).
bool AnalyticsAnswered();

}  // namespace game
