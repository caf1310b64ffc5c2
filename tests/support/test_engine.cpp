#include "support/test_engine.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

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
    if (const char* s = std::getenv("STL_SOURCE_DIR")) return s;
#ifdef STL_SOURCE_DIR_FALLBACK
    return STL_SOURCE_DIR_FALLBACK;
#else
    return std::filesystem::current_path();
#endif
}

}  // namespace testing_support
