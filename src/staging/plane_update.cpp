// The picture planes from the page: what changed against the page before,
// the rebuilding of the background, event picture, stands and overlap, and
// the letterbox of the zoom mode.
#include "staging/plane_update.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/class_ids.h"
#include "core/counter.h"
#include "core/creation.h"
#include "core/geometry.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "display/bg_mng.h"
#include "display/draw_target.h"
#include "display/scene_fader.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_box.h"
#include "sprite/string_helpers.h"
#include "staging/cross_fade.h"
#include "staging/director.h"
#include "staging/frame_helpers.h"
#include "staging/sepia_sprite.h"
#include "scenario/page_values.h"
#include "store/cdb_node.h"

namespace {

constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 600;
constexpr int32_t kBarH = 75;
constexpr int32_t kUnitZoom = 4096;
constexpr int32_t kMaxZoomedLength = 16384;

// A null page or a missing node yields the defaults (position 0, alpha 255, zoom 4096), so a page
// without a record compares equal to one that spells those defaults out.
PlaneInfo InfoAt(IGCDBNode* page, const char* path) {
    PlaneInfo p;
    ReadPlaneInfo(page ? page->FindNode(path) : nullptr, &p);
    return p;
}

// The zoom mode of a page; -1 without one.
int32_t ZoomMode(IGCDBNode* page) { return page ? PageLong(page, "plane/zoom/mode") : -1; }

// With no event picture on either page the placement records are not compared, since nothing is
// shown that they could move. Without a previous page everything counts as changed.
bool CgChanged(IGCDBNode* page, IGCDBNode* previous) {
    if (!previous) return true;
    const int32_t cg = PageLong(page, "plane/cg/no");
    const int32_t prev = PageLong(previous, "plane/cg/no");
    if (prev != cg) return true;
    return cg != 0 && !(InfoAt(page, "plane/cg/plane_info") == InfoAt(previous, "plane/cg/plane_info"));
}

bool BgChanged(IGCDBNode* page, IGCDBNode* previous) {
    // UpdatePlanes empties the background layer while an event picture shows, so after such a page
    // the background must be built again even if its number is the same.
    if (!previous || PageLong(previous, "plane/cg/no") != 0) return true;
    const int32_t bg = PageLong(page, "plane/bg/no");
    if (PageLong(previous, "plane/bg/no") != bg) return true;
    return bg != 0 && !(InfoAt(page, "plane/bg/plane_info") == InfoAt(previous, "plane/bg/plane_info"));
}

std::string StandPath(int slot) { return FormatString("plane/stand/%d", slot); }

// Places a plane picture by its default zoom and plane record: a picture
// sprite is zoomed inside its own picture about the screen centre moved by
// the record's position; another sprite is scaled about its centre.
void ApplyPictureRule(KestSprite* sprite, double defzoom, const PlaneInfo& p) {
    // The alpha is set before the early return further down, so it applies at plain zoom too; at
    // plain zoom nothing else about the sprite is touched.
    if (!sprite) return;
    sprite->SetAlpha(p.alpha);
    int32_t w = 0, h = 0;
    sprite->GetSize(&w, &h);
    const int32_t sw = ZoomedLength(w, defzoom, p.zoomX);
    const int32_t sh = ZoomedLength(h, defzoom, p.zoomY);
    if (p.zoomX == kUnitZoom && p.zoomY == kUnitZoom && defzoom == 1.0) return;
    if (auto* bg_sprite = dynamic_cast<KestSpriteBg*>(sprite)) {
        ref_ptr<IGBg> old;
        bg_sprite->GetBg(&old, nullptr);
        if (!old || w <= 0 || h <= 0) return;
        // The new picture keeps the old one's size, so enlarging crops at its edges and shrinking
        // leaves a margin. With w 800, zoomX 8192, defzoom 1 and x 0, sw is 1600 and the left edge
        // lands at 400 - 800 = -400, which keeps the middle of the picture at 400.
        ref_ptr<IGBg> zoomed = NewBg(w, h, false, false);
        if (!zoomed) return;
        const SIZE size = {sw, sh};
        // Positions are scenario data: one far off the screen draws nothing
        // rather than wrapping round.
        zoomed->Blt(old.get(), SaturateToInt32(int64_t(400) + p.x - sw / 2),
                    SaturateToInt32(int64_t(300) + p.y - sh / 2), 255, nullptr, &size, nullptr, 2);
        // The sprite now shows the scaled copy; the loaded picture, which may be shared through
        // the picture cache, is only read.
        bg_sprite->SetBg(zoomed.get());
        return;
    }
    // The origin goes to the middle first, so that the scale built below grows the sprite evenly
    // to all sides instead of away from its corner.
    sprite->SetOrigin(w / 2, h / 2, 0);
    ResetSpriteMatrix(sprite);
    sprite->builder.SetScale(float(defzoom * p.zoomX / kUnitZoom), float(defzoom * p.zoomY / kUnitZoom));
    sprite->builder.Build(sprite);
}

// The sprite is given the full screen size whatever the size of the tone picture.
ref_ptr<KestSprite> ToneSprite(const char* file) {
    ref_ptr<IGBg> tone = LoadBgByName(file, kPictureCacheTag);
    ref_ptr<KestSprite> sprite(new KestScSepiaSprite(tone.get()));
    sprite->SetSize(kScreenW, kScreenH);
    return sprite;
}

}  // namespace

