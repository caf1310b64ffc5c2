// Every car of the shipped catalogue wins Track level 1 on the real game scene under the autopilot: picked as
// the profile's selected car, it is spawned, driven over the ramp, the jump and the loop, lands on the platform
// and the level is won. One test per car, so they run side by side.
#include <fmt/format.h>

#include <string>
#include <vector>

#include "session/session_fixture.h"
#include "vehicle/car_template.h"

namespace vehicle_testing {
namespace {

struct CarCase {
    int index;
    std::string name;
};

std::vector<CarCase> ShippedCars() {
    std::vector<CarCase> out;
    auto cars = engine::LoadCarCatalogue((testing_support::SourceDir() / "content" / "cars").string());
    if (!cars.ok()) return out;  // the catalogue tests report why
    for (size_t i = 0; i < cars->size(); ++i) out.push_back({static_cast<int>(i), (*cars)[i].name});
    return out;
}

void PrintTo(const CarCase& c, std::ostream* os) { *os << c.index << " " << c.name; }

class EveryCarWinsTrackOne : public session_test::SessionFixture, public testing::WithParamInterface<CarCase> {};

TEST_P(EveryCarWinsTrackOne, UnderTheAutopilot) {
    profile().currentCarSelected = GetParam().index;
    LoadLevel(game::GameMode::Track, 0);
    ASSERT_NE(gm(), nullptr) << build().error;
    ASSERT_NE(car(), nullptr);
    EXPECT_EQ(car()->params.name, GetParam().name);

    std::string trace;
    double landingAt = -1;
    float topKmh = 0;
    auto landed = [&] {
        if (engine::CarController* c = car()) topKmh = std::max(topKmh, c->speedKmh());
        if (landingAt < 0 && Happened("landing")) landingAt = engine::Time::time();
        return landingAt >= 0 || !ui() || ui()->IsLoseShowing();
    };
    for (int s = 0; s < 150 && !landed(); ++s) {
        RunUntil(landed, 1.0);
        if (engine::CarController* c = car()) {
            const auto p = c->transform()->position();
            trace += fmt::format("t={:.0f} ({:.0f},{:.1f},{:.0f}) {:.0f}km/h up.y {:.2f}\n", engine::Time::time(), p.x,
                                 p.y, p.z, c->speedKmh(), c->transform()->up().y);
        }
    }
    ASSERT_GE(landingAt, 0) << GetParam().name << " did not land; events:\n"
                            << fmt::format("{}", fmt::join(events, "\n")) << "\n"
                            << trace;
    EXPECT_LT(landingAt, 75.0) << "the drive takes about a minute; longer means the car was stuck\n" << trace;
    EXPECT_EQ(Count("checkpoint"), 3);
    EXPECT_TRUE(RunUntil([&] { return Happened("win"); }, 5.5)) << fmt::format("{}", fmt::join(events, "\n"));
    EXPECT_FALSE(ui()->IsLoseShowing());
    EXPECT_EQ(profile().numTrackUnlocked, 2);
    std::printf("[ measured ] %s: Track 1 landed after %.1f s, top %.0f km/h, %d hits counted\n",
                GetParam().name.c_str(), landingAt, topKmh, car() ? car()->countDamage : -1);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryCarWinsTrackOne, testing::ValuesIn(ShippedCars()),
                         [](const testing::TestParamInfo<CarCase>& p) { return p.param.name; });

}  // namespace
}  // namespace vehicle_testing
