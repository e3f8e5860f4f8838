// A scene drawn as the reader sees it: sprites under the real root job,
// drawn into its 2D draw target frame by frame, the frame picture then
// checked against a golden (golden_png.h). The registry gives the engine's
// classes by id, so sprites, pictures and targets come from their factories.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/interface_mng.h"
#include "core/root_job.h"
#include "display/bg.h"
#include "display/draw_target.h"
#include "support/golden_png.h"

namespace golden {

class RootScene {
public:
    explicit RootScene(int width = 160, int height = 120) {
        root = ref_ptr<KestRootJob>(new KestRootJob);
        const SIZE size = {width, height};
        EXPECT_EQ(root->InitDrawTarget(&size), S_OK);
    }
    ~RootScene() {
        held.clear();
        if (root) root->DetachAll();
        root.reset();
    }
    RootScene(const RootScene&) = delete;
    RootScene& operator=(const RootScene&) = delete;

    // Adds a job under parent (the root when null) and keeps a reference.
    template <class J>
    J* Add(const ref_ptr<J>& job, int priority = 0, KestJob* parent = nullptr) {
        (parent ? parent : root.get())->AddChild(job.get(), priority);
        held.push_back(ref_ptr<KestJob>(job.get()));
        return job.get();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) root->RunFrame();
    }
    // The presented picture: the last layer's target.
    IGBg* Frame() { return root->GetCurrentDrawTarget()->GetBg(); }
    uint32_t At(int x, int y) { return Frame()->GetRows()[y][x] & 0xFFFFFF; }
    ::testing::AssertionResult Matches(const std::string& name, int tolerance = 2, int max_off_pixels = 0) {
        return MatchesGolden(Frame(), name, tolerance, max_off_pixels);
    }

    // Declared first: the registry outlives the jobs made from it.
    KestInterfaceMng registry;
    ref_ptr<KestRootJob> root;
    std::vector<ref_ptr<KestJob>> held;
};

}  // namespace golden
