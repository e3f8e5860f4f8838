// Font sets registered from definition text: a font plus tags such as
// <font color=FFFFFFFF> <shadow dx=2 dy=2> <edge size=1> <blur x=2 y=2>
// that describe its decoration.
#pragma once
#include "core/font_style.h"
#include "platform/win_types.h"

class IGFont;
class IGFontMaker;

// The style the definition's tags describe; false when it holds no tag.
bool BuildFontStyle(const char* definition, KestFontStyle* style);

// Registers the font and its style with the published font maker under id.
// E_FAIL when the definition holds no tag or no maker is published; nothing
// is registered then.
HRESULT ParseFontSetDefinition(const GUID* id, IGFont* font, const char* definition);
