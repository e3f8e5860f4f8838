// The panel, zoom and rotate transitions driven by hand: the panels' cells,
// delays, order and movement; the zoom's glide over black; the rotate's
// angles, scales and what it leaves uncovered; and all of them (with the
// shading-off fade) over random sizes, durations and times.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/diag_hooks.h"
#include "core/interface_mng.h"
#include "staging/panel_fade.h"
#include "staging/rotate_fade.h"
#include "staging/shading_off_fade.h"
#include "staging/zoom_fade.h"
#include "support/fade_pictures.h"

namespace {

using fades::At;
using fades::Picture;

class Fades : public ::testing::Test {
protected:
    KestInterfaceMng registry_;
};

TEST_F(Fades, PanelCellsFitTheFrame) {
    struct Case {
        int w, h, cell, cols, rows, work_w, work_h;
    };
    const Case cases[] = {
        {800, 600, 100, 8, 6, 800, 600},
        {640, 480, 80, 8, 6, 640, 480},
        {1024, 600, 128, 8, 5, 1024, 640},
        {1, 1, 1, 1, 1, 1, 1},
        {10, 100, 17, 1, 6, 17, 102},
    };
    for (const Case& c : cases) {
        ref_ptr<IGBg> old_frame = Picture(c.w, c.h, 0xFF3366);
        ref_ptr<SfPanelFade> fade(new SfPanelFade(0));
        fade->Begin(1000, old_frame.get());
        EXPECT_EQ(fade->GetCellSize(), c.cell) << c.w << "x" << c.h;
        EXPECT_EQ(fade->GetPanels().size(), size_t(c.cols * c.rows)) << c.w << "x" << c.h;
        IGBg* work = fade->GetWorkPicture();
        ASSERT_NE(work, nullptr);
        EXPECT_EQ(work->GetExtent()->cx, c.work_w);
        EXPECT_EQ(work->GetExtent()->cy, c.work_h);
        EXPECT_FALSE(work->HasAlpha());
    }
    // 1024 x 600: the old frame 20 pixels down in the work picture, panel
    // centres in screen coordinates.
    ref_ptr<IGBg> old_frame = Picture(1024, 600, 0);
    old_frame->GetRows()[0][0] = 0xABCDEF;
    ref_ptr<SfPanelFade> fade(new SfPanelFade(0));
    fade->Begin(1000, old_frame.get());
    EXPECT_EQ(At(fade->GetWorkPicture(), 0, 20), 0xABCDEFu);
    const PanelRecord& first = fade->GetPanels().back();  // entry 1: row 0, column 0
    EXPECT_EQ(first.centerX, 64);
    EXPECT_EQ(first.centerY, 44);
    EXPECT_EQ(first.source[3].x, 128);
    EXPECT_EQ(first.source[3].y, 128);
}

TEST_F(Fades, PanelDelaysAndDrawOrder) {
    ref_ptr<IGBg> old_frame = Picture(800, 600, 0x204080);
    ref_ptr<SfPanelFade> fade(new SfPanelFade(0));
    fade->Begin(1000, old_frame.get());
    EXPECT_EQ(fade->GetPanelTime(), 500);
    EXPECT_EQ(fade->GetSpread(), 500);
    const auto& panels = fade->GetPanels();
    ASSERT_EQ(panels.size(), 48u);
    // Entry k waits k x 500 / 49: drawn from the last to start to the first.
    for (size_t i = 0; i < 48; ++i) EXPECT_EQ(panels[i].delay, int(48 - i) * 500 / 49);
    EXPECT_EQ(panels.front().delay, 489);
    EXPECT_EQ(panels.back().delay, 10);
    // The last panel is still moving at 900 ms and done at 989.
    fade->Update(1000, 900, nullptr);
    EXPECT_GT(panels.front().opacity, 0);
    EXPECT_EQ(panels.back().opacity, 0);
    fade->Update(1000, 989, nullptr);
    for (const PanelRecord& p : panels) EXPECT_EQ(p.opacity, 0);
}

TEST_F(Fades, PanelMovement) {
    ref_ptr<IGBg> old_frame = Picture(800, 600, 0x204080);
    ref_ptr<SfPanelFade> fade(new SfPanelFade(0));
    fade->Begin(1000, old_frame.get());
    fade->Update(1000, 0, nullptr);
    // Before it moves: in place on its cell's square.
    const PanelRecord& p = fade->GetPanels().back();
    EXPECT_EQ(p.opacity, 255);
    const POINT want[4] = {{0, 0}, {100, 0}, {0, 100}, {100, 100}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.destination[i].x, want[i].x) << i;
        EXPECT_EQ(p.destination[i].y, want[i].y) << i;
    }
    // Panels at rest cover the new frame with the old one, no seam between them.
    ref_ptr<IGBg> target = Picture(800, 600, 0);
    ref_ptr<IGBg> new_frame = Picture(800, 600, 0x00FF00);
    fade->Draw(target.get(), nullptr, new_frame.get());
    int seams = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) seams += (target->GetRows()[y][x] & 0xFFFFFF) != 0x204080;
    EXPECT_EQ(seams, 0);
    // Half-way through its own time: eased, turned and grown.
    fade->Update(1000, 10 + 250, nullptr);
    EXPECT_EQ(p.opacity, int((1.0f - (1.0f - 0.25f)) * 255.0f));
    const float angle = 0.75f * 0.5235987f, scale = 1.0f + 0.2f * std::sin(0.5f * 3.141592f * 0.5f);
    EXPECT_EQ(p.destination[1].x, int(scale * (50 * std::cos(angle) + 50 * std::sin(angle)) + 50));
    EXPECT_EQ(p.destination[1].y, int(scale * (50 * std::sin(angle) - 50 * std::cos(angle)) + 50));
    // Done: 30 degrees, 1.2 times, gone.
    fade->Update(1000, 1000, nullptr);
    EXPECT_EQ(p.opacity, 0);
    EXPECT_EQ(p.destination[0].x, int(1.2f * (-50 * std::cos(0.5235987f) + 50 * std::sin(0.5235987f)) + 50));
}

