// Display names no server can answer, whatever else runs on the machine: a
// display number may be taken by another program's virtual display, but no
// socket can exist under /dev/null, which is no folder. Neither name holds a
// host, so opening them never waits on the network.
#pragma once

namespace testdisplay {

inline constexpr char kAbsentX11Display[] = "/dev/null/X97";
inline constexpr char kAbsentWaylandDisplay[] = "/dev/null/wayland-97";

}  // namespace testdisplay
