// The title's text styles (font sets registered with the font maker) and
// the gaiji glyphs that replace characters of its large font.
#pragma once
#include <cstdint>

#include "core/kest_guid.h"
#include "platform/win_types.h"

// Styles the application registers; only the message box reads one.
inline constexpr GUID kStyleApp10 = MakeGUID("{0F13DAE2-1493-46AA-B4D7-F914AA398073}");
inline constexpr GUID kStyleApp12 = MakeGUID("{0B5884BF-B128-4B04-8AB8-91617CD89765}");
inline constexpr GUID kStyleApp16a = MakeGUID("{173F26B6-2BF6-4195-9D5E-D89C117980FD}");
inline constexpr GUID kStyleApp16b = MakeGUID("{275272D3-4F5E-48F9-B6B5-E7C6E1114A60}");
inline constexpr GUID kStyleApp16c = MakeGUID("{142A1190-3550-4905-946E-095C3BCFD4B4}");
inline constexpr GUID kStyleMessageBox = MakeGUID("{48CB402C-9444-42C6-8F14-3F800A785FB3}");

// Styles the adventure director registers: the page text and name (32
// pixels, with the gaiji) and their ruby (10 pixels).
inline constexpr GUID kStylePageText = MakeGUID("{6430FB1E-2EF6-4D47-B8B3-BB558A19598C}");
inline constexpr GUID kStylePageRuby = MakeGUID("{D2A2290C-D849-4349-BC26-887E356D3C45}");

// The engine's default small style, registered at start-up.
inline constexpr GUID kStyleEngineSmall = MakeGUID("{9DC84D2E-3D74-4B61-ACA5-3227AF9A97E1}");

// Every style is plain white.
inline constexpr char kStyleDefinition[] = "<font color=FFFFFFFF>";

// Fonts of 10, 12, 16 and 20 pixels under the six application styles, in
// the order of their ids above (the 16-pixel font shared by three).
// Returns 0; run again, it replaces the earlier registrations.
HRESULT SetupAppFonts();

// Fonts of 10 and 32 pixels; the gaiji sheets "pic/parts/gaiji/g.pgx" and
// "pic/parts/gaiji/g2.pgx" become custom glyphs of the 32-pixel font; then
// the page-text and page-ruby styles. A missing sheet installs no glyph
// from it (the face's glyphs stay). Returns 0.
HRESULT SetupDirectorFonts();