TEST_F(Fades, PanelPatterns) {
    ref_ptr<IGBg> old_frame = Picture(800, 600, 0);
    auto delays_by_cell = [&](int pattern) {
        ref_ptr<SfPanelFade> fade(new SfPanelFade(pattern));
        fade->Begin(1000, old_frame.get());
        std::vector<int> d(48, -1);
        for (const PanelRecord& p : fade->GetPanels()) d[size_t(p.centerY / 100 * 8 + p.centerX / 100)] = p.delay;
        return d;
    };
    // Patterns 2 and 3 start one panel at once.
    EXPECT_EQ(delays_by_cell(2)[3 * 8 + 2], 0);
    EXPECT_EQ(delays_by_cell(3)[0], 0);
    // Pattern 6's repeated entries start together.
    const auto six = delays_by_cell(6);
    EXPECT_EQ(six[1 * 8 + 4], six[3 * 8 + 4]);
    EXPECT_EQ(six[1 * 8 + 5], six[3 * 8 + 5]);
    EXPECT_EQ(six[4 * 8 + 3], six[4 * 8 + 4]);
    // Out of range: pattern 0.
    EXPECT_EQ(delays_by_cell(9), delays_by_cell(0));
    EXPECT_EQ(delays_by_cell(-1), delays_by_cell(0));
    // Equal delays keep their reading order.
    ref_ptr<SfPanelFade> fade(new SfPanelFade(6));
    fade->Begin(1000, old_frame.get());
    const auto& panels = fade->GetPanels();
    for (size_t i = 1; i < panels.size(); ++i) {
        ASSERT_GE(panels[i - 1].delay, panels[i].delay);
        if (panels[i - 1].delay == panels[i].delay) {
            const int a = panels[i - 1].centerY * 1000 + panels[i - 1].centerX;
            const int b = panels[i].centerY * 1000 + panels[i].centerX;
            EXPECT_LT(a, b);
        }
    }
}

TEST_F(Fades, PanelDurationZeroShowsOnlyTheNewFrame) {
    ref_ptr<IGBg> old_frame = Picture(160, 120, 0x112233), new_frame = Picture(160, 120, 0x445566);
    ref_ptr<SfPanelFade> fade(new SfPanelFade(0));
    fade->Begin(0, old_frame.get());
    fade->Update(0, 0, new_frame.get());
    ref_ptr<IGBg> target = Picture(160, 120, 0);
    fade->Draw(target.get(), nullptr, new_frame.get());
    EXPECT_TRUE(fades::SameColours(target.get(), new_frame.get()));
}

// Records for the zoom: a position, zooms and a solid picture (none for 0).
ZoomRecord Record(int x, int y, float zx, float zy, uint32_t colour, int w = 800, int h = 600) {
    ZoomRecord r;
    r.x = x;
    r.y = y;
    r.zoomX = zx;
    r.zoomY = zy;
    if (colour) r.picture = Picture(w, h, colour);
    return r;
}

TEST_F(Fades, ZoomFillsTheWholeTargetWithBlackEveryDraw) {
    const ZoomRecord none;
    ref_ptr<SfZoomFade> fade(new SfZoomFade(&none, &none));
    ref_ptr<IGBg> frame = Picture(800, 600), target = Picture(800, 600, 0xFFFFFFFF);
    fade->Update(800, 400, frame.get());
    const RECT clip{10, 10, 20, 20};
    for (int i = 0; i < 2; ++i) {
        fade->Draw(target.get(), &clip, frame.get());
        EXPECT_EQ(target->GetRows()[599][799], 0u);
        EXPECT_EQ(target->GetRows()[0][0], 0u);
        target->Fill(0xFFFFFFFF, nullptr);
    }
}

