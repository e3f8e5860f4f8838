/*
 * Builds the message window as a tree of sprites and feeds it text. The constructor reads the
 * rectangles from the layout picture, makes the name, plate, page and cursor sprites, and places
 * them by those rectangles. SetName drives the plate, while the page text goes through AppendText,
 * whether it is revealed gradually or at once. UpdateEffect then ends the running effect once both
 * texts are revealed or a skip is asked for, and keeps the cursor at the caret.
 */
#include "app/text_window.h"

#include "app/brume_text_sprite.h"
#include "app/name_window.h"
#include "app/percent_text.h"
#include "app/text_styles.h"
#include "app/wait_cursor.h"
#include "core/creation.h"
#include "display/bg.h"
#include "display/bg_mng.h"
#include "display/picture_info.h"
#include "scenario/message_text.h"
#include "sprite/sprite_bg.h"
#include "sprite/text_sprite.h"
#include "staging/frame_helpers.h"

namespace {

// A missing picture or layer reads as an empty rectangle.
RECT Layer(KestBgInfo& info, const char* name) {
    RECT r{};
    // Emptied again so that a failed lookup gives zeros whatever it left in r.
    if (FAILED(info.GetLayerRect(name, 0, &r))) r = RECT{};
    return r;
}

void SetRevealEffector(KestTextSprite* page) {
    ref_ptr<KestTextSpriteEffector> effector(new BrumeTextSpriteEffector);
    page->SetEffector(effector.get(), AVG_TextWindow::kPageFadeMs);
}

KestTextFontSets FontSets(const GUID& font, const GUID& ruby, int32_t line_gap) {
    KestTextFontSets sets;
    sets.Set(font, ruby, 0, line_gap);
    return sets;
}

}  // namespace

AVG_TextWindow::AVG_TextWindow(KestScDirector*) {
    frame_ = NewSpriteBg();
    if (frame_) AddChild(frame_.get(), 0);

    // This picture is read only for its layer rectangles; frame_ is never given it to show.
    ref_ptr<IGBg> layout = LoadBgByName(kTextFramePicture, kPictureCacheTag);
    KestBgInfo info(layout.get());
    const RECT name_rect = Layer(info, "%name");
    const RECT text_rect = Layer(info, "%text");
    const RECT window_pos = Layer(info, "%textwin_pos");
    const RECT plate_pos = Layer(info, "%namewin_pos");

    name_ = ref_ptr<KestTextSprite>(new KestTextSprite);
    name_->SetAttrib(FontSets(kStylePageText, kStyleEngineSmall, kNameLineGap));
    name_->SetMargins(0, 0, 0, 0);
    name_->SetSize(name_rect.right - name_rect.left, name_rect.bottom - name_rect.top);

    name_window_ = ref_ptr<AVG_NameWindow>(new AVG_NameWindow);
    ref_ptr<IGBg> plate = LoadBgByName(kNamePlatePicture, kPictureCacheTag);
    name_window_->SetBackground(plate.get(), 0);
    name_window_->SetVisible(false);

    page_ = ref_ptr<KestTextSprite>(new BrumeTextSprite);
    page_->SetAttrib(FontSets(kStylePageText, kStylePageRuby, 0));
    page_->SetMargins(0, 0, 0, 0);
    page_->SetSize(text_rect.right - text_rect.left, text_rect.bottom - text_rect.top);
    page_->SetJustify(false);
    // Without the frame's layers the texts still show, on lines of their own,
    // and having no box they never overflow one.
    page_sized_ = text_rect.right > text_rect.left;
    // Only the width decides: a missing layer reads as 0 to 0 and gives false, while one from 40
    // to 440 gives true.
    name_sized_ = name_rect.right > name_rect.left;
    if (!page_sized_) page_->SetAutoSize(true, true);
    if (!name_sized_) name_->SetAutoSize(true, true);

    window_picture_ = NewSpriteBg();
    if (window_picture_) {
        ref_ptr<IGBg> window = LoadBgByName(kTextWindowPicture, kPictureCacheTag);
        if (window) {
            window_picture_->SetBg(window.get());
            window_picture_->SetFrame(0);
        }
        window_picture_->SetVisible(false);
    }

    if (frame_) {
        if (window_picture_) frame_->AddChild(window_picture_.get(), 0);
        frame_->AddChild(page_.get(), 5);
        frame_->AddChild(name_window_.get(), 2);
    }
    // Both rectangles are in the layout picture's coordinates, so the difference is the name's
    // place inside the plate: a name at (60, 410) with the plate at (40, 400) gives (20, 10).
    name_window_->AttachNameSprite(name_, name_rect.left - plate_pos.left, name_rect.top - plate_pos.top);

    page_->SetCharDelay(kPageCharDelay);
    name_->SetCharDelay(0);
    SetRevealEffector(page_.get());
    page_->SetDefaultAttrib();
    name_->SetDefaultAttrib();

    wait_cursor_ = ref_ptr<KestSprite>(new AvgWaitCursor);
    // As a child of the page, the cursor can take the caret position unchanged, and it moves along
    // with the page.
    page_->AddChild(wait_cursor_.get(), 100);
    ShowWaitCursor(false);

    SetPosition(0, 0, 0);
    page_->SetPosition(text_rect.left, text_rect.top, 0);
    if (window_picture_) window_picture_->SetPosition(window_pos.left, window_pos.top, 0);
    name_window_->SetPosition(plate_pos.left, plate_pos.top, 0);
}

