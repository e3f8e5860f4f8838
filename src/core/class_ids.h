// Class ids of the engine's classes and keys of its published services.
#pragma once
#include "platform/win_types.h"

// Classes registered at start-up, in registration order.
enum KestBuiltinClass : int {
    // The value of each entry is an index into the maker table, kBuiltinClassNames and
    // kBuiltinClassIds, so a class added or moved here must be added or moved at the same position
    // in both arrays. The part after kBuiltin_ must equal the class name, since
    // KEST_BUILTIN_FACTORY pastes the two together.
    kBuiltin_KestBuffer = 0,
    kBuiltin_KestWindow = 1,
    kBuiltin_KestBgMng = 2,
    kBuiltin_KestIfCash = 3,
    kBuiltin_KestIfCash2 = 4,
    kBuiltin_KestIfCash3 = 5,
    kBuiltin_KestCounter = 6,
    kBuiltin_KestRootJob = 7,
    kBuiltin_KestMouse = 8,
    kBuiltin_KestInput = 9,
    kBuiltin_KestFont = 10,
    kBuiltin_KestFontMaker = 11,
    kBuiltin_KestImageEffector = 12,
    kBuiltin_KestCDBNode = 13,
    kBuiltin_KestArchive2 = 14,
    kBuiltin_KestStreamMng = 15,
    kBuiltin_KestAlphaMap = 16,
    kBuiltin_KestDisplayDx9 = 17,
    kBuiltin_KestDrawTarget2D = 18,
    kBuiltin_KestSpriteBg = 19,
    kBuiltin_KestSpriteBox = 20,
    kBuiltin_KestSpriteEffector = 21,
    kBuiltin_KestPcmDecoder = 22,
    kBuiltin_KestPcmDevice = 23,
    kBuiltin_KestMusicMng = 24,
    kBuiltin_KestSeMng = 25,
    // RegisterBuiltinFactories runs the after-picture hooks when it has registered this row, so as
    // the last entry it lets them run after the other filled rows are in the registry. If the row
    // has no maker, the hooks are skipped with it.
    kBuiltin_KestBg = 26,
    // Follows the last entry and so equals 27, the size of the tables and the upper bound of the
    // slot checks. New entries go before it.
    kBuiltinCount
};

