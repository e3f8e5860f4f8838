// The demo story played from the logo to the ending of the light: R held on
// the title selects romaji, the pages are clicked through to the lamp room,
// the typed command "HI TUKERU" (ﾋ ﾂｹﾙ) leads to the ending, whose pages
// are read on. Saves the frames "prompt", "typed" and "lamp" on the way.
// On the hand clock a frame is 20 ms; with real_clock the same events run
// on the real clock, where frames come 5 ms apart at the least, so each
// comes at its time or later (a slow machine stretches the play).
#pragma once
#include "e2e/support/script.h"

namespace e2e {

inline Script DemoStoryScript(bool real_clock = false) {
    constexpr int kFrame = 20;
    Script s(real_clock ? 5 : kFrame);
    if (real_clock) s.RealClock();
    // The title's prompt is up by frame 510; R is held while a key starts.
    s.At(515 * kFrame).Key("R", true).At(520 * kFrame).Tap("Return").At(530 * kFrame).Key("R", false);
    int frame = 560;
    // Two clicks a page, every three seconds: the first shows the whole
    // text, the second reads on, up to the typed command.
    for (int page = 0; page < 38; ++page, frame += 150)
        s.At(frame * kFrame).Click(400, 300).At((frame + 4) * kFrame).Click(400, 300);
    s.At(frame * kFrame).Shot("prompt");
    frame += 20;
    s.At(frame * kFrame).Type("HI TUKERU").At((frame + 20) * kFrame).Shot("typed").Tap("Return");
    frame += 120;
    s.At(frame * kFrame).Shot("lamp");
    for (int page = 0; page < 6; ++page, frame += 150)
        s.At((frame + 2) * kFrame).Click(400, 300).At((frame + 6) * kFrame).Click(400, 300);
    s.At((frame + 10) * kFrame).Close();
    return s;
}

}  // namespace e2e
