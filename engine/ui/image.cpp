/*
 * Clamps an image's fill amount and sizes its rectangle to its sprite.
 */
#include "engine/ui/image.h"

#include <algorithm>
#include <cmath>

#include "engine/render/sprite.h"
#include "engine/ui/rect_transform.h"

namespace engine {

void Image::set_fillAmount(float v) {
    const float c = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    if (c == fillAmount_) return;
    fillAmount_ = c;
    SetVerticesDirty();
}

void Image::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (!sprite || !rt) return;
    // With both anchors equal, sizeDelta is the whole size, independent of the parent's.
    rt->set_anchorMax(rt->anchorMin());
    rt->set_sizeDelta({sprite->width(), sprite->height()});
}

}  // namespace engine