// Being constexpr, the ids are worked out at compile time, so the registrars that run during
// static initialization cannot meet one that is not yet set. Being inline, each is one object
// however many sources include this header.
inline constexpr GUID CLSID_KestBuffer = MakeGUID("{27DEA9DA-50D9-40E4-AE7C-212DD5A4CBD8}");
inline constexpr GUID CLSID_KestWindow = MakeGUID("{16678C6F-6371-411C-90DB-2C1E8E68DDA2}");
inline constexpr GUID CLSID_KestBgMng = MakeGUID("{32011AE3-E50D-4617-A762-88D67FFD39C4}");
inline constexpr GUID CLSID_KestIfCash = MakeGUID("{C4DC0E44-FD25-42C3-BD6C-ACC5311F02F5}");
inline constexpr GUID CLSID_KestIfCash2 = MakeGUID("{A43E20F6-ACB4-4541-81A8-73C505A164A0}");
inline constexpr GUID CLSID_KestIfCash3 = MakeGUID("{0D6BE235-65D8-4506-A1EB-21F83FD27FCF}");
inline constexpr GUID CLSID_KestCounter = MakeGUID("{C11E5FEE-FF3B-4F17-AD66-CC3D2B45AB5A}");
inline constexpr GUID CLSID_KestRootJob = MakeGUID("{6D0C70E4-81EE-44A4-9BE0-E7FB5EBD5EBB}");
inline constexpr GUID CLSID_KestMouse = MakeGUID("{76325993-C73A-4076-947D-749677A573A9}");
inline constexpr GUID CLSID_KestInput = MakeGUID("{4A9DE709-7E6C-40C8-92AA-F0871A0BA6C7}");
inline constexpr GUID CLSID_KestFont = MakeGUID("{07543150-28E5-42B1-AD29-6E73E43449C5}");
inline constexpr GUID CLSID_KestFontMaker = MakeGUID("{AC731F82-E109-4020-8ABF-F843600011BF}");
inline constexpr GUID CLSID_KestImageEffector = MakeGUID("{AB2AF5E2-0979-40AC-B9D3-FAAE37C2AA7F}");
inline constexpr GUID CLSID_KestCDBNode = MakeGUID("{8CE43E8D-0EB8-4AEB-8F04-F0654A681543}");
inline constexpr GUID CLSID_KestArchive2 = MakeGUID("{9125B0FF-5004-40DE-8449-D3E52E0C6F95}");
inline constexpr GUID CLSID_KestStreamMng = MakeGUID("{5125D981-20C2-4829-BD37-A2CAAD185A35}");
inline constexpr GUID CLSID_KestAlphaMap = MakeGUID("{5026B60E-1FDD-4B70-8AD7-68D99820DBCD}");
inline constexpr GUID CLSID_KestDisplayDx9 = MakeGUID("{AAA10809-83AD-441A-8FF1-768D13CF1892}");
inline constexpr GUID CLSID_KestDrawTarget2D = MakeGUID("{752A5A53-14DC-485E-8329-A54DA2996B38}");
inline constexpr GUID CLSID_KestSpriteBg = MakeGUID("{9C5D811E-9F7C-409D-9ED8-A71D0DE83490}");
inline constexpr GUID CLSID_KestSpriteBox = MakeGUID("{5BFEBB9A-BB39-4E28-8C10-664025DBD011}");
inline constexpr GUID CLSID_KestSpriteEffector = MakeGUID("{22E6AACA-B550-4176-ACD1-83E96D948E4F}");
inline constexpr GUID CLSID_KestPcmDecoder = MakeGUID("{8962BA1F-A7DF-42C0-84AC-88A60A449EC9}");
inline constexpr GUID CLSID_KestPcmDevice = MakeGUID("{0DE4B913-D369-4DA6-B07C-69B41739E3DB}");
inline constexpr GUID CLSID_KestMusicMng = MakeGUID("{713A7C21-FE77-43BF-931F-8514DE9D8C54}");
inline constexpr GUID CLSID_KestSeMng = MakeGUID("{193FF264-D198-4E2E-93D1-6B350536E2F9}");
inline constexpr GUID CLSID_KestBg = MakeGUID("{DC8228A3-C240-4778-849F-A60ABF55ED48}");
// This id and the next two have no entry in KestBuiltinClass, so RegisterBuiltinFactories does not
// register them.
inline constexpr GUID CLSID_KestIfDebug = MakeGUID("{0E40FCAF-C5E0-491E-ADA3-8169C3E0C735}");
inline constexpr GUID CLSID_KestInstanceMng = MakeGUID("{466C2E43-D97D-47C5-8071-125E458654EF}");
inline constexpr GUID CLSID_KestScenario = MakeGUID("{BB825D36-6D6A-4215-8F91-79C10906A4BB}");

// Picture-loader components: registered by the loader module, never built in.
inline constexpr GUID CLSID_KestBgLoaderPgx = MakeGUID("{40E6C2C3-8D92-4F89-A7E0-50C8BD2878D5}");
inline constexpr GUID CLSID_KestBgLoaderBmp = MakeGUID("{74B886BF-3E71-40FC-B3D5-4EE90B7AA019}");
inline constexpr GUID CLSID_KestBgLoaderJpg = MakeGUID("{CD5FE492-F2AB-44CD-A07C-6BE10171BDB0}");
inline constexpr GUID CLSID_KestBgLoaderPng = MakeGUID("{4018AD2A-55E8-4264-A67E-1DC29BE65D9E}");