std::string OverlapPicturePath(const std::string& overlap) {
    if (overlap == "#sep") return "pic/sys/sep.pgx";
    if (overlap == "#mono") return "pic/sys/mono.pgx";
    // "#obi" and the empty name end here with an empty path, because the letterbox is drawn by
    // MakeLetterboxPicture and not loaded.
    if (!IsOverlapPicture(overlap)) return {};
    return "pic/" + ParseOverlapPicture(overlap.c_str()).file;
}

double ReadDefZoom(IGCDBNode* table, const char* kind, int32_t number) {
    const std::string text = PageString(table, FormatString("%s/%d/defzoom", kind, number).c_str());
    const double zoom = std::atof(text.c_str());
    // atof gives 0 for empty or unreadable text, which falls back to 1 here; the isfinite test
    // also turns away "inf", which would pass the first test.
    return zoom > 0.0 && std::isfinite(zoom) ? zoom : 1.0;
}

int32_t ZoomedLength(int32_t size, double defzoom, int32_t zoom) {
    const double length = double(size) * defzoom * double(zoom) / kUnitZoom;
    // Written as a negated comparison so that NaN, for which every comparison is false, also gives
    // 0. A negative zoom ends here too.
    if (!(length > 0.0)) return 0;
    // The cap comes before the cast because converting a double outside the int32 range is
    // undefined. For example 800 x 1.5 x 2048 / 4096 gives 600, while 800 x 1 x 409600 / 4096 =
    // 80000 is held at 16384.
    return static_cast<int32_t>(std::min(length, double(kMaxZoomedLength)));
}

ref_ptr<IGBg> MakeLetterboxPicture() {
    ref_ptr<IGBg> picture = NewBg(kScreenW, kScreenH, true, false);
    if (!picture) return picture;
    // The bars cover rows 0 to 74 and 525 to 599, leaving 450 clear rows between them.
    const RECT top = {0, 0, kScreenW, kBarH};
    const RECT bottom = {0, kScreenH - kBarH, kScreenW, kScreenH};
    picture->FillRect(0, 255, &top, nullptr, 0);
    picture->FillRect(0, 255, &bottom, nullptr, 0);
    return picture;
}

