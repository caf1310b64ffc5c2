// Renderer figures on the real GL renderer (run it under xvfb-run; it needs a display): CPU time of the
// rendering thread per frame (and the wall time, which with a software rasteriser mostly measures it), draw calls and triangles, for the demo scene at both quality levels and for a scene of
// 2,000 meshes using 20 materials (which must batch into at most a few hundred draw calls).
//
//   xvfb-run -a -s "-screen 0 1280x720x24" bench_render_bench [--frames N]
//
// Exit status 1 when the many-meshes scene needs more than 300 draw calls.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "backends/common/desktop_platform.h"
#include "backends/gl/gl_renderer.h"
#include "backends/sdl/sdl_app.h"
#include "content/demo/demo_scene.h"
#include "engine/core/engine.h"
#include "engine/render/light.h"
#include "engine/render/quality_settings.h"

namespace {

struct Figures {
    double cpuAvg = 0, cpuP95 = 0, wallAvg = 0;
    double draws = 0, triangles = 0, items = 0;
};

double P95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(0.95 * static_cast<double>(v.size())))];
}

Figures Measure(engine::SdlWindow& window, int quality, int frames, const std::function<void()>& build) {
    engine::Engine eng;
    window.UpdateFacts(eng.facts());
    engine::QualitySettings::SetQualityLevel(quality);
    auto* renderer = eng.EmplaceSubsystem<engine::GlRenderer>();
    eng.scenes().Register(0, "Bench", [&](engine::Scene&) { build(); });
    eng.scenes().LoadImmediately(0);
    for (int i = 0; i < 30; ++i) {  // uploads and caches first
        eng.RunFrame(1.0 / 60.0);
        window.Swap();
    }
    std::vector<double> cpu;
    double wall = 0;
    double draws = 0, tris = 0, items = 0;
    for (int i = 0; i < frames; ++i) {
        eng.RunFrame(1.0 / 60.0);
        const engine::RenderStats& s = renderer->lastFrameStats();
        cpu.push_back(s.cpuMs);
        wall += s.wallMs;
        draws += s.drawCalls;
        tris += s.triangles;
        items += s.meshItems;
        window.Swap();
    }
    Figures f;
    f.cpuAvg = std::accumulate(cpu.begin(), cpu.end(), 0.0) / static_cast<double>(cpu.size());
    f.cpuP95 = P95(cpu);
    f.wallAvg = wall / frames;
    f.draws = draws / frames;
    f.triangles = tris / frames;
    f.items = items / frames;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    engine::InstallPlatformIO(std::make_shared<engine::DesktopPlatform>());
    int frames = 600;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
    auto sdl = engine::SdlSystem::Init(false, false);
    if (!sdl.system) {
        std::fprintf(stderr, "render_bench: %s (run it under xvfb-run)\n", sdl.error.c_str());
        return 2;
    }
    std::string err;
    engine::WindowOptions wo;
    auto window = engine::SdlWindow::Create(wo, err);
    if (!window) {
        std::fprintf(stderr, "render_bench: %s\n", err.c_str());
        return 2;
    }
    struct Scene {
        const char* name;
        int quality;
        std::function<void()> build;
    } scenes[] = {
        {"demo scene, quality 2", 2, [] { game::BuildDemoScene(); }},
        {"demo scene, quality 0", 0, [] { game::BuildDemoScene(); }},
        {"2000 meshes / 20 materials, quality 2", 2, [] { game::BuildManyMeshesScene(2000, 20); }},
    };
    std::printf("renderer on %dx%d, %d frames each\n", wo.width, wo.height, frames);
    std::printf("%-40s %11s %11s %11s %8s %10s %10s\n", "scene", "CPU ms avg", "CPU ms p95", "wall ms avg",
                "draws", "triangles", "mesh items");
    bool ok = true;
    for (const Scene& s : scenes) {
        Figures f = Measure(*window, s.quality, frames, s.build);
        std::printf("%-40s %11.3f %11.3f %11.3f %8.1f %10.0f %10.0f\n", s.name, f.cpuAvg, f.cpuP95, f.wallAvg, f.draws,
                    f.triangles, f.items);
        if (std::strncmp(s.name, "2000", 4) == 0 && f.draws > 300) {
            std::printf("  too many draw calls: %.0f > 300\n", f.draws);
            ok = false;
        }
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