TEST_F(Fades, ZoomWithTheSamePictureIsACameraMove) {
    const ZoomRecord from = Record(0, 0, 1.0f, 1.0f, 0);
    const ZoomRecord to = Record(100, -40, 0.5f, 0.5f, 0xFF0000, 80, 60);
    ref_ptr<SfZoomFade> fade(new SfZoomFade(&from, &to));
    ref_ptr<IGBg> frame = Picture(800, 600), target = Picture(800, 600);
    fade->Update(1000, 500, frame.get());
    EXPECT_NEAR(fade->GetProgress(), 0.5f, 1e-6f);
    fade->Draw(target.get(), nullptr, frame.get());
    // Half-way: zoom 0.75 (600 x 450) at x 50, y -20, opaque.
    const int left = 400 - 300 + 50, top = 300 - 225 - 20;
    EXPECT_EQ(At(target.get(), left, top), 0xFF0000u);
    EXPECT_EQ(At(target.get(), left + 599, top + 449), 0xFF0000u);
    EXPECT_EQ(At(target.get(), left - 1, top), 0u);
    EXPECT_EQ(At(target.get(), left + 600, top + 449), 0u);
    EXPECT_EQ(At(target.get(), left, top + 450), 0u);
}

TEST_F(Fades, ZoomBetweenEqualFramingsIsACrossFadeOverBlack) {
    const ZoomRecord from = Record(0, 0, 0.5f, 0.5f, 0x0000C8);
    const ZoomRecord to = Record(0, 0, 0.5f, 0.5f, 0xC80000);
    ref_ptr<SfZoomFade> fade(new SfZoomFade(&from, &to));
    ref_ptr<IGBg> frame = Picture(800, 600), target = Picture(800, 600);
    int previous_red = -1;
    for (int t : {0, 250, 500, 750, 1000}) {
        fade->Update(1000, t, frame.get());
        fade->Draw(target.get(), nullptr, frame.get());
        const uint32_t c = At(target.get(), 400, 300);
        const int red = int(c >> 16), blue = int(c & 0xFF);
        EXPECT_GT(red, previous_red) << t;
        EXPECT_NEAR(red + blue, 200, 2) << t;
        previous_red = red;
        // Outside the half-size pictures: black.
        EXPECT_EQ(At(target.get(), 199, 300), 0u);
        EXPECT_EQ(At(target.get(), 200, 300), c);
    }
    EXPECT_EQ(previous_red, 200);
}

TEST_F(Fades, RotatePoses) {
    auto pose_at = [](int32_t flags, float turns, int elapsed) {
        ref_ptr<SfRotateFade> fade(new SfRotateFade(flags, turns));
        fade->Update(1000, elapsed, nullptr);
        return fade->Pose();
    };
    const float a = 0.5f * 3.141592f * 2.0f;
    // The start: the new scene turned the whole angle at twice the size.
    RotatePose p = pose_at(0x11, 0.5f, 0);
    EXPECT_FLOAT_EQ(p.newAngle, a);
    EXPECT_FLOAT_EQ(p.newScale, 2.0f);
    EXPECT_FLOAT_EQ(p.oldAngle, 0.0f);
    EXPECT_FLOAT_EQ(p.oldScale, 1.0f);
    // The end: the new in place; the old stops short at about 0.741 of the
    // angle, grown twice.
    p = pose_at(0x11, 0.5f, 1000);
    EXPECT_FLOAT_EQ(p.newAngle, 0.0f);
    EXPECT_FLOAT_EQ(p.newScale, 1.0f);
    EXPECT_NEAR(p.oldAngle / a, 0.741f, 0.001f);
    EXPECT_FLOAT_EQ(p.oldScale, 2.0f);
    // Angle 0: shrink and fade only.
    p = pose_at(0x11, 0.0f, 293);
    EXPECT_FLOAT_EQ(p.newAngle, 0.0f);
    EXPECT_GT(p.newScale, 1.0f);
    EXPECT_LT(p.newScale, 2.0f);
    // 0x4 turns the other way.
    const RotatePose forward = pose_at(0x3, 0.25f, 400), back = pose_at(0x7, 0.25f, 400);
    EXPECT_GT(forward.newAngle, 0.0f);
    EXPECT_FLOAT_EQ(back.newAngle, -forward.newAngle);
    EXPECT_FLOAT_EQ(back.oldAngle, -forward.oldAngle);
}

