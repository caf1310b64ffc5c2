// Text: a widget that shows a string in a font. Data only; the renderer lays the glyphs out.
//
// `fontName` names a font the renderer knows (a TTF under the content folder, e.g. "DejaVuSans"); `fontSize` is
// in interface units. With `richText`, <b>, <i>, <color=#RRGGBB[AA]> and <size=N> tags are markup, not text.
// `lineSpacing` multiplies the font's line height. Best fit (shrinking the size to fit the rectangle) is off by
// default; when on, the renderer picks the largest size in [resizeTextMinSize, resizeTextMaxSize] that fits.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/ui/graphic.h"

namespace engine {

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

class Text : public Graphic {
    STL_COMPONENT(Text)
public:
    std::string text;
    std::string fontName = "DejaVuSans";
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    float lineSpacing = 1.0f;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;
};

// An outline drawn around the widget's text (or image): copies of it offset by +-effectDistance, in effectColor.
class Outline : public Component {
    STL_COMPONENT(Outline)
public:
    Color effectColor{0.0f, 0.0f, 0.0f, 0.5f};
    Vector2 effectDistance{1.0f, -1.0f};
    // The outline's alpha is multiplied by the widget's own alpha.
    bool useGraphicAlpha = true;
};

}  // namespace engine
