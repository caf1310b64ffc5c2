/*
 * Loads and plays the looping music of a scene. CreateMusic builds the audio source, picks an
 * index from the profile and calls LoadMusic, which reads the catalogue afresh, chooses a score
 * and turns it into a clip. A failure in either step travels back as a LoadResult and leaves the
 * source without a clip, a state MusicPlayer accepts. The player then copies the profile's volume
 * to the source each frame.
 */
#include "game/frontend/music_player.h"

#include <filesystem>

#include "engine/audio/music.h"
#include "engine/json/json_reader.h"
#include "engine/log/log.h"
#include "game/profile/user_data.h"

namespace game {

namespace {

std::filesystem::path MusicDir(const std::string& contentDir) { return std::filesystem::path(contentDir) / "music"; }

// Asks the reader for 1 to 32 entries. The lower bound matters because LoadMusic takes the index
// modulo the list's size.
std::vector<std::string> ReadList(engine::JsonReader& r, const engine::Json& doc, const char* key) {
    std::vector<std::string> out;
    const engine::Json& list = r.Array(doc, "", key, 1, 32);
    for (size_t i = 0; i < list.size(); ++i) out.push_back(r.String(list[i], engine::JsonReader::Index(key, i)));
    return out;
}

}  // namespace

engine::LoadResult<MusicCatalogue> LoadMusicCatalogue(const std::string& contentDir) {
    return engine::LoadJsonFile<MusicCatalogue>(
        (MusicDir(contentDir) / "music.json").string(), [](engine::JsonReader& r, const engine::Json& doc) {
            MusicCatalogue c;
            r.Keys(doc, "", {"home", "level"});
            c.home = ReadList(r, doc, "home");
            c.level = ReadList(r, doc, "level");
            return c;
        });
}

engine::LoadResult<std::shared_ptr<engine::AudioClip>> LoadMusic(const std::string& contentDir, MusicSet set,
                                                                 int index) {
    using Result = engine::LoadResult<std::shared_ptr<engine::AudioClip>>;
    auto cat = LoadMusicCatalogue(contentDir);
    if (!cat) return Result::FailWith(cat);
    const std::vector<std::string>& list = set == MusicSet::Home ? cat->home : cat->level;
    // With three scores, index 7 gives 7 % 3 = 1, and -2 is raised to 0 before the cast, which
    // would otherwise turn it into a huge unsigned number.
    const size_t i = static_cast<size_t>(index < 0 ? 0 : index) % list.size();
    auto score = engine::LoadMusicScore((MusicDir(contentDir) / list[i]).string());
    if (!score) return Result::FailWith(score);
    return Result::Ok(engine::MusicClip(std::move(*score)));
}

void MusicPlayer::Start() {
    // The volume is set before playback, so the first sound already has the profile's level.
    Update();
    if (playOnStart) Play();
}

void MusicPlayer::Update() {
    if (source && UserData::current) source->volume = UserData::current->musicVolume;
}

void MusicPlayer::Play() {
    if (!source || !source->clip) return;
    Update();
    // A source that is already playing is left alone, so a repeated call does not restart the
    // piece.
    if (!source->isPlaying()) source->Play();
}

MusicPlayer* CreateMusic(const std::string& contentDir, MusicSet set, bool playOnStart) {
    engine::GameObject* go = engine::GameObject::Create("Music");
    auto* src = go->AddComponent<engine::AudioSource>();
    src->loop = true;
    // Playback is left to MusicPlayer, which starts it from Start or when Play is called.
    src->playOnAwake = false;
    const UserData* p = UserData::current;
    const int index = !p ? 0 : set == MusicSet::Home ? p->tempData.musicGarageIndex : p->tempData.musicTrackIndex;
    auto clip = LoadMusic(contentDir, set, index);
    if (clip)
        src->clip = *clip;
    else
        engine::Log::Error("music: {}; playing without music", clip.error);
    auto* player = go->AddComponent<MusicPlayer>();
    player->source = src;
    player->playOnStart = playOnStart;
    return player;
}

}  // namespace game
