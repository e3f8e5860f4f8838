// Scenario tables: reading, checking and indexing the tables of the story,
// and the labels they define.
#include <algorithm>
#include <utility>
#include <vector>

#include "core/data_notice.h"
#include "core/diag.h"
#include "core/sjis.h"
#include "scenario/scenario.h"
#include "scenario/sjis_text.h"
#include "scenario/table_cell.h"
#include "scenario/table_source.h"

namespace {

// Pairs a header text with the index into ScenarioFile::columns that it fills. AppendTable matches
// the cells of a table's first row against a list of these.
struct Placeholder {
    // Not owned: it points to a literal or into stand_names, so both must live as long as the
    // list.
    const char* text;
    int slot;
};

// The header placeholders with the column slot each one fills.
std::vector<Placeholder> HeaderPlaceholders() {
    // These 15 fixed names and the 30 stand names added below give 45 entries, one for each slot
    // up to KEST_SC_COL_COUNT. A new column needs both an enum value and an entry here, or its
    // slot stays at kScNoColumn.
    std::vector<Placeholder> list = {
        {"%line%", KEST_SC_COL_LINE},         {"%seq%", KEST_SC_COL_SEQ},
        {"%effect%", KEST_SC_COL_EFFECT},     {"%music%", KEST_SC_COL_MUSIC},
        {"%voice%", KEST_SC_COL_VOICE},       {"%cg%", KEST_SC_COL_CG},
        {"%bg%", KEST_SC_COL_BG},             {"%ov%", KEST_SC_COL_OV},
        {"%time%", KEST_SC_COL_TIME},         {"%layer%", KEST_SC_COL_LAYER},
        {"%truename%", KEST_SC_COL_TRUENAME}, {"%name%", KEST_SC_COL_NAME},
        {"%pageflag%", KEST_SC_COL_PAGEFLAG}, {"%text%", KEST_SC_COL_TEXT},
        {"%comment%", KEST_SC_COL_COMMENT},
    };
    // Static because the list keeps the c_str() pointers after this function returns; a local
    // array would leave them dangling.
    static std::string stand_names[30];
    // Names lie at 0 to 9, faces at 10 to 19 and positions at 20 to 29. For j = 3 the face text is
    // "%st3_face%", kept in stand_names[13] and filling slot KEST_SC_COL_STAND_FACE + 3, which is
    // 21.
    for (int j = 0; j < 10; ++j) {
        stand_names[j] = KestFormat("%%st%d_name%%", j);
        stand_names[10 + j] = KestFormat("%%st%d_face%%", j);
        stand_names[20 + j] = KestFormat("%%st%d_pos%%", j);
        list.push_back({stand_names[j].c_str(), KEST_SC_COL_STAND_NAME + j});
        list.push_back({stand_names[10 + j].c_str(), KEST_SC_COL_STAND_FACE + j});
        list.push_back({stand_names[20 + j].c_str(), KEST_SC_COL_STAND_POS + j});
    }
    return list;
}

// True when any cell of the row holds something.
bool RowHasCells(const KestCsvRead& reader, int32_t row) {
    // Goes by this row's own width, so cells beyond the header's columns count too.
    for (int32_t c = 0; c < reader.GetRowWidth(row); ++c)
        if (!KestScCellText(reader, c, row).empty()) return true;
    return false;
}

}  // namespace

const char* const kScContinuationLine = "\x81\xAB";  // "↓"

// Takes a KestScColumn slot, not a column of the table; columns[] translates it. A slot the header
// didn't name passes kScNoColumn on to the cell reader.
std::string ScenarioFile::Text(int column, int32_t row) const {
    if (!reader || column < 0 || column >= KEST_SC_COL_COUNT) return std::string();
    return KestScCellText(*reader, columns[column], row);
}

int32_t ScenarioFile::Int(int column, int32_t row) const {
    if (!reader || column < 0 || column >= KEST_SC_COL_COUNT) return 0;
    return KestScCellInt(*reader, columns[column], row);
}

// Reads strictly: the first refused row ends the reading, and the reason reaches the caller only
// as E_FAIL.
HRESULT KestScenario::AppendFile(IGStream* table, const char* name) {
    return AppendTable(table, name, false, nullptr);
}

