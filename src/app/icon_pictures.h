// The window's icon pictures, which no table names: the large icon, then
// the small one. The program sets them on its window, and the authoring
// check opens them the same way.
#pragma once

inline constexpr const char* kIconPictures[2] = {"pic/sys/icon101.pgx", "pic/sys/icon102.pgx"};
