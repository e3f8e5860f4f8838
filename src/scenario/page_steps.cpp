// The page steps of the run loop: starting a new page from the last one,
// writing the row's columns into it, presenting it and ageing its continual
// effects.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diag.h"
#include "core/sjis.h"
#include "scenario/define_substitution.h"
#include "scenario/opacity_field.h"
#include "scenario/overlap_picture.h"
#include "scenario/page_values.h"
#include "scenario/scenario.h"
#include "scenario/sjis_text.h"
#include "scenario/table_cell.h"

// Turns the finished page into the base of the next. The whole page is copied to prev_page_ before
// anything is removed, so that copy keeps the text, effects and stands dropped here. What is not
// removed, such as the background, the music and the cloth_info records, carries over to the new
// page.
void KestScenario::CarryOverPage() {
    if (!page_) return;
    prev_page_ = NewCDBNode();
    if (prev_page_) prev_page_->CopyFrom(page_.get());
    for (const char* path : {"info", "sequence", "effect/line", "text", "page_setting", "plane/cg"})
        page_->RemoveNode(path);
    // The stands are copied to last_stand before plane/stand goes, since BuildStand looks there
    // for the face to repeat. The older last_stand is removed first so that only the page just
    // left is remembered.
    IGCDBNode* stand = page_->CreateNode("plane/stand");
    page_->RemoveNode("plane/last_stand");
    page_->CreateNode("plane/last_stand")->CopyFrom(stand);
    page_->RemoveNode("plane/stand");
    page_->RemoveNode("plane/overlap");
    // page_setting was removed above, so a value a row wrote there lasts one page and the defaults
    // come back.
    if (page_setting_defaults_) page_->CreateNode("page_setting")->CopyFrom(page_setting_defaults_.get());
}

HRESULT KestScenario::PreparePage() {
    CarryOverPage();
    // Source and target are the same page, so BuildPage skips its copy and writes the row over
    // what was carried over.
    return BuildPage(page_.get(), page_.get());
}

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Field n (from 1) of a comma-split cell; a missing field is empty.
struct CellFields {
    std::vector<std::string> items;
    explicit CellFields(const std::string& cell) {
        for (std::string& f : SplitAtCommas(cell.c_str())) items.push_back(std::move(f));
    }
    const std::string& operator[](size_t n) const {
        // Static because operator[] returns a reference, which must outlive the call for a missing
        // field too.
        static const std::string empty;
        return n >= 1 && n <= items.size() ? items[n - 1] : empty;
    }
};

// A cell part read up to its first comma: the text before it and whether a
// comma followed. A comma is never a Shift-JIS trail byte.
struct CommaHead {
    std::string_view head;
    std::string_view rest;  // after the comma
    bool has_comma = false;
};

// Without a comma the whole text is the head; "a," gives the head "a" and an empty rest with
// has_comma set. Both views point into the caller's text, which must outlive them.
CommaHead SplitAtFirstComma(std::string_view text) {
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return {text, {}, false};
    return {text.substr(0, comma), text.substr(comma + 1), true};
}

// The word after leading blanks, up to the next blank.
std::string_view FirstWord(std::string_view text) {
    // " 12 34" gives "12"; text that is empty or all blanks gives an empty view.
    size_t b = 0;
    while (b < text.size() && IsBlank(text[b])) ++b;
    size_t e = b;
    while (e < text.size() && !IsBlank(text[e])) ++e;
    return text.substr(b, e - b);
}

