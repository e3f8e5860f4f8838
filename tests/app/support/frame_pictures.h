// The message window's pictures as small solid pictures with the layers
// the window reads, served by the stage's picture manager.
#pragma once
#include "app/text_window.h"
#include "app/wait_cursor.h"
#include "app_stage.h"

namespace app_test {

// On a 400 x 200 screen: the window picture along the bottom, the page
// text inside it, the name plate over its top-left corner.
inline void AddTextFramePictures(RecordingBgMng* pictures) {
    ref_ptr<IGBg> layout = Solid(400, 200, 0);
    SetLayer(layout.get(), "%textwin_pos", 0, {0, 100, 400, 200});
    SetLayer(layout.get(), "%text", 0, {20, 112, 380, 196});
    SetLayer(layout.get(), "%namewin_pos", 0, {10, 64, 140, 96});
    SetLayer(layout.get(), "%name", 0, {20, 68, 130, 94});
    pictures->files[kTextFramePicture] = layout;
    pictures->files[kTextWindowPicture] = Solid(400, 100, 0xFF203060u);
    pictures->files[kNamePlatePicture] = Solid(130, 32, 0xFF606020u);
    pictures->files[kWaitCursorPicture] = Solid(10, 10, 0xFFE0C000u);
}

}  // namespace app_test
