// Faces found and opened ahead on a thread of their own. fontconfig's first
// use reads its configuration and looks over every font folder, and a face
// file's opening reads its tables: tens of milliseconds that the frame
// drawing the first glyph of a face would otherwise spend.
#pragma once
#include <string>

namespace platform {

// Queues the face named face_sjis (Shift-JIS; empty: the default face) to
// be found and opened; the thread starts with the first name. A name
// queued before is not queued again. GlyphFont::Create waits only for the
// part of its face that is not done by then.
void PrepareGlyphFace(const std::string& face_sjis);

// Waits until every face queued so far is prepared (for tests).
void WaitForPreparedFaces();

// Drops the names not begun, waits for the face at hand and ends the
// thread, so that fontconfig can be released with nothing of it in flight
// and no thread of it is left as the process goes; no name is taken after.
// Called as the program ends, whichever way it ends.
void StopPreparingFaces();

}  // namespace platform
