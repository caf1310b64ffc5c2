// The collision data of every shipped level's pieces: the internal-edge map the physics layer builds for each
// generated piece (what keeps a car or a box from catching on the seams between the road's triangles) is the
// one Bullet's own generator makes, bit for bit, so levels play exactly as with Bullet's generator.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "content/levels/level_loader.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/mesh_shape_check.h"
#include "splines/mesh_generator.h"
#include "support/test_engine.h"

namespace levels_test {
namespace {

class TrackCollision : public testing_support::EngineTest {};

TEST_F(TrackCollision, EveryPieceOfEveryLevelHasBulletsOwnInternalEdgeMap) {
    const std::filesystem::path dir = testing_support::SourceDir() / "content" / "levels";
    auto cat = game::LoadLevelCatalogue(dir.string());
    ASSERT_TRUE(cat.ok());
    std::vector<std::string> files = cat->track;
    files.insert(files.end(), cat->vizuRivoz.begin(), cat->vizuRivoz.end());
    int pieces = 0;
    for (const std::string& file : files) {
        auto def = game::LoadLevelFile((dir / file).string());
        ASSERT_TRUE(def.ok()) << file;
        engine::GameObject* level = game::BuildLevelTemplate(*def);
        engine::Transform* root = level->transform()->Find("Pieces");
        ASSERT_NE(root, nullptr) << file;
        for (int i = 0; i < root->childCount(); ++i) {
            auto* gen = root->GetChild(i)->gameObject()->GetComponent<engine::MeshGenerator>();
            ASSERT_NE(gen, nullptr);
            SCOPED_TRACE(file + " " + root->GetChild(i)->gameObject()->name());
            EXPECT_EQ(engine::physics_detail::CompareEdgeMapWithBullet(*gen->generatedMesh()), "");
            ++pieces;
        }
        engine::DestroyImmediate(level);
    }
    EXPECT_GT(pieces, 24);
}

}  // namespace
}  // namespace levels_test
