// The frame functions every waiting routine of the director and the
// application shares, and the way application routines reach the scenario
// player. A frame may throw KestAppQuitException; nothing here catches it.
#pragma once

class IGFaderPlugin;
class IGSceneFader;
class IGScPlayer;

// One frame of the current application (none without one).
void YieldCurrentApp();
// One frame; false without an application, when no frame can run and a
// loop waiting for one would never end.
bool RunFrame();
// The display's scene fader, or null without a display.
IGSceneFader* GetSceneFader();
// Frame, freeze the picture now on screen as the next transition's start,
// frame.
void FreezeScene();
// Frame, hand the plug-in over (the fader owns it from here), then frames
// until the transition is over, tested after each frame.
void RunSceneFader(IGFaderPlugin* plugin, int ms);
// Frames while less than ms have passed, tested before each frame.
void WaitWithFrames(int ms);

// The player of the process-wide application, null before it has one.
IGScPlayer* GetScenarioPlayer();
// Set by the application when it makes its player, cleared when it goes.
void SetScenarioPlayer(IGScPlayer* player);
