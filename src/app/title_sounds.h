// The title's own sounds, which no table names: the interface sounds
// registered at start-up and the music of the title screen. The program
// plays them from here, and the authoring check opens them the same way.
#pragma once

class IGSeMng;

inline constexpr char kTitleMusicFile[] = "music/m01.wav";

// The select and confirm sounds under the ids 0 and 1, one voice each.
void RegisterInterfaceSounds(IGSeMng* se);