// Works in three steps: parse the stream, map the header row to column slots, then walk the rows
// and index their labels. With read_on a refused row is passed over and the walk goes on, but a
// table that can't be parsed or lacks a required column ends the call either way.
HRESULT KestScenario::AppendTable(IGStream* table, const char* name, bool read_on, std::string* refusal) {
    if (!table) return E_FAIL;
    ref_ptr<KestCsvRead> reader(new KestCsvRead());
    const bool parsed = reader->Load(table);
    // Taken before any check, so a refused table uses up its number too. ClearScenarioFiles
    // doesn't reset the counter, so a number from before a reload finds no newer table until
    // Initialize starts again at 0.
    const int32_t n = next_file_number_++;

    auto file = std::make_shared<ScenarioFile>();
    file->name = name ? name : "";
    file->number = n;
    file->reader = reader;
    // Each message names the table and its row, as the run's reports do.
    auto at = [&file](int32_t row) { return KestFormat("[%s(%d)] ", file->name.c_str(), row); };
    // A refused row ends the reading, or, read on, only skips the row; the
    // first reason is the one kept.
    bool refused = false;
    auto refuse = [refusal, &refused](const std::string& why) {
        if (!refused && refusal) *refusal = why;
        refused = true;
        return E_FAIL;
    };
    // A LF alone is a page's text on several lines in the columns of text;
    // anywhere else it stands where a row ended in a copy with LF line ends.
    auto holds_text = [&reader](int32_t column) {
        // Row 0 is the header, so the column is judged by its placeholder before the slots below
        // are filled.
        const std::string header = KestScCellText(*reader, column, 0);
        return SjisEqualsNoCase(header, "%text%") || SjisEqualsNoCase(header, "%comment%");
    };
    // Named for what it is: read as an empty table it would only lack its
    // columns.
    if (!parsed || !reader->AcceptLoneLfs(holds_text)) {
        const std::string fault = reader->FaultText().empty() ? "is not a table that can be read (damaged?)"
                                                               : reader->FaultText();
        ShowScriptMessage("%sthe table %s", at(reader->FaultRow()).c_str(), fault.c_str());
        return refuse("it " + fault);
    }
    // Read as it always was, but a cell has most likely moved.
    if (!reader->StrayLeads().empty())
        ShowScriptMessage("%sthe table %s", at(reader->StrayLeads().front().row).c_str(),
                          reader->StrayLeadText().c_str());
    // Built once, on the first table. The lookup below returns pointers into this vector, so it
    // must not change afterwards.
    static const std::vector<Placeholder> placeholders = HeaderPlaceholders();
    auto placeholder = [](const std::string& text) -> const Placeholder* {
        for (const Placeholder& p : placeholders)
            if (SjisEqualsNoCase(text, p.text)) return &p;
        return nullptr;
    };
    // A placeholder named again takes the later column; the cells under
    // the earlier are lost, which is named where the later stands.
    const int32_t width = reader->GetRowWidth(0);
    // One entry for each header cell, null where the cell is no known placeholder.
    std::vector<const Placeholder*> named(size_t(std::max(width, 0)));
    std::vector<std::vector<int32_t>> named_at(KEST_SC_COL_COUNT);
    // This pass only collects, as the next one must know a placeholder's last column before it can
    // report. With "%name%" in columns 2 and 5, the slot ends as 5 and named_at holds {2, 5}, so
    // the note is asked for at column 5 alone.
    for (int32_t c = 0; c < width; ++c) {
        named[c] = placeholder(KestScCellText(*reader, c, 0));
        if (!named[c]) continue;
        file->columns[named[c]->slot] = c;
        named_at[named[c]->slot].push_back(c);
    }
    for (int32_t c = 0; c < width; ++c) {
        std::string note;
        if (const Placeholder* p = named[c]) {
            // Also true for a placeholder named once, which passes a list of one; an empty note
            // shows nothing.
            if (named_at[p->slot].back() == c) note = KestScRepeatedColumnNote(at(0), p->text, named_at[p->slot]);
        } else {
            note = KestScHeaderCellNote(at(0), KestScCellText(*reader, c, 0),
                                        [&](const std::string& name) { return placeholder(name) != nullptr; });
        }
        if (!note.empty()) ShowScriptMessage("%s", note.c_str());
    }
    const bool has_seq = file->columns[KEST_SC_COL_SEQ] != kScNoColumn;
    const bool has_line = file->columns[KEST_SC_COL_LINE] != kScNoColumn;
    if (!has_seq) ShowScriptMessage("%s%s", at(0).c_str(), SJIS("seqは必須です"));
    if (!has_line) ShowScriptMessage("%s%s", at(0).c_str(), SJIS("lineは必須です"));
    // Checked after both messages so that a table lacking both columns reports both. The table
    // isn't in files_ yet, so nothing of it remains.
    if (!has_seq || !has_line) return refuse("its first row names no \"%seq%\" or no \"%line%\" column");

    files_[n] = file;
    // Each table gets a label of its own at row 1, the first below the header, so rows before any
    // written label have an owner. Table 0 gets "__label_0__"; the number keeps the keys of
    // different tables apart.
    const std::string implicit_key = KestFormat("__label_%d__", n);
    ScenarioLabel implicit;
    implicit.owner = implicit.key = implicit_key;
    implicit.row = 1;
    implicit.line = 0;
    implicit.file_number = n;
    implicit.kind = KEST_SC_LABEL_BIG;
    labels_[implicit_key] = implicit;

    // The label that the next '*' row belongs to. It starts as the implicit one, so it is empty
    // only after a bare '@' or '&'.
    std::string big = implicit_key;
    bool in_subroutine = false;
    for (int32_t i = 1; i < file->RowCount(); ++i) {
        const std::string seq = file->Text(KEST_SC_COL_SEQ, i);
        const std::string line = file->Text(KEST_SC_COL_LINE, i);
        const char kind = seq.empty() ? '\0' : seq[0];
        // Comment rows skip every check below, the one for a line number included.
        if (kind == '#') continue;
        if (kind == '@' || kind == '&' || kind == '*') {
            // Only reported here. A label on a continuation row is still indexed, while one with
            // an empty line cell also meets the line number check below, since its seq cell is
            // filled.
            if (line == kScContinuationLine || line.empty())
                ShowScriptMessage(SJIS("%s行番号行以外でのラベルは不正です [%d]"), at(i).c_str(), i);
            ScenarioLabel label;
            const std::string rest = seq.substr(1);
            if (kind == '*') {
                if (big.empty()) {
                    ShowScriptMessage(SJIS("%s不正な小ラベルです [%s]"), at(i).c_str(), seq.c_str());
                    const HRESULT hr = refuse("a small label comes before any label");
                    if (read_on) continue;
                    return hr;
                }
                label.owner = big;
                label.small_name = rest;
                // After "@a" a row "*b" gets the key "a.b", so the same small name may be used
                // again under another label.
                label.key = big + "." + rest;
                label.kind = in_subroutine ? KEST_SC_LABEL_SUB_SMALL : KEST_SC_LABEL_SMALL;
            } else {
                // Set before the duplicate check, so when reading on, the small labels after a
                // repeated label still take it as owner.
                big = rest;
                in_subroutine = kind == '&';
                label.owner = label.key = rest;
                label.kind = in_subroutine ? KEST_SC_LABEL_SUB : KEST_SC_LABEL_BIG;
            }
            label.file_number = n;
            label.row = i;
            label.line = file->Int(KEST_SC_COL_LINE, i);
            // labels_ covers all loaded tables, so a key must be unique across the project and not
            // just in this table. The first definition is kept.
            if (labels_.count(label.key)) {
                ShowScriptMessage(SJIS("%s同名のラベルが存在します[%s]"), at(i).c_str(), seq.c_str());
                const HRESULT hr = refuse("a label is defined twice");
                if (!read_on) return hr;
            } else {
                labels_[label.key] = label;
            }
        } else if (kind != '$' && kind != '\0') {
            ShowScriptMessage(SJIS("%sシーケンス行に不正な文字列があります。[%s]"), at(i).c_str(), seq.c_str());
            const HRESULT hr = refuse("a %seq% cell holds no label, command or comment");
            if (read_on) continue;
            return hr;
        }
        // Rows that are wholly empty may lack a line number; command rows may not.
        if (line.empty() && RowHasCells(*reader, i)) {
            ShowScriptMessage(SJIS("%s行番号が指定されていません At #%d (%d)"), at(i).c_str(), n, i);
            const HRESULT hr = refuse("a row has no line number");
            if (!read_on) return hr;
        }
    }
    // A table read on to its end still fails if any row was refused.
    return refused ? E_FAIL : S_OK;
}

