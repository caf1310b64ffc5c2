// Sprite: a picture for interface images: a rectangle of a texture, plain data. The texture is either a file
// (`texturePath`, loaded by the renderer) or pixels in memory (`pixels`, RGBA8, `textureWidth` x
// `textureHeight`, rows from the top).
//
//   rect    the part of the texture shown, in texture pixels (origin bottom-left of the texture)
//   pivot   normalized point of the rect the sprite is placed by
//   border  9-slice insets in pixels: left, bottom, right, top (x, y, z, w)
//
// width() and height() are the size of the shown rectangle; an image's SetNativeSize uses them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/vector.h"
#include "engine/ui/rect.h"

namespace engine {

struct Sprite {
    std::string name;
    std::string texturePath;
    std::shared_ptr<const std::vector<uint8_t>> pixels;
    int textureWidth = 0;
    int textureHeight = 0;
    Rect rect;
    Vector2 pivot{0.5f, 0.5f};
    Vector4 border;
    float pixelsPerUnit = 100.0f;

    float width() const { return rect.width; }
    float height() const { return rect.height; }

    // A sprite showing a whole texture file of the given size. Throws std::invalid_argument for an empty path
    // or a non-positive size.
    static std::shared_ptr<Sprite> FromFile(std::string name, std::string path, int width, int height);
    // A sprite showing whole RGBA8 pixels (rows from the top). Throws std::invalid_argument when the size is not
    // positive or the pixel count does not match it.
    static std::shared_ptr<Sprite> FromPixels(std::string name, int width, int height, std::vector<uint8_t> rgba);

    // Empty when the data is consistent; otherwise what is wrong, naming the sprite (a texture source, a rect
    // inside the texture, borders inside the rect, pixel count matching the size).
    std::string Validate() const;
};

}  // namespace engine
