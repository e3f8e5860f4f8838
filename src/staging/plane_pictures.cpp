// The pictures of the director's planes: event pictures, backgrounds (plain
// or blurred for the zoom mode) and character stands from their
// character-picture files.
#include <string>

#include "core/class_ids.h"
#include "core/data_notice.h"
#include "core/diag.h"
#include "core/sjis.h"
#include "core/creation.h"
#include "core/instance_mng.h"
#include "display/bg.h"
#include "display/bg_mng.h"
#include "sprite/sprite_bg.h"
#include "sprite/string_helpers.h"
#include "scenario/scenario.h"
#include "staging/blurred_bg.h"
#include "staging/director.h"
#include "staging/missing_picture_log.h"
#include "staging/stx_sprite.h"
#include "store/cdb_node.h"
#include "store/stream_mng.h"

namespace {

// The table entry's "filename" (relative to "pic/") with the suffix put
// before its last '.', or the file unchanged when it has none.
std::string PlanePicturePath(IGCDBNode* entry, const char* suffix) {
    IGCDBDataString* name = entry->FindDataString("filename");
    std::string file = name ? name->GetValue() : "";
    if (suffix) {
        const size_t dot = file.rfind('.');
        if (dot != std::string::npos) file.insert(dot, suffix);
    }
    return "pic/" + file;
}

// Where the player is in the story, as its messages say it.
std::string StoryPosition(IGScPlayer* player) {
    auto* scenario = dynamic_cast<KestScenario*>(player);
    return scenario ? scenario->PositionPrefix() : std::string();
}

ref_ptr<IGBg> LoadPlanePicture(IGScPlayer* player, const char* kind, int32_t number, const char* suffix) {
    IGCDBNode* table = player ? player->GetTableCDB() : nullptr;
    IGCDBNode* entry = table ? table->FindNode(FormatString("%s/%d", kind, number).c_str()) : nullptr;
    if (!entry) {
        // The plane shows nothing; the log says the number is not defined,
        // in the script check's words.
        if (table && number != 0)
            MissingPlanePictures().NoteUndefined(
                KestFormat(std::string(kind) == "cg" ? SJIS("未定義のＣＧが使用されている:%d")
                                                     : SJIS("未定義のＢＧが使用されている:%d"),
                           int(number)),
                StoryPosition(player));
        return {};
    }
    const std::string path = PlanePicturePath(entry, suffix);
    ref_ptr<IGBg> picture = LoadBgByName(path.c_str(), kPictureCacheTag);
    if (!picture) {
        // The plane shows nothing; authors find the file's name in the log.
        MissingPlanePictures().Note(path, StoryPosition(player));
    }
    return picture;
}

// A new picture sprite showing picture, or an empty one without it.
ref_ptr<KestSprite> PictureSprite(IGBg* picture) {
    ref_ptr<KestSpriteBg> sprite = NewSpriteBg();
    if (sprite && picture) sprite->SetBg(picture);
    return sprite;
}

}  // namespace

ref_ptr<IGBg> KestScDirector::LoadCgPicture(int32_t number, bool markSeen, const char* suffix) {
    ref_ptr<IGBg> picture = LoadPlanePicture(player_.get(), "cg", number, suffix);
    if (markSeen && player_ && player_->GetTableCDB() &&
        player_->GetTableCDB()->FindNode(FormatString("cg/%d", number).c_str())) {
        if (IGCDBNode* global = player_->GetGlobalCDB())
            global->GetLong(FormatString("/cg/%d", number).c_str())->SetValue(1);
    }
    return picture;
}

ref_ptr<IGBg> KestScDirector::LoadBgPicture(int32_t number) {
    return LoadPlanePicture(player_.get(), "bg", number, nullptr);
}

ref_ptr<IGBg> KestScDirector::LoadBlurredBgPicture(int32_t number, int32_t zoom) {
    ref_ptr<IGBg> picture = LoadBgPicture(number);
    if (!picture || zoom == 0) return picture;
    IGBgMng* mng = KestIfSingleton<IGBgMng>::GetSingleton(KEY_BgMng);
    const std::string key = BlurredBgCacheKey(number, zoom);
    ref_ptr<IGBg> blurred;
    const HRESULT found = mng ? mng->FindInCache(key.c_str(), blurred.out_ptr()) : E_FAIL;
    if (SUCCEEDED(found) && blurred) return blurred;
    blurred = MakeBlurredBg(picture.get());
    if (mng && blurred) mng->AddToCache(key.c_str(), blurred.get(), kPictureCacheTag);
    return blurred;
}

