// Message text of the scenario: emotion marks as gaiji codes, and the
// message markup that the name plate feeds into its text sprite.
#pragma once
#include <string>

#include "platform/win_types.h"

class IGScPlayer;
class KestTextSink;

// "（驚）" ... "（俯）" become the codes 0x9880 to 0x9886 and "――" becomes
// 0x9887, each two raw bytes, lead byte first. These codes have no Unicode
// form: they must never pass through a text conversion.
void FilterEmotionMarks(std::string& text);

// Feeds text into the sprite part by part: "\n" and "\x" escapes, ruby
// "＜reading＞" over the run of kanji before it, "＜base＝reading＞",
// name slots "＜default＠姓名＞", emphasis dots "≪text≫", and the reader's
// chosen names in place of the default ones when the player's local tree
// has name replacement on. player may be null: no replacement then. E_FAIL
// for a trailing backslash or an unclosed "＜" or "≪"; what was added
// before stays.
HRESULT AddMessageText(KestTextSink* sprite, const char* text, IGScPlayer* player);