std::vector<ScenarioTableOutcome> KestScenario::LoadTableList(bool macro, TableListReading reading,
                                                             const std::function<void(size_t)>& before_each) {
    // Comes before the check of table_, so the old tables and labels are dropped even when there
    // is no list to read.
    ClearScenarioFiles();
    std::vector<ScenarioTableOutcome> outcomes;
    if (!table_) return outcomes;
    IGCDBDataStringArray* list = table_->GetStringArray(macro ? "project/macrofiles" : "project/files");
    const bool every = reading == TableListReading::kEveryTable;
    bool refused = false;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        // The reference is good for this pass only, as the next emplace_back may move the
        // elements.
        ScenarioTableOutcome& table = outcomes.emplace_back();
        table.name = list->GetValue(i) ? list->GetValue(i) : "";
        // Set before this table is read, so the first refused table has false here and those
        // listed after it have true. Unless every table is wanted, those are recorded by name but
        // not opened.
        table.after_refusal = refused;
        if (refused && !every) continue;
        ref_ptr<IGStream> stream = OpenScenarioTable(table.name, &table.path);
        if (!stream) {
            table.state = ScenarioTableOutcome::State::kMissing;
            NoteDataProblem(KestFormat("brume: the scenario table \"scenario/%s.csv\" (or .bcs) listed in _project "
                                       "is missing; its labels are not found",
                                       table.name.c_str()));
            // A missing table doesn't set refused, so the ones after it are still read.
            continue;
        }
        if (before_each) before_each(size_t(i));
        if (SUCCEEDED(AppendTable(stream.get(), table.name.c_str(), every, &table.refusal))) {
            table.state = ScenarioTableOutcome::State::kLoaded;
            continue;
        }
        table.state = ScenarioTableOutcome::State::kRefused;
        // The message box names the row; this names the file, and what
        // else goes missing with it.
        if (!refused)
            NoteDataProblem(KestFormat("brume: the scenario table \"%s\" is refused (%s); it and the %d tables "
                                       "listed after it in _project are not loaded",
                                       table.path.c_str(), table.refusal.empty() ? "damaged?" : table.refusal.c_str(),
                                       int(list->GetCount() - i - 1)));
        refused = true;
    }
    return outcomes;
}