ref_ptr<KestSprite>& KestScDirector::CreatePictureSprite(ref_ptr<KestSprite>& out, int32_t number, bool markSeen,
                                                         const char* suffix) {
    return out = PictureSprite(LoadCgPicture(number, markSeen, suffix).get());
}

ref_ptr<KestSprite>& KestScDirector::CreateBlurredBg(ref_ptr<KestSprite>& out, int32_t number, int32_t zoom) {
    return out = PictureSprite(LoadBlurredBgPicture(number, zoom).get());
}

ref_ptr<KestSprite>& KestScDirector::CreateStandSprite(ref_ptr<KestSprite>& out, const char* id, const char* cloth,
                                                       int32_t face, int32_t zoom) {
    ref_ptr<KestStxSprite> sprite(new KestStxSprite());
    IGCDBNode* table = player_ ? player_->GetTableCDB() : nullptr;
    IGCDBNode* entry = table && id ? table->FindNode(FormatString("stand/%s", id).c_str()) : nullptr;
    IGCDBDataString* stx = entry ? entry->FindDataString("stx") : nullptr;
    if (!stx) {
        // "n" stands for nobody in particular and needs no entry.
        if (table && id && *id && std::string(id) != "n")
            MissingPlanePictures().NoteUndefined(KestFormat(SJIS("未定義のキャラＩＤが使用されている:%s"), id),
                                                 StoryPosition(player_.get()));
        return out = sprite;
    }
    const std::string path = std::string("pic/") + stx->GetValue();
    ref_ptr<KestStxFile> file(new KestStxFile());
    // The zoom mode has larger pictures of its own, when the character has them.
    HRESULT opened = zoom != 0 ? file->OpenFile(StxZoomFilePath(path).c_str()) : E_FAIL;
    if (FAILED(opened)) opened = file->OpenFile(path.c_str());
    if (FAILED(opened)) {
        ShowErrorMessage(ErrorBox(), SJIS("STXファイルがオープンできません(%s)"), path.c_str());
        // The box names no cause; the speaker just stands there without a picture.
        const bool there = OpenStream(path.c_str()) != nullptr;
        NoteDataProblem(KestFormat("brume: the stand file \"%s\" is %s; its stands are not shown", path.c_str(),
                                   there ? "damaged (no character-picture file that can be read)" : "missing"));
        out.reset();
        return out;
    }
    sprite->SetFile(file.get());
    std::string worn = cloth ? cloth : "";
    if (worn == "default") {
        if (IGCDBDataString* fallback = entry->FindDataString("default_cloth")) worn = fallback->GetValue();
    }
    // Without a face of the file for this face number the stand stays uncomposed.
    const std::string map_key = FormatString("stand/%s/face_map/%s/%d", id, worn.c_str(), face);
    if (IGCDBDataLong* mapped = table->FindDataLong(map_key.c_str())) {
        sprite->STX_SetStand(worn.c_str(), mapped->GetValue());
        if (!sprite->GetData().base)
            NoteDataProblem(KestFormat("brume: the stand file \"%s\" gives no picture for the cloth \"%s\" and face %d "
                                       "(damaged, or without that face); the stand is not shown",
                                       path.c_str(), worn.c_str(), int(mapped->GetValue())));
    } else if (!worn.empty()) {
        const bool cloth_known = table->FindNode(FormatString("stand/%s/face_map/%s", id, worn.c_str()).c_str());
        MissingPlanePictures().NoteUndefined(
            cloth_known ? KestFormat(SJIS("未定義の表情番号が使用されている:%d"), int(face))
                        : KestFormat(SJIS("未定義の服装ＩＤが使用されている:%s"), worn.c_str()),
            StoryPosition(player_.get()));
    }
    return out = sprite;
}
