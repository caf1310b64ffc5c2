// The music of the two scenes: a loop for the home scene and one for each level, chosen from the music
// catalogue (content/music/music.json: {"home": [score files], "level": [score files]}) by the profile's music
// indices (`musicGarageIndex` for home, `musicTrackIndex` in a level; an index past the end wraps round, a
// negative one counts as 0). The scores are played by the engine's synthesizer (engine/audio/music.h).
//
// MusicPlayer keeps its source at the profile's `musicVolume` every frame, so the pause popup's music slider is
// heard at once in either scene; the sound slider's master volume comes on top, as for every sound. A catalogue
// or score that cannot be read is logged once with its file and field, and the scene stays silent.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/json/load_result.h"

namespace game {

enum class MusicSet { Home, Level };

struct MusicCatalogue {
    std::vector<std::string> home, level;  // score paths, in order
};

engine::LoadResult<MusicCatalogue> LoadMusicCatalogue(const std::string& contentDir);
// The clip of the set's entry at `index` (wrapped); the error when the catalogue or score cannot be read.
engine::LoadResult<std::shared_ptr<engine::AudioClip>> LoadMusic(const std::string& contentDir, MusicSet set,
                                                                 int index);

class MusicPlayer : public engine::Component {
    STL_COMPONENT(MusicPlayer)
public:
    engine::Ref<engine::AudioSource> source;
    bool playOnStart = false;  // the level's music starts with the scene; the home's waits for the menu

    void Start() override;
    void Update() override;
    void Play();
};

// A "Music" object with a looping source and its player, the clip chosen from the profile's index for `set`
// (no clip, silent, when the music cannot be read).
MusicPlayer* CreateMusic(const std::string& contentDir, MusicSet set, bool playOnStart);

}  // namespace game
