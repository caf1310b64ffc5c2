// The garage's customization panel: the CUSTOMIZE button of the garage, the menu of the three editors (paint,
// decal, wheels) and the editors themselves, laid out on the left of the garage screen (where the stats and the
// car strip were) so the car stays in view in the middle.
//
// The wiring: the garage's CUSTOMIZE button opens the panel with the menu; the menu leads to an editor aimed at
// the car shown now (its CarCustomizeKeeper, wheel mounts and record); closing an editor, with or without
// confirming, brings the menu back; BACK on the menu closes the panel. A confirmed change is kept through
// CommitLook (the car's look in the settings store, the cash in the profile, one save).
#pragma once

#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/button.h"

namespace game {

class GarageController;
class CustomizeUIController;
class CustomizeColorUIController;
class CustomizeDecalUIController;
class CustomizeRimUIController;
class ItemCustomize;
class SuspensionSpring;

struct CustomizeBuild {
    engine::Button* openButton = nullptr;  // the garage's CUSTOMIZE
    CustomizeUIController* menu = nullptr;
    engine::Button* menuColor = nullptr;
    engine::Button* menuDecal = nullptr;
    engine::Button* menuRim = nullptr;
    engine::Button* menuBack = nullptr;
    CustomizeColorUIController* color = nullptr;
    engine::Button* colorPaint = nullptr;
    engine::Button* colorClose = nullptr;
    std::vector<ItemCustomize*> swatches;
    CustomizeDecalUIController* decal = nullptr;
    engine::Button* decalPrev = nullptr;
    engine::Button* decalNext = nullptr;
    engine::Button* decalPaint = nullptr;
    engine::Button* decalClose = nullptr;
    CustomizeRimUIController* rim = nullptr;
    engine::Button* wheelPrev = nullptr;
    engine::Button* wheelNext = nullptr;
    engine::Button* tyrePrev = nullptr;
    engine::Button* tyreNext = nullptr;
    engine::Button* rimApply = nullptr;
    engine::Button* rimClose = nullptr;
    SuspensionSpring* spring = nullptr;
};

// Builds the panel under the garage panel `panel` and sets the garage's customize references.
CustomizeBuild BuildCustomizePanel(engine::GameObject* panel, GarageController* garage);
// What the last home scene built.
const CustomizeBuild& LastCustomizeBuild();

}  // namespace game
