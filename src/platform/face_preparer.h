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

// Drops the names not begun and waits for the face at hand, so that
// fontconfig can be released with nothing of it in flight; no name is
// taken after. Called as the program ends.
void StopPreparingFaces();

}  // namespace platform
