#include "support/test_engine.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "engine/platform/platform.h"

namespace testing_support {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("stuntline-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::error_code ec;
        if (std::filesystem::create_directory(path_, ec)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path SourceDir() {
    // The folder holding content/ and config/, as the installed platform found it (see test_main.cpp).
    return engine::Io().contentRoot().parent_path();
}

}  // namespace testing_support