// A zoom field: the decimal number x 4096, truncated toward zero and held
// inside the Long's range.
int32_t ZoomOf(const std::string& field) {
    // "1.5" becomes 6144. The range is tested while the value is still a double, because casting
    // one outside int32_t is undefined; NaN is tested first since it would pass both comparisons.
    const double zoom = std::trunc(ReadLeadingReal(field) * 4096.0);
    if (std::isnan(zoom)) return 0;
    if (zoom >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (zoom <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(zoom);
}

// The number, position and zoom fields of a %bg% or %cg% cell, then the
// plane's full opacity.
void WritePlaneFields(IGCDBNode* plane, const std::string& name, const std::string& cell) {
    // An empty field writes nothing, so the page keeps the value it had: "3,,50" sets the number
    // and the second position entry and leaves the first. The opacity is written whatever the cell
    // holds, even when it is empty.
    const CellFields f(cell);
    if (const std::optional<int32_t> no = PageCellEntry(cell)) plane->GetLong((name + "/no").c_str())->SetValue(*no);
    if (!f[2].empty() || !f[3].empty()) {
        IGCDBDataLongArray* pos = plane->GetLongArray((name + "/plane_info/pos").c_str());
        if (!f[2].empty()) pos->SetValue(ReadLeadingInt(f[2]), 0);
        if (!f[3].empty()) pos->SetValue(ReadLeadingInt(f[3]), 1);
    }
    if (!f[4].empty()) {
        IGCDBDataLongArray* zoom = plane->GetLongArray((name + "/plane_info/zoom").c_str());
        // The cell has one zoom field, and both entries of the array take it.
        const int32_t z = ZoomOf(f[4]);
        zoom->SetValue(z, 0);
        zoom->SetValue(z, 1);
    }
    plane->GetLong((name + "/plane_info/alpha").c_str())->SetValue(255);
}

}  // namespace

std::optional<int32_t> PageCellEntry(std::string_view cell) {
    const std::string_view first = SplitAtFirstComma(cell).head;
    // No entry is different from entry 0: ",10" returns nullopt and the caller leaves the number
    // alone, while "0,10" returns 0 and is written.
    if (first.empty()) return std::nullopt;
    return ReadLeadingInt(first);
}

void KestScenario::NameCellNote(const std::string& cell, const std::string& note) {
    // A define that is not there is the fault, named where it is used.
    if (note.empty() || cell.find(UnresolvedDefineText()) != std::string::npos) return;
    ReportError(note.c_str());
}

void KestScenario::NameNoNumber(const std::string& column, const std::string& cell, int field, std::string_view text,
                                bool real) {
    // A blank field is passed over in silence. `real` picks the test that matches how the field
    // will be read, so "0.5" in a zoom field is judged as a decimal number.
    if (IsBlankText(text) || (real ? HasLeadingReal(text) : HasLeadingInt(text))) return;
    NameCellNote(cell, KestScNoNumberText(column, cell, field, "it is read as 0"));
}

void KestScenario::NameNoNumbers(const std::string& column, const std::string& cell, int fields, int real_field) {
    const CellFields f(cell);
    // Fields count from 1, as in CellFields; the one numbered real_field is tested as a decimal,
    // the others as whole numbers.
    for (int n = 1; n <= fields; ++n) NameNoNumber(column, cell, n, f[n], n == real_field);
}

std::string KestScenario::PageCell(int column) {
    const SequenceFrame* frame = CurrentFrame();
    if (!frame || !frame->file) return std::string();
    // Defines are replaced before the cell is split, so a define's text may bring in commas and
    // thus several fields.
    return SubstituteDefines(frame->file->Text(column, frame->row).c_str());
}

// Fills stand j from its name, face and position cells. The caller must have checked that there is
// a current frame with a file, as both are used here untested. The node is created before the name
// is looked at, so an empty name still leaves a stand node, with nothing written into it.
void KestScenario::BuildStand(IGCDBNode* page, int j) {
    const SequenceFrame* frame = CurrentFrame();
    const ScenarioFile& file = *frame->file;
    IGCDBNode* st = page->CreateNode(KestFormat("plane/stand/%d", j).c_str());
    const std::string n = PageCell(KEST_SC_COL_STAND_NAME + j);
    // A name cell that begins with a comma names nobody: the stand is empty.
    if (n.empty() || n[0] == ',') return;

    const CommaHead name_part = SplitAtFirstComma(n);
    std::string name(name_part.head);
    // Only the first word after the comma counts: "abc, red x" gives the name "abc" and the
    // costume "red".
    std::string costume(name_part.has_comma ? FirstWord(name_part.rest) : std::string_view());

    std::string f = file.columns[KEST_SC_COL_STAND_FACE + j] != kScNoColumn
                        ? PageCell(KEST_SC_COL_STAND_FACE + j) : std::string();
    if (!f.empty() && f[0] == ',') f.clear();  // no face before the comma: no face at all
    std::string p = file.columns[KEST_SC_COL_STAND_POS + j] != kScNoColumn
                        ? PageCell(KEST_SC_COL_STAND_POS + j) : std::string();

    const std::string last = KestFormat("plane/last_stand/%d/", j);
    bool emptied = false;
    if (f == SJIS("↓")) {
        // Looked up with Find, so a stand that was not there on the last page is not created by
        // asking for it.
        IGCDBDataString* last_name = page->FindDataString((last + "name").c_str());
        if (last_name && name == last_name->GetValue()) {
            st->GetLong("face")->SetValue(PageLong(page, last + "face"));
            st->GetLong("manpu")->SetValue(PageLong(page, last + "manpu"));
        } else {
            // Another character stood here: "the same face" means nothing.
            emptied = true;
            name.clear();
            costume.clear();
            // With the position cleared too, the code below writes 0, 0 and opacity 255 for the
            // emptied stand.
            p.clear();
        }
    } else if (!f.empty()) {
        const CommaHead face_part = SplitAtFirstComma(f);
        const std::string_view mark = face_part.has_comma ? FirstWord(face_part.rest) : std::string_view();
        const std::string face_column = KestFormat("%%st%d_face%%", j);
        NameNoNumber(face_column, f, 1, face_part.head);
        NameNoNumber(face_column, f, 2, mark);
        st->GetLong("face")->SetValue(ReadLeadingInt(face_part.head));
        // The second field is optional: "5" writes face 5 and manpu 0, "5,2" writes manpu 2.
        st->GetLong("manpu")->SetValue(mark.empty() ? 0 : ReadLeadingInt(mark));
    }
    st->GetString("name")->SetValue(name.c_str());

    if (emptied) {
        st->GetString("cloth")->SetValue("default");
    } else {
        // The costume record is kept per name, not per stand, and CarryOverPage leaves it in
        // place. A costume written once therefore holds on later pages for the same name, at any
        // stand, until another is written; "default" serves while the record is empty.
        IGCDBDataString* record = page->GetString(("cloth_info/" + name).c_str());
        if (!costume.empty()) record->SetValue(costume.c_str());
        st->GetString("cloth")->SetValue(record->GetValue()[0] ? record->GetValue() : "default");
    }

    // x, then y only after a non-empty x and a comma, then the alpha only
    // after a non-empty y and a comma.
    const CommaHead x = SplitAtFirstComma(p);
    CommaHead y;
    std::string_view alpha;
    // "10,20,128" reads as 10, 20 and 128. "10,,128" stops at the empty second field and gives 10,
    // 0 and opacity 255; ",20,128" stops at the first and gives 0, 0 and 255.
    if (!x.head.empty() && x.has_comma) {
        y = SplitAtFirstComma(x.rest);
        if (!y.head.empty() && y.has_comma) alpha = FirstWord(y.rest);
    }
    const std::string pos_column = KestFormat("%%st%d_pos%%", j);
    NameNoNumber(pos_column, p, 1, x.head);
    NameNoNumber(pos_column, p, 2, y.head);
    const int32_t opacity = alpha.empty() ? 255 : ReadLeadingInt(alpha);
    // Named as it is written, to the cell's end; the director takes the
    // Long's low byte. One written where the reading stopped short of it is
    // named with where it stopped.
    if (!alpha.empty()) {
        NameCellNote(p, KestScOpacityNote(pos_column, p, 3, y.rest, static_cast<uint8_t>(opacity)));
    } else {
        // 1 and 2 are the empty field that ended the reading; 0 covers the rest, where a comma is
        // missing or the third field is blank.
        const int stopped_at = x.head.empty() ? 1 : x.has_comma && y.head.empty() ? 2 : 0;
        NameCellNote(p, KestScUnreadOpacityNote(pos_column, p, stopped_at));
    }
    IGCDBDataLongArray* pos = st->GetLongArray("plane_info/pos");
    pos->SetValue(ReadLeadingInt(x.head), 0);
    pos->SetValue(ReadLeadingInt(y.head), 1);
    // The Long keeps the number uncut: "300" is stored as 300, though the note above was given its
    // low byte, 44.
    st->GetLong("plane_info/alpha")->SetValue(opacity);
}

// Writes one effect/line node per command of the cell. Line numbers start at 0 on each page, while
// uids run on from the count kept in the page: with a count of 5, three commands take 5, 6 and 7,
// and 8 is stored for the next page.
void KestScenario::BuildEffectLines(IGCDBNode* page, const std::string& cell) {
    std::vector<TagInfo> commands;
    // A format error has been reported; the page then runs no effect.
    if (FAILED(ParseEffectCell(cell.c_str(), commands)) || commands.empty()) return;
    const SequenceFrame* frame = CurrentFrame();
    IGCDBDataLong* uid_count = page->GetLong("effect/setting/uid_count");
    int32_t uid = uid_count->GetValue();
    for (size_t i = 0; i < commands.size(); ++i) {
        IGCDBNode* line = page->CreateNode(KestFormat("effect/line/%zu", i).c_str());
        line->GetLong("uid")->SetValue(uid);
        line->GetString("command")->SetValue(commands[i].name.c_str());
        IGCDBNode* param = line->CreateNode("param");
        for (const auto& [key, value] : commands[i].attributes) param->GetString(key.c_str())->SetValue(value.c_str());
        line->GetString("sys/label")->SetValue(frame->label.owner.c_str());
        line->GetLong("sys/lifetime")->SetValue(0);
        // Records how deep the frame stack was when the line was made, the current frame included.
        line->GetLong("sys/stack_level")->SetValue(static_cast<int32_t>(frames_.size()));
        line->GetLong("sys/exec_count")->SetValue(run_level_);
        ++uid;
    }
    uid_count->SetValue(uid);
}

// Writes the current row into the page, column by column. A column the file does not have is
// skipped, so its carried-over value stays; for one it does have, each block below decides what an
// empty cell means.
HRESULT KestScenario::BuildPage(IGCDBNode* source, IGCDBNode* page) {
    if (!page) return S_OK;
    if (source && source != page) page->CopyFrom(source);
    const SequenceFrame* frame = CurrentFrame();
    if (!frame || !frame->file) return S_OK;
    const ScenarioFile& file = *frame->file;
    auto has = [&file](int column) { return file.columns[column] != kScNoColumn; };
    IGCDBNode* plane = page->CreateNode("plane");

    if (has(KEST_SC_COL_BG)) {
        const std::string bg = PageCell(KEST_SC_COL_BG);
        NameNoNumbers("%bg%", bg, 4, 4);
        // An empty cell keeps the background of the page before. %cg% needs no such test, as
        // CarryOverPage has already removed its plane.
        if (!bg.empty()) WritePlaneFields(plane, "bg", bg);
    }
    if (has(KEST_SC_COL_CG)) {
        const std::string cg = PageCell(KEST_SC_COL_CG);
        NameNoNumbers("%cg%", cg, 4, 4);
        WritePlaneFields(plane, "cg", cg);
    }
    for (int j = 0; j < 10; ++j)
        if (has(KEST_SC_COL_STAND_NAME + j)) BuildStand(page, j);
    if (has(KEST_SC_COL_OV)) {
        const std::string ov = PageCell(KEST_SC_COL_OV);
        if (!ov.empty()) plane->GetString("overlap/name")->SetValue(ov.c_str());
        if (IsOverlapPicture(ov)) {
            const std::vector<std::string> f = OverlapPictureFields(ov);
            // f counts from 0 and the note from 1, so f[1] and f[2], the position, are named as
            // fields 2 and 3.
            for (size_t n = 1; n < f.size() && n < 3; ++n) NameNoNumber("%ov%", ov, int(n + 1), f[n]);
            // A blank opacity is read as 0 as well, and hides the picture.
            if (f.size() == 4)
                NameCellNote(ov, KestScOpacityNote("%ov%", ov, 4, f[3], ReadOverlapOpacity(f[3])));
            else
                NameCellNote(ov, KestScUnreadOverlayOpacityNote(ov));
        }
    }
    if (has(KEST_SC_COL_EFFECT)) BuildEffectLines(page, PageCell(KEST_SC_COL_EFFECT));
    if (has(KEST_SC_COL_MUSIC)) {
        const std::string music_cell = PageCell(KEST_SC_COL_MUSIC);
        NameNoNumbers("%music%", music_cell, 3);
        const CellFields music(music_cell);
        // Starts from the volume already playing. A new number resets it to 0 unless the second
        // field gives one: "5" sets number 5 at volume 0, "5,80" at 80, and ",80" changes the
        // volume alone. An empty cell keeps number and volume, but "from" is written back to 0.
        int32_t volume = page->GetLong("music/volume")->GetValue();
        if (const std::optional<int32_t> no = PageCellEntry(music_cell)) {
            page->GetLong("music/no")->SetValue(*no);
            volume = 0;
        }
        if (!music[2].empty()) volume = ReadLeadingInt(music[2]);
        page->GetLong("music/volume")->SetValue(volume);
        page->GetLong("music/from")->SetValue(music[3].empty() ? 0 : ReadLeadingInt(music[3]));
    }
    if (has(KEST_SC_COL_PAGEFLAG))
        page->GetString("page_setting/page_skip/pageflag")->SetValue(PageCell(KEST_SC_COL_PAGEFLAG).c_str());
    if (has(KEST_SC_COL_TEXT)) page->GetString("text/text")->SetValue(PageCell(KEST_SC_COL_TEXT).c_str());
    if (has(KEST_SC_COL_NAME)) page->GetString("text/name")->SetValue(PageCell(KEST_SC_COL_NAME).c_str());
    if (has(KEST_SC_COL_TRUENAME))
        page->GetString("text/true_name")->SetValue(PageCell(KEST_SC_COL_TRUENAME).c_str());
    if (has(KEST_SC_COL_VOICE)) {
        const std::string voice_cell = PageCell(KEST_SC_COL_VOICE);
        const CellFields voice(voice_cell);
        // Only the second field is checked as a number; the first is stored as text.
        NameNoNumber("%voice%", voice_cell, 2, voice[2]);
        if (!voice[1].empty()) page->GetString("text/voice")->SetValue(voice[1].c_str());
        if (!voice[2].empty())
            page->GetLong("page_setting/voice_setting/volume")->SetValue(ReadLeadingInt(voice[2]));
    }
    if (has(KEST_SC_COL_COMMENT))
        page->GetString("text/comment")->SetValue(PageCell(KEST_SC_COL_COMMENT).c_str());
    // Records the row the page was built from, by its label's key and its line.
    page->GetString("exec_ptr/label")->SetValue(frame->label.key.c_str());
    page->GetLong("exec_ptr/lineno")->SetValue(frame->line);
    return S_OK;
}

KEST_SC_SEQ_RESULT KestScenario::PresentPage() {
    IGScDirector* director = director_.get();
    // Without a director nothing is shown and the run goes on.
    return director ? director->RunPage() : KEST_SC_SEQ_CONTINUE;
}

// Adds one to the lifetime of every continual effect of the page. The iterator from BeginChildren
// is handed back to EndChildren, so the loop must not be left by a return.
void KestScenario::AgeContinualEffects() {
    if (!page_) return;
    IGCDBNode* effects = page_->CreateNode("effect/continual");
    KestCDBIter* it = effects->BeginChildren();
    while (IGCDBNode* effect = effects->NextChild(it)) {
        IGCDBDataLong* life = effect->GetLong("sys/lifetime");
        // A lifetime read back from a save may stand anywhere: it stops at
        // the largest, still a continuing effect.
        const int32_t age = life->GetValue();
        if (age < std::numeric_limits<int32_t>::max()) life->SetValue(age + 1);
    }
    effects->EndChildren(it);
}
