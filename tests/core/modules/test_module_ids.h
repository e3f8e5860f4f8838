/*
 * Holds the class id good_module registers its factory under.
 */
#pragma once
#include "platform/win_types.h"
inline constexpr GUID kModuleObjectId = MakeGUID("{11111111-2222-3333-4444-555555555555}");