// Works out the change flags without touching the layers; UpdatePlanes makes its own comparison
// when it rebuilds them. Background and stands are only looked at when the page has no event
// picture, as that picture replaces them both.
int32_t KestScDirector::ComputeSceneChange(IGCDBNode* page, IGCDBNode* previous) {
    int32_t flags = 0;
    IGCDBNode* local = player_ ? player_->GetLocalCDB() : nullptr;
    if (PageLong(local, "/system/history/active") != 1 && text_window_) {
        const bool hide = PageLong(page, "page_setting/window/hide") != 0;
        // Equal values mean a mismatch: a page that hides the window while it is visible, or shows
        // it while it is hidden, needs a window change.
        if (hide == text_window_->IsVisible()) flags |= kPlaneChangeWindow;
    }
    const bool zoom_differs = ZoomMode(page) != ZoomMode(previous);
    if (CgChanged(page, previous)) flags |= kPlaneChangeCg;
    if (PageLong(page, "plane/cg/no") == 0) {
        if (BgChanged(page, previous) || zoom_differs) flags |= kPlaneChangeBg;
        bool stands_changed = false;
        if (stand_mng_) {
            // The mark must be cleared before the slots are noted and read only after all of them,
            // or a change left from an earlier page would count for this one.
            stand_mng_->ClearChanged();
            for (int i = 0; i < kStandSlots; ++i) stand_mng_->NoteStand(page->FindNode(StandPath(i).c_str()));
            stands_changed = stand_mng_->IsChanged();
        }
        if (stands_changed || zoom_differs) flags |= kPlaneChangeStand;
    }
    if (PageString(page, "plane/overlap/name") != PageString(previous, "plane/overlap/name")) flags |= kPlaneChangeOverlap;
    return flags;
}