// Keys under which the one instance of a service is published.
inline constexpr GUID KEY_InstanceMng = MakeGUID("{466C2E43-D97D-47C5-8071-125E458654EF}");
// Same value as CLSID_KestIfDebug, just as KEY_InstanceMng equals CLSID_KestInstanceMng. Change
// such a pair together if code relies on their being equal.
inline constexpr GUID KEY_IfDebug = MakeGUID("{0E40FCAF-C5E0-491E-ADA3-8169C3E0C735}");
// Differs from CLSID_KestCounter: the class id makes a new counter, while this key finds the
// published one. KestTimeCounter looks it up once, when constructed; if it finds none, it shows an
// error and its time stands still.
inline constexpr GUID KEY_Counter = MakeGUID("{379E9049-F8A7-44D8-A265-4D3ED0CE4A09}");
inline constexpr GUID KEY_Window = MakeGUID("{D1712FFB-899A-4F81-B79D-257A38683011}");
// LoadBgByName finds the picture manager under this key and returns an empty holder while nothing
// is published there.
inline constexpr GUID KEY_BgMng = MakeGUID("{8FE71A95-25C2-4810-A986-3E00912EB867}");
inline constexpr GUID KEY_Display = MakeGUID("{A5FB230E-D82E-4269-B2B7-790E8934B9B5}");
inline constexpr GUID KEY_RootJob = MakeGUID("{312BFAEB-A0C9-4EFB-A898-CD0993E56A3D}");
inline constexpr GUID KEY_Input = MakeGUID("{6F821835-6A1B-4256-9CAA-422DAB6C12E5}");
inline constexpr GUID KEY_Mouse = MakeGUID("{DEE4E51C-DB54-4636-8C8E-34990A473373}");
inline constexpr GUID KEY_PcmDevice = MakeGUID("{6206EF30-C6BC-49D2-BFE8-AB1FE37E202D}");
inline constexpr GUID KEY_MusicMng = MakeGUID("{EDD4E1D5-35A5-44C1-A26D-129525B3340D}");
inline constexpr GUID KEY_SeMng = MakeGUID("{1D455386-2F56-4E0F-B880-EC1B9E943DB1}");
// This key and KEY_FontMaker have different values, and neither equals CLSID_KestFontMaker, so two
// font makers can be published side by side.
inline constexpr GUID KEY_FontMakerText = MakeGUID("{87CE150D-FBE8-49F6-B8FF-631B2A815D28}");
inline constexpr GUID KEY_FontMaker = MakeGUID("{69367612-58C6-4AB5-995C-E982939723BF}");
inline constexpr GUID KEY_AppManager = MakeGUID("{6AB09AE0-DE07-4B5D-B257-575987E7CFE3}");
// Same value as CLSID_KestStreamMng, unlike the keys of the counter, window and picture manager,
// which differ from their class ids.
inline constexpr GUID KEY_StreamMng = MakeGUID("{5125D981-20C2-4829-BD37-A2CAAD185A35}");
inline constexpr GUID KEY_ImageCache = MakeGUID("{CBF77AC3-BF0C-44CA-9F93-5812BA3C7552}");
inline constexpr GUID KEY_InputCounter = MakeGUID("{E0B35BE0-8B7A-454A-96F1-47126EE7FCB4}");

// In the order of KestBuiltinClass, so that index 26 gives "KestBg". Too many names will not
// compile, but a missing one does: the later names move up a place and the last pointer is null.
inline constexpr const char* kBuiltinClassNames[kBuiltinCount] = {
    "KestBuffer",
    "KestWindow",
    "KestBgMng",
    "KestIfCash",
    "KestIfCash2",
    "KestIfCash3",
    "KestCounter",
    "KestRootJob",
    "KestMouse",
    "KestInput",
    "KestFont",
    "KestFontMaker",
    "KestImageEffector",
    "KestCDBNode",
    "KestArchive2",
    "KestStreamMng",
    "KestAlphaMap",
    "KestDisplayDx9",
    "KestDrawTarget2D",
    "KestSpriteBg",
    "KestSpriteBox",
    "KestSpriteEffector",
    "KestPcmDecoder",
    "KestPcmDevice",
    "KestMusicMng",
    "KestSeMng",
    "KestBg",
};
// RegisterBuiltinFactories registers the maker in row i under the id in row i, so two ids swapped
// here would make each class answer to the other's id. A missing id compiles and leaves an
// all-zero GUID in the last row.
inline constexpr GUID kBuiltinClassIds[kBuiltinCount] = {
    CLSID_KestBuffer,
    CLSID_KestWindow,
    CLSID_KestBgMng,
    CLSID_KestIfCash,
    CLSID_KestIfCash2,
    CLSID_KestIfCash3,
    CLSID_KestCounter,
    CLSID_KestRootJob,
    CLSID_KestMouse,
    CLSID_KestInput,
    CLSID_KestFont,
    CLSID_KestFontMaker,
    CLSID_KestImageEffector,
    CLSID_KestCDBNode,
    CLSID_KestArchive2,
    CLSID_KestStreamMng,
    CLSID_KestAlphaMap,
    CLSID_KestDisplayDx9,
    CLSID_KestDrawTarget2D,
    CLSID_KestSpriteBg,
    CLSID_KestSpriteBox,
    CLSID_KestSpriteEffector,
    CLSID_KestPcmDecoder,
    CLSID_KestPcmDevice,
    CLSID_KestMusicMng,
    CLSID_KestSeMng,
    CLSID_KestBg,
};
