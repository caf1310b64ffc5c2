/*
 * Builds sprites from a texture path or from raw RGBA bytes, and checks a sprite's fields against
 * each other. Both factories throw on bad arguments before creating the sprite, then set its rect
 * to the whole texture. Validate() instead reports through its result: a message for the first
 * broken rule, or an empty string when all of them hold.
 */
#include "engine/render/sprite.h"

#include <fmt/format.h>

#include <stdexcept>

namespace engine {

// Only records the path and the size; the file is not opened here, so the caller must know its
// dimensions.
std::shared_ptr<Sprite> Sprite::FromFile(std::string name, std::string path, int width, int height) {
    if (path.empty()) throw std::invalid_argument(fmt::format("sprite '{}': texture path is empty", name));
    if (width <= 0 || height <= 0)
        throw std::invalid_argument(fmt::format("sprite '{}': size {}x{} is not positive", name, width, height));
    auto s = std::make_shared<Sprite>();
    s->name = std::move(name);
    s->texturePath = std::move(path);
    s->textureWidth = width;
    s->textureHeight = height;
    s->rect = Rect(0, 0, static_cast<float>(width), static_cast<float>(height));
    return s;
}

std::shared_ptr<Sprite> Sprite::FromPixels(std::string name, int width, int height, std::vector<uint8_t> rgba) {
    if (width <= 0 || height <= 0)
        throw std::invalid_argument(fmt::format("sprite '{}': size {}x{} is not positive", name, width, height));
    // Converted before multiplying, so the product is not computed in int. At four bytes per
    // pixel, 16x8 needs exactly 512 bytes.
    const size_t expected = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
    if (rgba.size() != expected)
        throw std::invalid_argument(fmt::format("sprite '{}': {} bytes of pixels for {}x{} RGBA (expected {})", name,
                                                rgba.size(), width, height, expected));
    auto s = std::make_shared<Sprite>();
    s->name = std::move(name);
    // The buffer is moved rather than copied, and held as const so that sharing it cannot change
    // the pixels.
    s->pixels = std::make_shared<const std::vector<uint8_t>>(std::move(rgba));
    s->textureWidth = width;
    s->textureHeight = height;
    s->rect = Rect(0, 0, static_cast<float>(width), static_cast<float>(height));
    return s;
}

std::string Sprite::Validate() const {
    if (texturePath.empty() && !pixels) return fmt::format("sprite '{}': has neither a texture path nor pixels", name);
    if (textureWidth <= 0 || textureHeight <= 0)
        return fmt::format("sprite '{}': texture size {}x{} is not positive", name, textureWidth, textureHeight);
    // Relies on the size test above: a negative dimension cast to size_t would turn into a huge
    // number.
    if (pixels && pixels->size() != static_cast<size_t>(textureWidth) * static_cast<size_t>(textureHeight) * 4u)
        return fmt::format("sprite '{}': {} bytes of pixels do not match {}x{} RGBA", name, pixels->size(),
                           textureWidth, textureHeight);
    // Touching the far edge is allowed: in a texture 64 wide, x 32 with width 32 passes, while x
    // 33 reaches 65 and fails.
    if (rect.width <= 0 || rect.height <= 0 || rect.x < 0 || rect.y < 0 ||
        rect.x + rect.width > static_cast<float>(textureWidth) ||
        rect.y + rect.height > static_cast<float>(textureHeight))
        return fmt::format("sprite '{}': rect ({}, {}, {}, {}) is not inside the {}x{} texture", name, rect.x, rect.y,
                           rect.width, rect.height, textureWidth, textureHeight);
    // x and z share the rect's width, y and w its height. Borders may use it up completely: 10 and
    // 10 fit a width of 20.
    if (border.x < 0 || border.y < 0 || border.z < 0 || border.w < 0 || border.x + border.z > rect.width ||
        border.y + border.w > rect.height)
        return fmt::format("sprite '{}': border ({}, {}, {}, {}) does not fit the {}x{} rect", name, border.x, border.y,
                           border.z, border.w, rect.width, rect.height);
    if (pixelsPerUnit <= 0) return fmt::format("sprite '{}': pixels per unit {} is not positive", name, pixelsPerUnit);
    return {};
}

}  // namespace engine
