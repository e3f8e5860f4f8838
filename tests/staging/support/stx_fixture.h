// Frames on a hand clock with the picture loaders, a published picture
// manager, "pic/" mounted on the test data and message boxes collected.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "display/bg.h"
#include "display/bg_mng.h"
#include "modules/loader/picture_loaders.h"
#include "platform/window_system.h"
#include "staging/support/frame_fixture.h"
#include "store/stream_mng.h"

// Gives each test a picture manager published as the singleton and a message box handler that
// keeps the text and answers 1 at once, without waiting for a user. SetUp starts the frame fixture
// first, and TearDown takes its own parts away before handing back to it.
class StxFixture : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            boxes_.push_back(r.text);
            return 1;
        });
        RegisterPictureLoaders(GetInterfaceManager());
        pictures_ = NewById<IGBgMng>(CLSID_KestBgMng);
        ASSERT_TRUE(pictures_);
        KestIfSingleton<IGBgMng>::SetSingleton(KEY_BgMng, pictures_.get());
        ASSERT_NE(GetStreamMng(), nullptr);
        GetStreamMng()->SetMount("pic", BRUME_TEST_DATA "/pic");
    }
    void TearDown() override {
        KestIfSingleton<IGBgMng>::SetSingleton(KEY_BgMng, nullptr);
        pictures_.reset();
        // The handler holds this fixture's address, so it must be gone before the fixture is
        // destroyed.
        platform::SetMessageBoxHandler(nullptr);
        FrameFixture::TearDown();
    }

    // Takes the bits as one run of width times height values: a 4 x 3 picture gives 12.
    static std::vector<uint32_t> Pixels(IGBg* picture) {
        const SIZE* e = picture->GetExtent();
        return std::vector<uint32_t>(picture->GetBits(), picture->GetBits() + size_t(e->cx) * size_t(e->cy));
    }
    static uint32_t PixelAt(IGBg* picture, int x, int y) { return picture->GetRows()[y][x]; }

    ref_ptr<IGBgMng> pictures_;
    std::vector<std::string> boxes_;  // Shift-JIS texts
};
