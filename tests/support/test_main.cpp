// The main of every test program (it takes the place of gtest_main: the linker takes `main` from this
// library, which comes first on the link line). Before the tests run it installs the desktop platform, which
// finds the content the way the game binary does: through the `stuntline-data-root` file of the build tree,
// from the test program's own folder. So every test reads its files through the platform, and none needs a
// compiled-in path.
#include <gtest/gtest.h>

#include <memory>

#include "backends/common/desktop_platform.h"

int main(int argc, char** argv) {
    engine::InstallPlatformIO(std::make_shared<engine::DesktopPlatform>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
