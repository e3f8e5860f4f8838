// The pictures of the logo sequence and the title screen, which no table
// names. The program shows them from here, and the authoring check opens
// them the same way.
#pragma once

inline constexpr char kLogoPicture[] = "parts/title/rune.pgx";
inline constexpr char kCautionPicture[] = "pic/caution.pgx";
inline constexpr char kTitlePicture[] = "pic/parts/title/title.pgx";
inline constexpr char kTitlePromptPicture[] = "pic/parts/title/hitanykey.pgx";

inline constexpr const char* kTitlePictures[] = {kLogoPicture, kCautionPicture, kTitlePicture, kTitlePromptPicture};