HRESULT KestScenario::LoadScenarioFiles(bool macro) {
    const std::vector<ScenarioTableOutcome> tables = LoadTableList(macro, TableListReading::kAsPlayed);
    // Without a project table at all, that is named where the data tables
    // are read.
    if (tables.empty() && !macro && table_ && table_->FindNode("project"))
        NoteDataProblem("brume: the project table \"scenario/_project\" lists no scenario table");
    // Holds only if the list has entries and each of them passes LoadsInProgram.
    story_tables_loaded_ = !tables.empty();
    HRESULT hr = S_OK;
    for (const ScenarioTableOutcome& table : tables) {
        if (!table.LoadsInProgram()) story_tables_loaded_ = false;
        // Only a refusal makes the result fail; a missing table alone leaves S_OK.
        if (table.state == ScenarioTableOutcome::State::kRefused) hr = E_FAIL;
    }
    return hr;
}

void KestScenario::ClearScenarioFiles() {
    files_.clear();
    labels_.clear();
}

// Removes the first table whose name matches without regard to case, together with its labels. A
// frame that runs in it keeps its rows through its own shared pointer.
HRESULT KestScenario::RemoveScenario(const char* name) {
    const std::string wanted = name ? name : "";
    for (auto it = files_.begin(); it != files_.end(); ++it) {
        if (!SjisEqualsNoCase(it->second->name, wanted)) continue;
        // Copied first, because the erase ends the iterator and may free the record.
        const int32_t number = it->second->number;
        files_.erase(it);
        if (number == -1) return E_FAIL;
        std::erase_if(labels_, [number](const auto& entry) { return entry.second.file_number == number; });
        return S_OK;
    }
    return E_FAIL;
}

// The result is never null, so callers can ask for its rows without a check. The empty record
// isn't entered in files_.
std::shared_ptr<ScenarioFile> KestScenario::FileByNumber(int32_t number) {
    auto it = files_.find(number);
    if (it != files_.end()) return it->second;
    // The table is gone: an empty record, numbered -1, that reads no rows.
    return std::make_shared<ScenarioFile>();
}
