// Cached pictures: the car pictures of the garage strip and the level pictures of the level lists, made by the
// picture maker (picture_maker.h) and kept in the data folder, so each is made once per content change, not at
// every start.
//
// Files: <data folder>/pictures/<key>.png ("pictures/cars/sedan.png", "pictures/levels/track_01.png"). Each file
// carries, inside the PNG, the fingerprint of the content it was made from (ContentFingerprint over the content
// file's bytes, the picture's style and, for a car, its stored look). A file whose fingerprint differs from the
// content's now (a car or level file was changed, a game update changed how pictures are made), or that cannot
// be read or decoded, is made again and written over; the write is atomic, so a stopped game never leaves half a
// picture. A picture that cannot be written is still shown, and made again at the next start.
//
// PictureBoard, one per home scene, fills the images lazily: a slot is looked at only once its image is on
// screen (active and not faded out), first in the cache, else made, at most `makesPerFrame` pictures a frame
// (each one draws its subject once) and `loadsPerFrame` file reads. Until then, and for good where no renderer
// runs (a headless run without any OpenGL context), the image keeps its placeholder; such a run says once in
// the log that the pictures are made on the first run that draws, and the cache is not touched.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/render/sprite.h"
#include "engine/ui/image.h"
#include "game/capture/picture_maker.h"

namespace engine {
class GameObject;
class Texture2D;
}  // namespace engine

namespace game {

// Bump when the way pictures look changes (camera, light, size), so every cached picture is made again.
inline constexpr std::string_view kPictureStyle = "pictures-1";

// A short hex fingerprint (64-bit FNV-1a) of the parts, each length-prefixed so their borders count.
std::string ContentFingerprint(std::initializer_list<std::string_view> parts);

// Where the picture `key` is cached ("" when there is no data folder).
std::filesystem::path CachedPicturePath(const std::string& key);

struct CachedPicture {
    std::shared_ptr<engine::Texture2D> image;  // null when there is no usable file
    std::string why;                           // why not: missing, outdated, unreadable (naming the file)
};
CachedPicture LoadCachedPicture(const std::string& key, const std::string& fingerprint);
// Writes the picture with its fingerprint. Empty on success, else what went wrong (naming the file).
std::string StoreCachedPicture(const std::string& key, const std::string& fingerprint, const engine::Texture2D& image);

// A sprite showing the whole picture.
std::shared_ptr<engine::Sprite> PictureSprite(const engine::Texture2D& image, const std::string& name);

// The stored look of a car as a text that changes whenever the look the player gave the car changes (empty for
// a car never customized), so the car's picture is made again.
std::string StoredCarLookFingerprint(const std::string& carId);
// Puts the stored look of a car on a car object that does not wear it yet (the catalogue's template, photographed
// when no garage display car is at hand; the garage's display cars wear their look already).
void ApplyStoredCarLook(engine::GameObject& car, const std::string& carId);

class PictureBoard : public engine::Component {
    STL_COMPONENT(PictureBoard)
public:
    struct Slot {
        engine::Ref<engine::Image> image;
        std::string key;                          // the cache file's key ("cars/sedan")
        std::string what;                         // names the picture in messages ("car Sedan")
        std::function<std::string()> fingerprint; // of the content it shows, asked when the slot is first seen
        std::function<Picture()> make;            // draws it
    };
    int makesPerFrame = 1;
    int loadsPerFrame = 4;

    void Add(Slot slot);
    void Update() override;

    // Slots whose picture is not in place yet (and can still come).
    int pending() const;
    int made() const { return made_; }
    int loaded() const { return loaded_; }

private:
    struct Entry {
        Slot slot;
        bool done = false;
        bool checked = false;     // the cache was looked at
        std::string fingerprint;  // of the content, once checked
        std::string why;          // why the cached file was not used
    };
    bool Visible(const Entry& e) const;
    void Fill(Entry& e, const engine::Texture2D& image);
    std::vector<Entry> entries_;
    int made_ = 0, loaded_ = 0;
    bool toldNoRenderer_ = false;
};

}  // namespace game
