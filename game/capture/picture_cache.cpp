/*
 * Keeps finished pictures as PNG files that carry a fingerprint of the content they were made
 * from, and uses them to fill image slots on screen. PictureBoard::Update takes each visible
 * waiting slot through one cache lookup and, on a miss, through making, showing and storing the
 * picture. Lookups and makes have separate budgets per update, so a slot may need several updates.
 * Trouble with the cache costs only a remake, while a failed make ends that slot's wait.
 */
#include "game/capture/picture_cache.h"

#include <fmt/format.h>

#include <string>

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas_group.h"
#include "game/customize/car_customize.h"

namespace game {

// Folds each byte into one running 64-bit value, so the order of the parts matters. The result is
// 16 hex digits, padded with zeros.
std::string ContentFingerprint(std::initializer_list<std::string_view> parts) {
    uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ULL;
        }
    };
    for (std::string_view part : parts) {
        const uint64_t n = part.size();
        // The length goes in ahead of the bytes so that part boundaries count: {"ab", "c"} and
        // {"a", "bc"} feed different input although their joined text is the same.
        mix(&n, sizeof n);
        mix(part.data(), part.size());
    }
    return fmt::format("{:016x}", h);
}

std::filesystem::path CachedPicturePath(const std::string& key) {
    auto dir = engine::Io().DataDir();
    if (!dir.ok()) return {};
    return dir.path / "pictures" / (key + ".png");
}

// A miss of whatever kind comes back as a null image with the reason in `why`, which the board
// later logs beside the picture it makes instead.
CachedPicture LoadCachedPicture(const std::string& key, const std::string& fingerprint) {
    CachedPicture out;
    const std::filesystem::path path = CachedPicturePath(key);
    if (path.empty()) {
        out.why = "no data folder";
        return out;
    }
    if (!engine::Io().IsFile(path)) {
        out.why = path.string() + ": not made yet";
        return out;
    }
    auto bytes = engine::Io().ReadFile(path);
    if (!bytes.ok()) {
        out.why = bytes.error;
        return out;
    }
    // Compared before decoding, so an outdated file costs a read but no image decode.
    if (PictureNote(*bytes) != fingerprint) {
        out.why = path.string() + ": made from other content";
        return out;
    }
    auto decoded = engine::Texture2D::Decode(std::vector<uint8_t>(bytes->begin(), bytes->end()), path.string());
    if (!decoded.texture) {
        out.why = decoded.error;
        return out;
    }
    out.image = decoded.texture;
    return out;
}

// Returns an empty string on success, otherwise the error text. The fingerprint travels inside the
// PNG, where LoadCachedPicture reads it back with PictureNote.
std::string StoreCachedPicture(const std::string& key, const std::string& fingerprint, const engine::Texture2D& image) {
    const std::filesystem::path path = CachedPicturePath(key);
    if (path.empty()) return fmt::format("picture '{}': no data folder to keep it in", key);
    if (std::string err = engine::Io().CreateFolders(path.parent_path()); !err.empty()) return err;
    const std::vector<uint8_t> png = EncodePicture(image, fingerprint);
    return engine::Io().WriteFileAtomic(
        path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

std::shared_ptr<engine::Sprite> PictureSprite(const engine::Texture2D& image, const std::string& name) {
    return engine::Sprite::FromPixels(name, image.width(), image.height(), image.RowsTopDown());
}

std::string StoredCarLookFingerprint(const std::string& carId) {
    // The look as stored: a repaint, other wheels or another ride height make the picture again.
    const std::optional<CarCustomizeProperty> look = LoadStoredLook(carId);
    return look ? LookToJson(*look) : std::string();
}

void ApplyStoredCarLook(engine::GameObject& car, const std::string& carId) { ApplyStoredLook(&car, carId); }

// ---- PictureBoard ---------------------------------------------------------------------------------------------

void PictureBoard::Add(Slot slot) {
    Entry e;
    e.slot = std::move(slot);
    entries_.push_back(std::move(e));
}

// Also counts slots that are hidden or waiting for a renderer, so it can stay above zero while
// Update has nothing to do.
int PictureBoard::pending() const {
    int n = 0;
    for (const Entry& e : entries_) n += e.done ? 0 : 1;
    return n;
}

// An image faded to 0.01 or less counts as hidden. Hidden slots stay pending and spend no budget
// until they are shown.
bool PictureBoard::Visible(const Entry& e) const {
    engine::Image* img = e.slot.image.get();
    if (!img || !img->gameObject()->activeInHierarchy()) return false;
    return engine::EffectiveAlpha(img->gameObject()) > 0.01f;
}

void PictureBoard::Fill(Entry& e, const engine::Texture2D& image) {
    if (engine::Image* img = e.slot.image.get()) img->sprite = PictureSprite(image, "Picture " + e.slot.key);
    e.done = true;
}

void PictureBoard::Update() {
    int makes = makesPerFrame, loads = loadsPerFrame;
    for (Entry& e : entries_) {
        if (e.done) continue;
        if (!e.slot.image) {
            e.done = true;  // its frame went away
            continue;
        }
        if (!Visible(e)) continue;
        // Tested before any budget is spent or `checked` is set, so these slots remain untouched
        // and pending.
        if (!CanPhotograph()) {
            // Nothing is drawn in this run: the placeholders stay and the cache is left for a run that draws.
            if (!toldNoRenderer_) {
                engine::Log::Info("pictures: no renderer in this run; the car and level pictures are made on the "
                                  "first run that draws, placeholders until then");
                toldNoRenderer_ = true;
            }
            continue;
        }
        if (loads <= 0 && makes <= 0) break;
        if (!e.checked) {
            // Skips rather than breaks, because a later slot that was already checked may still
            // use the make budget.
            if (loads <= 0) continue;
            --loads;
            // Set before the lookup so that the disk is consulted once per slot. The fingerprint
            // and the reason for a miss are kept in the entry for the update that makes the
            // picture.
            e.checked = true;
            e.fingerprint = e.slot.fingerprint ? e.slot.fingerprint() : std::string();
            CachedPicture cached = LoadCachedPicture(e.slot.key, e.fingerprint);
            if (cached.image) {
                Fill(e, *cached.image);
                ++loaded_;
                continue;
            }
            e.why = cached.why;
        }
        // With a make budget of 1 and two misses, the first is made now and the second waits,
        // going straight to this point on the next update.
        if (makes <= 0) continue;
        --makes;
        Picture p = e.slot.make ? e.slot.make() : Picture{nullptr, "picture of " + e.slot.what + ": nothing makes it"};
        if (!p.ok()) {
            engine::Log::Error("pictures: {}", p.error);
            // Marking it done also stops the same failure from being retried and logged on every
            // update.
            e.done = true;  // the placeholder stays for this visit
            continue;
        }
        Fill(e, *p.image);
        ++made_;
        engine::Log::Info("pictures: made {} ({})", e.slot.what, e.why);
        // Stored after it is shown, so a failed write leaves the picture on screen and is only
        // logged.
        if (std::string err = StoreCachedPicture(e.slot.key, e.fingerprint, *p.image); !err.empty())
            engine::Log::Error("pictures: {} is shown but not kept: {}", e.slot.what, err);
    }
}

}  // namespace game