TEST_F(Fades, RotateAtAngleZeroShrinksTheNewSceneAndFadesItIn) {
    ref_ptr<IGBg> old_frame = Picture(160, 120, 0x0000FF), new_frame = Picture(160, 120, 0xFF0000);
    ref_ptr<SfRotateFade> fade(new SfRotateFade(0x11, 0.0f));
    fade->Begin(1000, old_frame.get());
    ref_ptr<IGBg> target = Picture(160, 120);
    fade->Update(1000, 1000, new_frame.get());
    fade->Draw(target.get(), nullptr, new_frame.get());
    // In place and opaque; the quad's outline may leave an edge pixel.
    for (int y = 1; y < 119; ++y)
        for (int x = 1; x < 159; ++x) ASSERT_EQ(At(target.get(), x, y), 0xFF0000u) << x << "," << y;
    fade->Update(1000, 293, new_frame.get());
    fade->Draw(target.get(), nullptr, new_frame.get());
    const uint32_t half = At(target.get(), 0, 0);
    EXPECT_NEAR(int(half >> 16), 127, 2);
    EXPECT_NEAR(int(half & 0xFF), 128, 2);
    fade->Update(1000, 0, new_frame.get());
    fade->Draw(target.get(), nullptr, new_frame.get());
    EXPECT_TRUE(fades::SameColours(target.get(), old_frame.get()));  // opacity 0
}

TEST_F(Fades, RotateLeavesWhatTheOldSceneUncoversAlone) {
    ref_ptr<IGBg> old_frame = Picture(160, 120, 0x0000FF), new_frame = Picture(160, 120, 0xFF0000);
    ref_ptr<SfRotateFade> fade(new SfRotateFade(0x2, 0.25f));  // only the old scene turns
    fade->Begin(1000, old_frame.get());
    fade->Update(1000, 293, new_frame.get());
    ref_ptr<IGBg> target = Picture(160, 120, 0x00FF00);
    fade->Draw(target.get(), nullptr, new_frame.get());
    // The top-right corner is outside the turned old scene: the target's
    // green shows under the half-faded new scene, with no blue in it.
    const uint32_t corner = At(target.get(), 159, 0), centre = At(target.get(), 80, 60);
    EXPECT_GT((corner >> 8) & 0xFF, 0u);
    EXPECT_EQ(corner & 0xFF, 0u);
    EXPECT_EQ((centre >> 8) & 0xFF, 0u);
    EXPECT_GT(centre & 0xFF, 0u);
}

// All four over random sizes, durations and times, whole and clipped.
TEST_F(Fades, RandomSizesDurationsAndTimes) {
    void (*saved)(const char*) = GetDiagHooks().debug_output;
    GetDiagHooks().debug_output = [](const char*) {};
    std::mt19937 rng(2026);
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + int(rng() % 48), h = 1 + int(rng() % 36);
        const int duration = int(rng() % 3) == 0 ? int(rng() % 5) : int(rng() % 2000);
        ref_ptr<IGBg> old_frame = fades::RandomPicture(w, h, rng), new_frame = fades::RandomPicture(w, h, rng);
        const ZoomRecord from = Record(int(rng() % 200) - 500, int(rng() % 200) - 400, float(rng() % 300) / 100.0f,
                                       float(rng() % 300) / 100.0f, rng() % 2 ? 0x123456 : 0, 1 + int(rng() % 9),
                                       1 + int(rng() % 9));
        const ZoomRecord to = Record(int(rng() % 200) - 400, int(rng() % 200) - 300, float(rng() % 300) / 100.0f,
                                     float(rng() % 300) / 100.0f, rng() % 4 ? 0x654321 : 0, 1 + int(rng() % 9),
                                     1 + int(rng() % 9));
        std::vector<ref_ptr<IGFaderPlugin>> plugins = {
            ref_ptr<IGFaderPlugin>(new SfPanelFade(int(rng() % 10) - 1)),
            ref_ptr<IGFaderPlugin>(new SfZoomFade(&from, &to)),
            ref_ptr<IGFaderPlugin>(new SfRotateFade(int32_t(rng() & 0x37), float(int(rng() % 1000) - 500) / 100.0f)),
            ref_ptr<IGFaderPlugin>(new SfShadingOffFade(int(rng() % 4))),
        };
        for (auto& p : plugins) {
            ref_ptr<IGBg> target = Picture(w, h);
            p->Begin(duration, old_frame.get());
            p->Update(duration, 0, old_frame.get());
            p->SetNewFrame(duration, old_frame.get(), new_frame.get());
            for (int i = 0; i < 4; ++i) {
                const int elapsed = duration ? int(rng() % uint32_t(duration + 1)) : 0;
                p->Update(duration, elapsed, new_frame.get());
                const RECT clip{int(rng() % 60) - 10, int(rng() % 50) - 10, int(rng() % 60), int(rng() % 50)};
                p->Draw(target.get(), i % 2 ? &clip : nullptr, new_frame.get());
            }
            p->End();
        }
    }
    GetDiagHooks().debug_output = saved;
}

}  // namespace