AVG_TextWindow::~AVG_TextWindow() = default;

// This also replaces the line gap and small ruby style the constructor gave the name; since
// SetName calls it on both paths, those last only until the first name is set.
void AVG_TextWindow::ApplyTextStyles() {
    const KestTextFontSets sets = FontSets(kStylePageText, kStylePageRuby, 0);
    page_->SetAttrib(sets);
    name_->SetAttrib(sets);
}

void AVG_TextWindow::SetName(const char* name, const char* trueName) {
    name_->Clear();
    if (window_picture_) window_picture_->SetVisible(true);
    if (name && *name) {
        // The plate is opened only from the closed state, so one speaker following another does
        // not start its fade again.
        if (!name_window_->IsOpen()) name_window_->Open();
        ApplyTextStyles();
        AddMessageText(name_.get(), name, GetScenarioPlayer());
    } else {
        if (name_window_->IsOpen()) name_window_->Close();
        ApplyTextStyles();
    }
    name_text_ = name ? name : "";
    true_name_ = trueName ? trueName : "";
}

// The page gets the unescaped text but text_ keeps the raw one: "50%%" shows as "50%" and is kept
// as "50%%". Each call adds to the page yet replaces text_, which therefore holds the last piece,
// not the whole page. Null counts as empty.
void AVG_TextWindow::AppendText(const char* text) {
    page_->AddMarkup(UnescapePercents(text ? text : "").c_str());
    text_ = text ? text : "";
}

void AVG_TextWindow::SetText(const char* text) { AppendText(text); }

// Takes the delay and the effector away while the text is added, then puts both back so that the
// next SetText is revealed gradually again. RevealAll works on the whole page, so earlier text
// still being revealed is finished too.
void AVG_TextWindow::SetTextImmediate(const char* text) {
    const int32_t delay = page_->GetCharDelay();
    page_->SetCharDelay(0);
    page_->SetEffector(nullptr, 0);
    AppendText(text);
    page_->RevealAll();
    SetRevealEffector(page_.get());
    page_->SetCharDelay(delay);
}

// Empties the sprites only: the plate stays open or closed as it was, and the kept strings still
// hold the last text and names.
void AVG_TextWindow::ClearText() {
    page_->Clear();
    name_->Clear();
}

void AVG_TextWindow::ShowWaitCursor(bool show) {
    wait_cursor_shown_ = show;
    wait_cursor_->SetVisible(show);
}

bool AVG_TextWindow::Fits(KestTextSprite* sprite) {
    // Laid out first so that the overflow answer takes in text added just before.
    sprite->Layout();
    return !sprite->IsOverflow();
}

bool AVG_TextWindow::IsTextFit() { return !page_sized_ || Fits(page_.get()); }

bool AVG_TextWindow::IsNameFit() { return !name_sized_ || Fits(name_.get()); }

void AVG_TextWindow::UpdateEffect(unsigned) {
    const std::string effect = GetEffect();
    if (effect == "text_effect") {
        if (IsSkipRequested()) {
            page_->RevealAll();
            name_window_->SkipEffect(3);
            ClearEffect();
        } else if (name_->IsRevealDone() && page_->IsRevealDone()) {
            ClearEffect();
        }
    } else {
        // "open" and "close" have no animation of their own.
        ClearEffect();
    }
    // ShowWaitCursor only switches visibility; the place is set here, at each update while the
    // cursor is shown and whatever the effect, so it follows the caret as the text changes.
    if (wait_cursor_shown_) {
        const int32_t* caret = page_->GetCaretPosition();
        wait_cursor_->SetPosition(caret[0], caret[1], 0);
    }
}