int32_t KestScDirector::UpdatePlanes(IGCDBNode* page, IGCDBNode* previous, int32_t changeMs) {
    if (!page) return 0;
    const int32_t zoom = ZoomMode(page);
    const bool zoom_differs = zoom != ZoomMode(previous);
    // The letterbox is written into the page data itself, and below into the previous page as
    // well. Two zoom pages in a row then compare equal at the overlap check, and these writes must
    // stay ahead of it.
    if (zoom != 0) page->GetString("plane/overlap/name")->SetValue("#obi");
    if (previous && ZoomMode(previous) != 0) previous->GetString("plane/overlap/name")->SetValue("#obi");
    IGCDBNode* table = player_ ? player_->GetTableCDB() : nullptr;
    IGScLayer* bg_layer = FindLayer("bg");
    IGScLayer* cg_layer = FindLayer("cg");
    int32_t flags = 0;

    const int32_t cg = PageLong(page, "plane/cg/no");
    if (CgChanged(page, previous)) {
        // Also set when the event picture has just gone; the layer is then emptied in the branch
        // for number 0 below.
        flags = kPlaneChangeCg;
        if (cg != 0) {
            ref_ptr<KestSprite> sprite;
            CreatePictureSprite(sprite, cg, true, nullptr);
            ApplyPictureRule(sprite.get(), ReadDefZoom(table, "cg", cg), InfoAt(page, "plane/cg/plane_info"));
            if (cg_layer) cg_layer->SetSprite(sprite.get(), changeMs);
        }
    }
    if (cg != 0) {
        // The event picture covers everything: the background goes, and
        // every stand leaves.
        if (bg_layer) bg_layer->SetSprite(nullptr, changeMs);
        if (stand_mng_) {
            stand_mng_->HideStands(true);
            // Nothing is marked as touched after this, so the collecting call that follows finds
            // no stand to keep.
            stand_mng_->ClearTouched();
            stand_mng_->CollectRemovedStands();
        }
    } else {
        if (cg_layer) cg_layer->SetSprite(nullptr, changeMs);
        // A change of zoom mode forces a rebuild even for the same number, because CreateBlurredBg
        // picks the plain or the blurred picture by the mode.
        if (BgChanged(page, previous) || zoom_differs) {
            const int32_t bg = PageLong(page, "plane/bg/no");
            if (bg == 0) {
                if (bg_layer) bg_layer->SetSprite(nullptr, changeMs);
            } else {
                ref_ptr<KestSprite> sprite;
                CreateBlurredBg(sprite, bg, zoom);
                ApplyPictureRule(sprite.get(), ReadDefZoom(table, "bg", bg), InfoAt(page, "plane/bg/plane_info"));
                if (bg_layer) bg_layer->SetSprite(sprite.get(), changeMs);
            }
            flags |= kPlaneChangeBg;
        }
        if (stand_mng_) {
            stand_mng_->HideStands(false);
            // Starts a mark and sweep: the loop marks each name the page still shows, and
            // CollectRemovedStands afterwards drops the stands left unmarked.
            stand_mng_->ClearTouched();
            for (int i = 0; i < kStandSlots; ++i) {
                IGCDBNode* cur = page->FindNode(StandPath(i).c_str());
                IGCDBNode* prev = previous ? previous->FindNode(StandPath(i).c_str()) : nullptr;
                std::string name, cloth;
                int32_t face = 0;
                bool changed = false;
                if (cur) {
                    // The zoom mode shows only the first stand.
                    if (zoom == 0 || i == 0) {
                        // For the other slots in the zoom mode the name stays empty, so they are
                        // treated like slots without a character: no sprite is made and no mark is
                        // set.
                        name = PageString(cur, "name");
                        cloth = PageString(cur, "cloth");
                        face = PageLong(cur, "face");
                    }
                    if (prev) {
                        changed = PageString(prev, "name") != name || PageString(prev, "cloth") != cloth ||
                                  PageLong(prev, "face") != face;
                        // A moved or faded stand counts as changed too, but only when there is a
                        // name to show.
                        if (!changed && !name.empty())
                            changed = !(InfoAt(cur, "plane_info") == InfoAt(prev, "plane_info"));
                    } else {
                        changed = true;
                    }
                } else {
                    // A slot empty on both pages has nothing to build or remove, whatever the zoom
                    // mode does.
                    if (!prev) continue;
                    changed = true;
                }
                // Stands are rebuilt on a change of zoom mode because CreateStandSprite may open a
                // different file for it.
                if (zoom_differs || changed) {
                    if (!name.empty()) {
                        ref_ptr<KestSprite> sprite;
                        CreateStandSprite(sprite, name.c_str(), cloth.c_str(), face, zoom);
                        stand_mng_->SetStand(sprite.get(), i, changeMs, cur);
                    }
                    // Also reached with an empty name: the stand is not replaced here but leaves
                    // through the missing mark, and the caller still learns of the change.
                    flags |= kPlaneChangeStand;
                }
                // Unchanged stands need the mark as well, or the sweep would take them away.
                if (!name.empty()) stand_mng_->MarkTouched(name.c_str());
            }
            stand_mng_->CollectRemovedStands();
        }
    }

    const std::string overlap = PageString(page, "plane/overlap/name");
    if (overlap != PageString(previous, "plane/overlap/name")) flags |= kPlaneChangeOverlap;
    // Rebuilt on every call, changed or not.
    if (IGScLayer* ov = FindLayer("ov")) {
        if (overlap == "#sep" || overlap == "#mono") {
            ov->SetSprite(ToneSprite(OverlapPicturePath(overlap).c_str()).get(), changeMs);
        } else if (overlap == "#obi") {
            ref_ptr<KestSpriteBg> sprite = NewSpriteBg();
            if (sprite) sprite->SetBg(MakeLetterboxPicture().get());
            ov->SetSprite(sprite.get(), changeMs);
        } else if (overlap.empty()) {
            if (zoom == 0) ov->SetSprite(nullptr, changeMs);
        } else {
            // Any other name is an overlap picture with its own position and alpha. If its file
            // cannot be loaded, the layer still receives a sprite, just without a picture.
            const OverlapPicture placed = ParseOverlapPicture(overlap.c_str());
            ref_ptr<KestSpriteBg> sprite = NewSpriteBg();
            if (sprite) {
                ref_ptr<IGBg> picture = LoadBgByName(OverlapPicturePath(overlap).c_str(), kPictureCacheTag);
                if (picture) sprite->SetBg(picture.get());
                sprite->SetOriginMode(0x22);
                const float* origin = sprite->GetOrigin();
                // The position is counted from the screen centre, and the origin is taken off
                // again: with x 20 and an origin of 300 the sprite goes to 20 + 400 - 300 = 120.
                // The sum is made in 64 bits so that extreme values saturate instead of
                // overflowing.
                sprite->SetPosition(SaturateToInt32(int64_t(placed.x) + 400 - int32_t(origin[0])),
                                    SaturateToInt32(int64_t(placed.y) + 300 - int32_t(origin[1])), 0);
                sprite->SetAlpha(placed.alpha);
            }
            ov->SetSprite(sprite.get(), changeMs);
        }
    }
    return flags;
}

