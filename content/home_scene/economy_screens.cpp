/*
 * Builds the home scene's reward and offer screens (daily reward, shop, cash offer, car offer) and
 * the buttons on the home and garage panels that open them. BuildEconomyScreens loads the
 * settings, falls back to defaults if that fails, and passes them to the shop and the car offer.
 * Each builder creates a popup, puts its controller on it, wires the buttons through On, leaves it
 * inactive and records the results in the EconomyBuild. The car offer is built before the shop,
 * because a shop tile opens it, and is then moved in front. The cash offer gets no opening button
 * here; the main menu receives its object instead.
 */
#include "content/home_scene/economy_screens.h"

#include <functional>

#include "content/economy/economy_config.h"
#include "content/home_scene/home_ui_kit.h"
#include "engine/log/log.h"
#include "game/economy/daily_reward_popup.h"
#include "game/economy/offers.h"
#include "game/economy/shop_ui_controller.h"
#include "game/frontend/main_menu_manager.h"
#include "game/profile/utility.h"
#include "game/ui/ui_animation.h"
#include "vehicle/vehicle_system.h"

namespace game {

namespace {

using engine::Button;
using engine::Color;
using engine::GameObject;
using engine::Text;
using engine::Vector2;
using namespace homeui;

const Color kDim{0.0f, 0.02f, 0.06f, 0.78f};
const Color kCashGreen{0.3f, 0.9f, 0.45f, 1};
const char* const kHandIcon = "\xef\x82\xa4";  // Font Awesome: a hand pointing right

// Adds a click listener that runs `action` on `target` as long as the target still exists, and
// returns the button so that creating, wiring and storing it fit in one expression. Callers name T
// explicitly: it cannot be deduced from a lambda, which is not yet a std::function.
template <class T>
Button* On(Button* b, T* target, std::function<void(T*)> action) {
    engine::Ref<T> ref = target;
    b->onClick.AddListener([ref, action] {
        if (T* t = ref.get()) action(t);
    });
    return b;
}

std::shared_ptr<engine::Sprite> Solid(const std::string& name, Color c) {
    std::vector<uint8_t> px(4 * 4 * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = static_cast<uint8_t>(c.r * 255.0f + 0.5f);
        px[i + 1] = static_cast<uint8_t>(c.g * 255.0f + 0.5f);
        px[i + 2] = static_cast<uint8_t>(c.b * 255.0f + 0.5f);
        px[i + 3] = static_cast<uint8_t>(c.a * 255.0f + 0.5f);
    }
    return engine::Sprite::FromPixels(name, 4, 4, std::move(px));
}

// A popup's root: covers the screen, dims it and takes every touch; a widget group for its fades; a blocker on
// top (added last by Finish).
GameObject* PopupRoot(GameObject* root, const std::string& name, Color dim = kDim) {
    GameObject* go = Fill(root, name);
    Paint(go, dim, true);
    // Animate fetches this group with GetComponent, so a popup that is to be animated must come
    // from here or bring a group of its own.
    Group(go);
    return go;
}

// The animated-screen protocol: a fade in and a rise of the body on show, a fade out on hide, the input blocker.
void Animate(AnimatedUIController* c, GameObject* popup, GameObject* body) {
    // The body must already be a child of the popup: the blocker is added last so that it lies
    // over it.
    auto* group = popup->GetComponent<engine::CanvasGroup>();
    auto* fadeIn = popup->AddComponent<UIAnimationGroupFade>();
    fadeIn->canvasGroup = group;
    fadeIn->startValue = 0;
    fadeIn->endValue = 1;
    fadeIn->duration = 0.25f;
    // Moves the body alone, so the dimmed background fades in without sliding. It runs 0.1 s
    // longer than the fade, and the body settles once it is fully visible.
    auto* rise = popup->AddComponent<UIAnimationAnchoredPos>();
    rise->rectTransform = Rt(body);
    rise->offset = {0, -80};
    rise->duration = 0.35f;
    auto* fadeOut = popup->AddComponent<UIAnimationGroupFade>();
    fadeOut->canvasGroup = group;
    fadeOut->startValue = 1;
    fadeOut->endValue = 0;
    fadeOut->duration = 0.25f;
    // Set on the way out only, so a popup that is fading away stops taking touches.
    fadeOut->disableTouch = true;
    c->showAnimations = {fadeIn, rise};
    c->fadeOutAnimation = fadeOut;
    GameObject* blocker = Fill(popup, "Blocker");
    // Fully transparent but still a touch target, so it can stop input unseen. It stays off until
    // the controller uses it.
    Paint(blocker, Color(0, 0, 0, 0), true);
    blocker->SetActive(false);
    c->blocker = blocker;
}

// Creates just the button; the caller adds the listener, since popups close in different ways.
Button* CloseButton(GameObject* body, Vector2 pos) {
    return MakeButton(body, "Close", "X", pos, {96, 96}, kRed, 52);
}

// An amount with its currency mark: "$ 2000" or a diamond and "100".
Text* Amount(GameObject* parent, const std::string& name, Vector2 pos, bool diamond, int size, float width) {
    // The mark stands near the left end and the value takes the remaining width. With size 46 and
    // width 240 the mark is centred at -92.4, and the value's box is 194 wide around 20.7. The
    // caller sets the returned text, which starts as "0".
    GameObject* box = Centered(parent, name, pos, {width, static_cast<float>(size) + 20});
    Text* t = Label(box, "Value", "0", size, {size * 0.45f, 0}, {width - size, static_cast<float>(size) + 16},
                    Color::white(), true, engine::TextAnchor::MiddleCenter);
    if (diamond)
        DiamondIcon(box, {-width / 2 + size * 0.6f, 0}, static_cast<float>(size) * 0.75f);
    else
        Label(box, "Mark", "$", size, {-width / 2 + size * 0.6f, 0}, {static_cast<float>(size), static_cast<float>(size)},
              kCashGreen);
    return t;
}

// ---- daily reward -------------------------------------------------------------------------------------------

DailyBonusFrame* DayFrame(GameObject* body, int day, Vector2 pos, Vector2 size) {
    // Builds one day's card from back to front: gold plate, face, tick. The plate and the tick
    // start hidden, and the controller reaches them through the frame's references.
    GameObject* go = Centered(body, "Day" + std::to_string(day), pos, size);
    auto* f = go->AddComponent<DailyBonusFrame>();
    f->rectTransform = Rt(go);
    f->canvasGroup = Group(go);
    // Made before the face so that it lies behind it; being 18 larger each way, it shows as a gold
    // border 9 wide.
    GameObject* sel = Centered(go, "Selected", {0, 0}, size + Vector2(18, 18));
    Paint(sel, kGold, false);
    sel->SetActive(false);
    f->selectedObject = sel;
    GameObject* face = Fill(go, "Face");
    // The face has a group of its own inside the card's group, so it can be faded while the tick,
    // its sibling, stays at full strength.
    f->checkedCanvasGroup = Group(face);
    const DailyReward r = DailyRewardPopup::RewardOfDay(day);
    Paint(face, r.carId.empty() ? Color(0.17f, 0.2f, 0.3f, 1) : Color(0.3f, 0.18f, 0.42f, 1), false);
    Label(face, "Title", "DAY " + std::to_string(day), 36, {0, size.y / 2 - 36}, {size.x, 50}, kGold);
    // A card shows one currency: cash when there is some, otherwise diamonds. A day with both
    // would show just the cash.
    const bool diamond = r.cash <= 0;
    // A day with a car lifts the amount from -10 to 20 to make room for the car's line at -60.
    Text* amount = Amount(face, "Reward", {0, r.carId.empty() ? -10.0f : 20.0f}, diamond, 46, 240);
    amount->text = Utility::Convert(diamond ? r.diamond : r.cash);
    if (!r.carId.empty()) Label(face, "Car", "+ " + r.carId, 34, {0, -60}, {size.x - 20, 46}, Color(1, 0.85f, 1, 1));
    GameObject* tick = Centered(go, "Check", {size.x / 2 - 36, size.y / 2 - 36}, {62, 62});
    Paint(tick, kGreen, false);
    Label(tick, "Mark", "\xe2\x9c\x93", 44, {0, 0}, {62, 62});  // a tick
    tick->SetActive(false);
    f->checkObject = tick;
    return f;
}

// Builds the daily reward popup and its button on the home panel. `menu` and `homePanel` must be
// valid.
void BuildDaily(EconomyBuild& b, GameObject* root, MainMenuManager* menu, GameObject* homePanel) {
    GameObject* popup = PopupRoot(root, "PopupDailyReward");
    auto* c = popup->AddComponent<DailyRewardPopup>();
    GameObject* body = Centered(popup, "Body", {0, 0}, {1500, 880});
    Paint(body, kPanel, true);
    Label(body, "Title", "DAILY REWARD", 68, {0, 380}, {1000, 90}, kGold);
    const float col[4] = {-495, -165, 165, 495};
    for (int d = 1; d <= 7; ++d) {
        // Days 1 to 4 fill the upper row and 5 to 7 the lower one, so day 5 takes column 0 again.
        Vector2 pos = d <= 4 ? Vector2(col[d - 1], 160) : Vector2(col[d - 5], -135);
        Vector2 size{300, 265};
        if (d == 7) {
            // Day 7 covers the last two columns: its centre is (165 + 495) / 2 = 330 and its width
            // 495 - 165 + 300 = 630.
            pos = {330, -135};
            size = {630, 265};
        }
        // Added in day order, so frames[0] is day 1.
        c->frames.emplace_back(DayFrame(body, d, pos, size));
    }

    Button* claim = MakeButton(body, "Claim", "CLAIM", {-340, -360}, {360, 120}, kGrey, 48);
    // The argument is the multiplier: 1 for the plain claim here, 2 for the "x2" button below.
    b.dailyClaim = On<DailyRewardPopup>(claim, c, [](DailyRewardPopup* p) { p->ReceiveReward(1); });
    // The doubled claim: child 0 the caption, 1 the ad mark, 2 the doubled cash, 3 the doubled diamonds.
    Button* offer = MakeButton(body, "ClaimDouble", "", {260, -360}, {560, 130}, kGreen);
    GameObject* og = offer->gameObject();
    Label(og, "Caption", "x2", 52, {-200, 0}, {110, 90}, kGold);
    Label(og, "Ad", "AD", 30, {-120, 30}, {70, 40});
    GameObject* cashChild = Centered(og, "Cash", {60, 0}, {320, 100});
    Label(cashChild, "Value", "0", 52, {30, 0}, {260, 90});
    Label(cashChild, "Mark", "$", 52, {-125, 0}, {60, 90}, kCashGreen);
    GameObject* diamondChild = Centered(og, "Diamond", {60, 0}, {320, 100});
    Label(diamondChild, "Value", "0", 52, {30, 0}, {260, 90});
    DiamondIcon(diamondChild, {-125, 0}, 40);
    b.dailyDouble = On<DailyRewardPopup>(offer, c, [](DailyRewardPopup* p) { p->ReceiveReward(2); });
    // Stands in the gap between the two buttons, which runs from -160 to -20, and points at the
    // doubled claim.
    GameObject* hand = Centered(body, "Hand", {-90, -360}, {90, 90});
    Text* handIcon = Label(hand, "Icon", kHandIcon, 72, {0, 0}, {90, 90}, Color::white());
    // The icon's character needs the icon font; it is not an ordinary text character.
    handIcon->fontName = "FontAwesome";
    b.dailyClose = On<DailyRewardPopup>(CloseButton(body, {690, 380}), c, [](DailyRewardPopup* p) { p->Hide(); });

    c->buttonOffer = og;
    c->buttonOfferHand = hand;
    c->buttonClaim = claim->gameObject();
    c->carIndex = 0;
    Animate(c, popup, body);

    // The home panel's button, with its marker.
    Button* open = MakeButton(homePanel, "DailyReward", "DAILY", {150, 150}, {240, 120}, kOrange, 44, {0, 0.5f});
    // Attached to the home button and not to the popup, so the marker can show while the popup is
    // closed.
    GameObject* marker = Centered(open->gameObject(), "Warning", {105, 48}, {46, 46});
    Paint(marker, kRed, false);
    Label(marker, "Mark", "!", 36, {0, 0}, {46, 46});
    marker->SetActive(false);
    c->dailyRewardButtonWarningObject = marker;
    b.dailyButton = On<DailyRewardPopup>(open, c, [](DailyRewardPopup* p) { p->Show(); });
    b.dailyMarker = marker;
    popup->SetActive(false);
    menu->popupDailyReward = c;
    b.daily = c;
}

// ---- shop ---------------------------------------------------------------------------------------------------

ShopFrame* Tile(GameObject* section, const std::string& name, Vector2 pos, Vector2 size, Color color, float delay) {
    // A shop tile with the parts its entrance animation needs: rect, canvas group and delay. The
    // callers pass the tile's place in its section (0, 1, 2...) as the delay.
    GameObject* go = Centered(section, name, pos, size);
    auto* f = go->AddComponent<ShopFrame>();
    f->rectTransform = Rt(go);
    f->canvasGroup = Group(go);
    f->delay = delay;
    Paint(go, color, false);
    return f;
}

// One section of the content, a screen wide; the tabs name it.
GameObject* Section(GameObject* content, int index) {
    // Sections stand side by side, each centred in its own screen width: index 0 at 960, 1 at
    // 2880, 2 at 4800. Three of them fill the content's 5760 exactly, so a fourth needs a wider
    // content.
    return Node(content, "Section" + std::to_string(index), {0, 0.5f}, {960 + 1920.0f * static_cast<float>(index), 0},
                {1920, 700});
}

// Lays out one currency's offers and appends them to the shop's common list. It is called once for
// cash and once for diamonds, and an empty list adds nothing.
void OfferTiles(EconomyBuild& b, ShopUIController* shop, GameObject* section, const std::vector<ShopOffer>& list,
                bool givesCash) {
    const float n = static_cast<float>(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const ShopOffer& o = list[i];
        // Centres the row whatever its length, 420 apart: three offers stand at -420, 0 and 420,
        // two at -210 and 210.
        const float x = (static_cast<float>(i) - (n - 1) / 2) * 420;
        ShopFrame* tile = Tile(section, "Offer_" + o.id, {x, -30}, {380, 520}, Color(0.16f, 0.2f, 0.3f, 1),
                               static_cast<float>(i));
        GameObject* go = tile->gameObject();
        Text* amount = Amount(go, "Gives", {0, 120}, !givesCash, 56, 330);
        amount->text = Utility::Convert(givesCash ? o.cash : o.diamond);
        Label(go, "Caption", givesCash ? "CASH" : "DIAMONDS", 32, {0, 40}, {340, 50}, kGold);
        // Taken before the push, so it is the offer's own place in the common list. After three
        // cash offers the first diamond offer is number 3. The button keeps this number, so the
        // list must not be reordered or have entries removed later.
        const int index = static_cast<int>(shop->offers.size());
        shop->offers.push_back(o);
        Button* buy = MakeButton(go, "Buy", "", {0, -170}, {320, 110},
                                 o.payment == ShopPayment::RewardedAd ? kBlue : kGreen);
        if (o.payment == ShopPayment::RewardedAd) {
            Label(buy->gameObject(), "Caption", "WATCH AD", 40, {0, 0}, {300, 90});
        } else {
            // What is paid is independent of what is given, so the mark follows the payment type
            // here: a diamond for diamonds, "$" for whatever else is not an ad.
            Text* price = Amount(buy->gameObject(), "Price", {0, 0}, o.payment == ShopPayment::Diamond, 44, 280);
            price->text = Utility::Convert(o.price);
        }
        b.shopOfferButtons.push_back(On<ShopUIController>(buy, shop, [index](ShopUIController* s) { s->Buy(index); }));
        shop->shopFrames.emplace_back(tile);
    }
}

// Creates a tab and returns its toggle; the button comes back through the reference so that the
// caller can wire it. The button is tinted white to let the two sprites show in their own colours.
ToggleButton* Tab(GameObject* body, const std::string& name, const std::string& caption, float x, Button*& button) {
    button = MakeButton(body, name, "", {x, 330}, {400, 100}, Color::white(), 40);
    auto* t = button->gameObject()->AddComponent<ToggleButton>();
    t->image = button->gameObject()->GetComponent<engine::Image>();
    t->normalSprite = Solid("ShopTab", Color(0.25f, 0.3f, 0.42f, 1));
    t->selectedSprite = Solid("ShopTabSelected", Color(0.96f, 0.65f, 0.15f, 1));
    t->image->sprite = t->normalSprite;
    Label(button->gameObject(), "Caption", caption, 40, {0, 0}, {380, 90});
    return t;
}

// Builds the shop: three tabs over one wide strip of sections that is moved sideways. `carOffer`
// must already exist, because its tile is wired and registered here.
void BuildShop(EconomyBuild& b, GameObject* root, MainMenuManager* menu, GameObject* homePanel,
               const EconomyConfig& cfg, CarOfferPopup* carOffer) {
    GameObject* popup = PopupRoot(root, "PopupShop", Color(0.02f, 0.04f, 0.1f, 0.95f));
    auto* shop = popup->AddComponent<ShopUIController>();
    shop->canvasRectTransform = Rt(root);
    shop->scalations = cfg.aspects;
    shop->freeRewardDiamonds = cfg.freeDiamonds;
    GameObject* body = Fill(popup, "Body");
    Label(body, "Title", "SHOP", 72, {0, 450}, {800, 90}, kGold);
    // One variable serves all three tabs and each Tab call overwrites it, so a tab must be wired
    // before the next one is made.
    Button* tab = nullptr;
    shop->rewardToggleButton = Tab(body, "TabRewards", "FREE", -430, tab);
    b.shopRewardTab = On<ShopUIController>(tab, shop, [](ShopUIController* s) { s->ClickReward(); });
    shop->cashToggleButton = Tab(body, "TabCash", "CASH", 0, tab);
    b.shopCashTab = On<ShopUIController>(tab, shop, [](ShopUIController* s) { s->ClickCash(); });
    shop->diamondToggleButton = Tab(body, "TabDiamonds", "DIAMONDS", 430, tab);
    b.shopDiamondTab = On<ShopUIController>(tab, shop, [](ShopUIController* s) { s->ClickDiamond(); });

    GameObject* content = Node(body, "Content", {0, 0.5f}, {0, -110}, {5760, 700});
    // With the pivot on the left edge, the content's x is where the strip begins. The position is
    // set again after the pivot: at x = 0 the first section fills the view, at -1920 the second.
    Rt(content)->set_pivot({0, 0.5f});
    Rt(content)->set_anchoredPosition({0, 0});
    shop->scrollContent = Rt(content);

    // Rewards: the free diamonds and the car offer.
    GameObject* rewards = Section(content, 0);
    ShopFrame* free = Tile(rewards, "FreeDiamonds", {-260, -30}, {460, 520}, Color(0.16f, 0.28f, 0.42f, 1), 0);
    Text* freeAmount = Amount(free->gameObject(), "Gives", {0, 120}, true, 64, 360);
    freeAmount->text = std::to_string(cfg.freeDiamonds);
    Label(free->gameObject(), "Caption", "FREE DIAMONDS", 34, {0, 30}, {420, 50}, kGold);
    Button* watch = MakeButton(free->gameObject(), "Watch", "WATCH AD", {0, -170}, {360, 110}, kBlue, 40);
    b.shopFreeDiamonds = On<ShopUIController>(watch, shop, [](ShopUIController* s) { s->GetFreeRewards(); });
    shop->shopFrames.emplace_back(free);
    ShopFrame* carTile = Tile(rewards, "CarOffer", {260, -30}, {460, 520}, Color(0.3f, 0.18f, 0.42f, 1), 1);
    Label(carTile->gameObject(), "Caption", "SPECIAL CAR", 40, {0, 150}, {420, 60}, kGold);
    Label(carTile->gameObject(), "Car", cfg.carOffer.carId, 44, {0, 60}, {420, 60});
    Label(carTile->gameObject(), "Ads", fmt::format("{} ADS", cfg.carOffer.adsToUnlock), 34, {0, -10}, {420, 50});
    Button* look = MakeButton(carTile->gameObject(), "Look", "SEE OFFER", {0, -170}, {360, 110}, kGreen, 40);
    b.shopCarOffer = On<CarOfferPopup>(look, carOffer, [](CarOfferPopup* o) { o->Show(); });
    // Registers the whole tile, not just its button, as one of the offer's entry points.
    carOffer->entryButtons.emplace_back(carTile->gameObject());
    shop->shopFrames.emplace_back(carTile);

    OfferTiles(b, shop, Section(content, 1), cfg.cashOffers, true);
    OfferTiles(b, shop, Section(content, 2), cfg.diamondOffers, false);
    b.shopClose = On<ShopUIController>(CloseButton(body, {870, 450}), shop, [](ShopUIController* s) { s->Hide(); });
    Animate(shop, popup, body);

    b.shopButton = On<ShopUIController>(
        MakeButton(homePanel, "Shop", "SHOP", {150, 0}, {240, 120}, kBlue, 44, {0, 0.5f}), shop,
        [](ShopUIController* s) { s->Show(); });
    popup->SetActive(false);
    menu->popupShop = shop;
    b.shop = shop;
}

// ---- offers -------------------------------------------------------------------------------------------------

void BuildOfferCash(EconomyBuild& b, GameObject* root, MainMenuManager* menu) {
    // Builds the popup that offers cash for an ad. It has no show or hide animations, so its close
    // button simply switches the object off.
    GameObject* popup = PopupRoot(root, "PopupOfferCash");
    auto* offer = popup->AddComponent<PopupOfferCash>();
    GameObject* body = Centered(popup, "Body", {0, 0}, {960, 600});
    Paint(body, kPanel, true);
    Label(body, "Title", "NOT ENOUGH CASH", 60, {0, 220}, {900, 80}, kGold);
    Label(body, "Text", "Watch an ad and get", 40, {0, 120}, {900, 60});
    Text* amount = Amount(body, "Gives", {0, 20}, false, 84, 460);
    // Reads the sum from the shared constant, so there is no second number to keep in step here.
    amount->text = Utility::Convert(Constants::CASH_REWARD_ADS);
    b.offerCashGet = On<PopupOfferCash>(MakeButton(body, "Watch", "WATCH AD", {0, -180}, {420, 130}, kBlue, 48), offer,
                                        [](PopupOfferCash* o) { o->OnClickGetCash(); });
    b.offerCashClose = On<PopupOfferCash>(CloseButton(body, {420, 240}), offer,
                                          [](PopupOfferCash* o) { o->gameObject()->SetActive(false); });
    popup->SetActive(false);
    menu->popupOfferCash = popup;
    b.offerCash = offer;
}

// Builds the car offer popup and returns it for the shop and the entry buttons. It does not use
// PopupRoot, because the controller gets the background image and the body separately for its own
// drop animation.
CarOfferPopup* BuildCarOffer(EconomyBuild& b, GameObject* root, const CarOfferConfig& cfg) {
    GameObject* popup = Fill(root, "CarOfferPopup");
    engine::Image* bg = Paint(popup, Color(0, 0, 0, 0.8f), true);
    GameObject* body = Centered(popup, "Main", {0, 0}, {1000, 720});
    Paint(body, Color(0.18f, 0.12f, 0.3f, 0.97f), true);
    Label(body, "Title", "SPECIAL OFFER", 64, {0, 290}, {900, 90}, kGold);
    engine::VehicleSystem& vehicles = engine::VehicleSystem::Get();
    // A negative index means the garage has no such car. Then no template is read, the picture
    // falls back to index 0 and the paint to light grey.
    const int index = DailyRewardPopup::GarageIndexOf(cfg.carId);
    const engine::CarTemplate* t = index >= 0 ? vehicles.GetTemplate(index) : nullptr;
    GameObject* pic = Centered(body, "Picture", {0, 110}, {480, 240});
    engine::Image* img = Paint(pic, Color::white(), false);
    img->sprite = CarPicture(std::max(index, 0), t ? t->look.paint : Color(0.8f, 0.8f, 0.8f, 1));
    Label(body, "Name", cfg.carId, 54, {0, -40}, {900, 70});
    Label(body, "Text", fmt::format("WATCH {} ADS TO UNLOCK", cfg.adsToUnlock), 38, {0, -110}, {900, 60});
    auto* offer = popup->AddComponent<CarOfferPopup>();
    offer->unlockCarId = cfg.carId;
    offer->position = cfg.placement;
    offer->adsToUnlock = cfg.adsToUnlock;
    offer->dropDuration = cfg.dropDuration;
    offer->dropDelay = cfg.dropDelay;
    offer->closeButtonDelay = cfg.closeButtonDelay;
    // The curve runs from 0 to 1 over a time of 0 to 1; the length in the config, dropDuration, is
    // passed separately.
    offer->dropCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    offer->bg = bg;
    offer->main = Rt(body);
    offer->textProgress = Label(body, "Progress", "0/0", 44, {0, -170}, {400, 60}, kGold);
    b.carOfferWatch = On<CarOfferPopup>(MakeButton(body, "Watch", "WATCH AD", {0, -270}, {420, 120}, kGreen, 48),
                                        offer, [](CarOfferPopup* o) { o->WatchAds(); });
    Button* close = CloseButton(body, {450, 310});
    b.carOfferClose = On<CarOfferPopup>(close, offer, [](CarOfferPopup* o) { o->Close(); });
    // The controller gets the object itself, next to closeButtonDelay, so it can decide when the
    // button appears.
    offer->closeButton = close->gameObject();
    popup->SetActive(false);
    b.carOffer = offer;
    return offer;
}

}  // namespace

// Loads the settings, builds the four screens and adds the car offer's entry buttons. The menu and
// panel pointers must be valid.
EconomyBuild BuildEconomyScreens(const std::string& contentDir, GameObject* root, MainMenuManager* menu,
                                 GameObject* homePanel, GameObject* garagePanel) {
    EconomyBuild b;
    // Starts with the built-in values and is replaced only by a successful load. After a failure
    // the screens are still built, and the error is kept in the result.
    EconomyConfig cfg;
    auto loaded = LoadEconomyConfig(contentDir);
    if (loaded.ok()) {
        cfg = *loaded;
    } else {
        b.configError = loaded.error;
        engine::Log::Error("Home scene: {}; using the built-in economy values", loaded.error);
    }
    // Checked before anything is built, since both the offer popup and the shop tile copy the
    // car's id into their labels.
    if (DailyRewardPopup::GarageIndexOf(cfg.carOffer.carId) < 0) {
        engine::Log::Error("Home scene: the offered car \"{}\" is not in the garage; offering \"car_10\"",
                           cfg.carOffer.carId);
        cfg.carOffer.carId = "car_10";
    }
    BuildDaily(b, root, menu, homePanel);
    BuildOfferCash(b, root, menu);
    // Has to come before the shop, which wires a tile to it. That also makes it the earlier
    // sibling, hence the reordering after the shop is built.
    CarOfferPopup* carOffer = BuildCarOffer(b, root, cfg.carOffer);
    BuildShop(b, root, menu, homePanel, cfg, carOffer);
    // The shop opens the car offer, so the offer draws above it.
    carOffer->transform()->SetAsLastSibling();

    Button* homeOffer = MakeButton(homePanel, "CarOffer", "OFFER", {150, -150}, {240, 120}, kGreen, 44, {0, 0.5f});
    b.carOfferButton = On<CarOfferPopup>(homeOffer, carOffer, [](CarOfferPopup* o) { o->Show(); });
    Button* garageOffer = MakeButton(garagePanel, "CarOffer", "CAR OFFER", {-200, -80}, {320, 100}, kGreen, 40, {1, 1});
    b.garageCarOfferButton = On<CarOfferPopup>(garageOffer, carOffer, [](CarOfferPopup* o) { o->Show(); });
    carOffer->entryButtons.emplace_back(homeOffer->gameObject());
    carOffer->entryButtons.emplace_back(garageOffer->gameObject());
    // Comes last, when the shop tile, the home button and the garage button are all registered, so
    // that the refresh covers the three of them.
    carOffer->Refresh();
    return b;
}

}  // namespace game
