// Playing from the command line: one level (`stuntline --mode Track --level 1 [--headless --autoplay]`) or a
// session from the home screen (`stuntline [--headless --autoplay [--levels N]]`).
//
// From home (`fromHome`), the run registers the home scene (build index 0) and the game scene and loads the home
// scene. It prints one line per screen shown ("screen home cash 0 diamonds 0 tracks 1/20", "screen modes",
// "screen levels Track", "screen levels VizuRivoz", "screen garage", "screen game Track 1") besides the game
// events below. With autoplay it plays as a player would, pressing buttons with touches through the event
// system: Play, the Track mode, the last open level (the one the list scrolls to), the garage's Play; the
// autopilot drives; at the win the win screen's Home; and on to the next level until `levels` levels were won,
// when it ends with `result: win`. Without autoplay it runs until the window closes.
//
// GameRun selects the level in the profile (in memory; the profile keeper saves it at quit as usual), registers
// the game scene (build index 1) and, when nothing else has registered one yet, a bare home scene (build index 0)
// to return to, makes sure the process-wide services exist (loading manager, analytics module), loads the game
// scene, and from then on writes one line per game event to `out`:
//
//   spawn Sedan at (5.0, 20.6, 0.0)        the player car
//   checkpoint 2                           a newly reached checkpoint (1-based)
//   hit 7                                  a damaging hit (the car's hit count)
//   explosion / landing / out of range     the wreck, the win contact, leaving the track
//   popup lose "YOUR CAR IS OUT OF RANGE!" / popup win / popup rate / popup unlock mode
//   reward cash +1000 diamonds +5          the profile's balances changed
//   analytics level_status                 an analytics event was sent (its name)
//   error <message>                        the level could not be loaded
//
// and ends with `result: win` (the win screen was shown; with autoplay the run then leaves through the win
// screen's Home button, so the reward is credited before the line), or `result: lose "<title>"` (the lose popup),
// or `result: error` (bad options or a level that could not be loaded).
//
// When one level is played directly, going home from it loads the real home scene too.
//
// Use it from any frame loop: Start() once after the engine exists, AfterFrame() after every engine frame, stop
// when finished(). RunHeadlessGame is that loop without a window: frames of 1/60 s as fast as the machine goes.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "game/profile/constants.h"

namespace game {

struct GameRunOptions {
    GameMode mode = GameMode::Track;
    int level = 1;              // as shown to the player (1-based)
    bool autoplay = false;      // the autopilot drives; at the win it leaves through Home
    std::string contentDir;     // the folder with levels/ and cars/
    double timeLimitSeconds = 600;  // game time after which a run with no result stops (RunHeadlessGame)
    bool fromHome = false;      // start at the home screen (mode and level are then picked in the menus)
    int levels = 1;             // from home with autoplay: the levels to win before the run ends
    bool printAnalytics = false;  // also print an "analytics NAME" line per event (the file has them always)
    // A player's level file played instead of a shipped level (mode from the file). Leaving it (home) ends the
    // run, and the game does not go on to the home screen.
    std::string levelFile;
    std::string gameVersion;  // written into saved replays
};

// Parses a mode name as typed on the command line ("Track", "VizuRivoz", any letter case).
bool ParseGameMode(const std::string& text, GameMode& mode);

class GameRun {
public:
    explicit GameRun(GameRunOptions options, std::FILE* out = stdout);
    ~GameRun();
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    // Checks the options against the level catalogue and loads the game scene. False (with error()) when the
    // options are wrong; nothing is changed then.
    bool Start();
    // Call after every engine frame.
    void AfterFrame();

    bool finished() const;
    // 0 win, 1 lose, 2 error (bad options, level not loaded, no result in time).
    int exitCode() const;
    const std::string& error() const;
    // Ends a run that has no result yet (time limit): prints `result: lose "<reason>"`.
    void Abandon(const std::string& reason);

    struct State;

private:
    void SessionFrame();
    std::unique_ptr<State> s_;
};

// The whole run without a window on the current engine. Returns the exit code.
int RunHeadlessGame(const GameRunOptions& options, std::FILE* out = stdout);

}  // namespace game