// Plays the move into or out of the letterbox and returns only when it is over, yielding to the
// rest of the program meanwhile. It does nothing when the mode stays the same.
HRESULT KestScDirector::ApplyPlaneZoom(IGCDBNode* page, IGCDBNode* previous) {
    const int32_t zoom = PageLong(page, "plane/zoom/mode");
    // No page before: as if the zoom mode was off.
    const int32_t prev_zoom = previous ? PageLong(previous, "plane/zoom/mode") : 0;
    int32_t time = PageLong(page, "plane/zoom/time");
    if (zoom == prev_zoom) return S_OK;
    KestRootJob* root = KestIfSingleton<KestRootJob>::GetSingleton(KEY_RootJob);
    KestScTextWindow* window = text_window_.get();
    // The window stays above the bars.
    if (root && window) root->AddChild(window, 10002);
    ref_ptr<KestSpriteBox> bars[2];
    for (ref_ptr<KestSpriteBox>& bar : bars) {
        bar = ref_ptr<KestSpriteBox>(new KestSpriteBox());
        bar->SetSize(kScreenW, kBarH);
        bar->SetColor(KestColorRGBA{0, 0, 0, 255});
        // Both bars start just below the visible rows, so neither shows until the loop places it.
        bar->SetPosition(0, kScreenH, 0);
        if (root) root->AddChild(bar.get(), 10001);
    }
    const bool entering = zoom != 0;
    ref_ptr<KestSpriteBg> obi = NewSpriteBg();
    IGScLayer* ov = FindLayer("ov");
    if (entering) {
        if (obi) obi->SetBg(MakeLetterboxPicture().get());
        if (root && obi) root->AddChild(obi.get(), 82);
    } else {
        if (ov) ov->SetSprite(nullptr, 0);
        // Takes out the "#obi" that UpdatePlanes may have written, so the page no longer asks for
        // the letterbox.
        if (page) page->GetString("/plane/overlap/name")->SetValue("");
    }
    // Besides giving a default length, this keeps the division in eased away from zero.
    if (time == 0) time = 1800;
    IGSceneFader* fader = GetSceneFader();
    KestTimeCounter top_clock, bottom_clock;
    constexpr float kPi = 3.141592f;
    // A quarter sine wave, quick at first and slow at the end: halfway through the time it has
    // already reached about 0.71.
    auto eased = [time](int t) { return std::sin(float(t) / float(time) * kPi / 2.0f); };
    // The fader decides how long this runs: without one, or with one that is not running, the bars
    // never move. If it ends early they stop where they are.
    while (fader && fader->IsRunning()) {
        const int t_top = top_clock.GetTime();
        int32_t top;
        if (t_top >= time)
            top = entering ? 0 : -kBarH;
        else if (t_top < 0)
            top = entering ? -kBarH : 0;
        else
            top = int32_t(entering ? -75.0f * (1.0f - eased(t_top)) : -75.0f * eased(t_top));
        // Each bar has its own clock, so the two may differ slightly within one frame. At half
        // time when entering, the top bar is at -75 x 0.29, cut to -21, and the bottom one at 546.
        const int t_bottom = bottom_clock.GetTime();
        int32_t bottom;
        if (t_bottom >= time) {
            bottom = entering ? kScreenH - kBarH : kScreenH;
        } else if (t_bottom < 0) {
            bottom = entering ? kScreenH : kScreenH - kBarH;
        } else {
            const float s = eased(t_bottom);
            bottom = int32_t(entering ? 600.0f * (1.0f - s) + 525.0f * s : 525.0f * (1.0f - s) + 600.0f * s);
        }
        bars[0]->SetPosition(0, top, 0);
        bars[1]->SetPosition(0, bottom, 0);
        YieldCurrentApp();
    }
    YieldCurrentApp();
    if (fader) fader->Begin();
    YieldCurrentApp();
    // The bars go before the layer takes over the letterbox, or the empty sprite when leaving. The
    // array still holds references, so the sprites live until the function returns.
    for (ref_ptr<KestSpriteBox>& bar : bars) bar->Detach();
    // After leaving, the sprite holds no picture and shows nothing.
    if (ov) ov->SetSprite(obi.get(), 0);
    RunSceneFader(new SfCrossFade(4), 0);
    // Undoes the earlier move of the window to the root job, which was only needed while the bars
    // were on screen.
    if (base_sprite_ && window) base_sprite_->AddChild(window, 100);
    return S_OK;
}
