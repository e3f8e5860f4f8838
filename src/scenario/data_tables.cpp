// The project's nine data tables, read into the player's table tree: the
// pictures, characters, music, events, variables, text replacements,
// scenario file list and chapters.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/data_notice.h"
#include "core/diag.h"
#include "core/sjis.h"
#include "scenario/scenario.h"
#include "scenario/sjis_text.h"
#include "scenario/table_cell.h"
#include "scenario/table_source.h"
#include "store/cdb_node.h"
#include "store/csv_read.h"

namespace {

// Header cells are looked at in the first hundred columns only.
constexpr int32_t kHeaderColumns = 100;

// What a data table says of its cells as it is read. A row it leaves out
// is said in the log alone: no question a reader could answer in a box.
struct DataTableNote {
    std::string text;
    bool boxed = true;
};

// Two placeholders whose columns bound a range of columns read by their
// place, whatever the first row says over them; -1: the table has none.
struct PlaceRange {
    int first = -1;
    int last = -1;
};

// One data table with its placeholder columns located, and what it says of
// its cells as they are read: a header cell that names no column or names
// one again, a number cell that holds no number.
class DataTable {
public:
    DataTable(const KestCsvRead& reader, const char* name, const std::vector<const char*>& placeholders,
              PlaceRange by_place)
        : reader_(reader), name_(name), placeholders_(placeholders), by_place_(by_place) {
        // Each placeholder's columns; the last is read.
        std::vector<std::vector<int32_t>> named(placeholders.size());
        for (size_t i = 0; i < placeholders.size(); ++i) {
            for (int32_t c = 0; c < kHeaderColumns; ++c)
                if (SjisEqualsNoCase(KestScCellText(reader, c, 0), placeholders[i])) named[i].push_back(c);
            columns_.push_back(named[i].empty() ? -1 : named[i].back());
        }
        auto known = [&placeholders](const std::string& text) {
            return std::any_of(placeholders.begin(), placeholders.end(),
                               [&text](const char* p) { return SjisEqualsNoCase(text, p); });
        };
        // A header cell over a column read by its place names nothing: its
        // cells are read all the same.
        const auto read_by_place = [this](int32_t c) { return c >= PlaceBegin() && c < PlaceEnd(); };
        for (int32_t c = 0; c < kHeaderColumns; ++c) {
            const std::string text = KestScCellText(reader, c, 0);
            std::string note;
            if (known(text)) {
                // Named where the column read stands.
                for (size_t i = 0; i < placeholders.size(); ++i) {
                    if (columns_[i] != c) continue;
                    std::vector<int32_t> lost;
                    for (int32_t n : named[i])
                        if (n == c || !read_by_place(n)) lost.push_back(n);
                    note = KestScRepeatedColumnNote(At(0), placeholders[i], lost);
                }
            } else if (!read_by_place(c)) {
                note = KestScHeaderCellNote(At(0), text, known);
            }
            if (!note.empty()) notes_.push_back({note});
        }
    }
    // What the table said, in the order it was read.
    const std::vector<DataTableNote>& Notes() const { return notes_; }
    int32_t Column(int placeholder) const { return columns_[placeholder]; }
    bool Has(int placeholder) const { return placeholder >= 0 && columns_[placeholder] >= 0; }
    // The columns read by their place, from the first placeholder's column
    // to the last's, both included: none without both, or the last first.
    int32_t PlaceBegin() const { return Has(by_place_.first) && Has(by_place_.last) ? Column(by_place_.first) : 0; }
    int32_t PlaceEnd() const { return Has(by_place_.first) && Has(by_place_.last) ? Column(by_place_.last) + 1 : 0; }
    std::string Text(int placeholder, int32_t row) const { return KestScCellText(reader_, Column(placeholder), row); }
    // A number cell's integer or real, as the reader gives it; one that
    // holds none is named.
    int32_t Int(int placeholder, int32_t row) const {
        if (IsText(Column(placeholder), row) && !HasLeadingInt(Text(placeholder, row)))
            NoteNoNumber(placeholders_[placeholder], Text(placeholder, row), row, "it is read as 0");
        return KestScCellInt(reader_, Column(placeholder), row);
    }
    float Real(int placeholder, int32_t row) const {
        if (!Has(placeholder)) return 0.0f;
        if (IsText(Column(placeholder), row) && !HasLeadingReal(Text(placeholder, row)))
            NoteNoNumber(placeholders_[placeholder], Text(placeholder, row), row, "it is read as 0");
        return reader_.GetCellReal(Column(placeholder), row);
    }
    // A number read from a cell's text, the cell named as `what`.
    int32_t TextNumber(int32_t column, int32_t row, const std::string& what) const {
        const std::string text = KestScCellText(reader_, column, row);
        if (IsText(column, row) && !HasLeadingInt(text)) NoteNoNumber(what, text, row, "it is read as 0");
        return ReadLeadingInt(text);
    }
    // A row keyed by the whole number of its "%no%" cell; any other cell
    // passes its row over, named (in the log alone, the cell as written)
    // unless it is empty or blank, or a comment ("#" or "//" in front), as
    // an author keeps at the top of a table.
    bool IsIntCell(int placeholder, int32_t row) const {
        if (!Has(placeholder)) return false;
        const int type = reader_.GetCellType(Column(placeholder), row);
        const std::string text = Text(placeholder, row);
        const bool comment = type == KEST_CSV_STRING && (text.starts_with("#") || text.starts_with("//"));
        if (type != KEST_CSV_INT && type != KEST_CSV_EMPTY && !IsBlankText(text) && !comment) {
            const std::string written =
                type == KEST_CSV_REAL ? reader_.GetRealCellSource(Column(placeholder), row) : text;
            NoteNoNumber(placeholders_[placeholder], written.empty() ? text : written, row, "its row is not read",
                         "whole number", false);
        }
        return type == KEST_CSV_INT;
    }
    int32_t LastRow() const { return reader_.GetRowCount() - 1; }
    const KestCsvRead& Reader() const { return reader_; }

private:
    std::string At(int32_t row) const { return KestFormat("[%s(%d)] ", name_, row); }
    // A text cell that is not blank: only such a cell can hold no number.
    bool IsText(int32_t column, int32_t row) const {
        return column >= 0 && reader_.GetCellType(column, row) == KEST_CSV_STRING &&
               !IsBlankText(KestScCellText(reader_, column, row));
    }
    void NoteNoNumber(const std::string& column, const std::string& cell, int32_t row, const char* outcome,
                      const char* number = "number", bool boxed = true) const {
        // A cell read for every row after it is named once.
        const std::string note = At(row) + KestScNoNumberText(column, cell, 0, outcome, number);
        if (std::none_of(notes_.begin(), notes_.end(), [&note](const DataTableNote& n) { return n.text == note; }))
            notes_.push_back({note, boxed});
    }

    const KestCsvRead& reader_;
    const char* name_;
    const std::vector<const char*>& placeholders_;
    PlaceRange by_place_;
    std::vector<int32_t> columns_;
    mutable std::vector<DataTableNote> notes_;
};

// Where a data table was read from, and whether it parsed as a table
// (when not, what is wrong and where).
struct TableFile {
    std::string path;
    bool parsed = false;
    std::string fault;
    int32_t fault_row = 0;
};

// Reads "scenario/<name>.csv", else ".bcs"; false when neither opens.
bool ReadTable(KestCsvRead& reader, const char* name, TableFile* file) {
    reader.Clear();
    ref_ptr<IGStream> stream = OpenScenarioTable(name, &file->path);
    if (!stream) return false;
    // No cell of a data table holds a LF alone: one stands where a row
    // ended in a copy with LF line ends.
    file->parsed = reader.Load(stream.get()) && reader.AcceptLoneLfs([](int32_t) { return false; });
    if (!file->parsed) {
        file->fault = reader.FaultText().empty() ? "is not a table that can be read (damaged?)" : reader.FaultText();
        file->fault_row = reader.FaultRow();
        reader.Clear();
    }
    return true;
}

// A data table that stops the loading is named with what is wrong: without
// it the player cannot start, and the message box alone names no file.
void NoteRefusedDataTable(const TableFile& file, const std::string& fault) {
    NoteDataProblem(KestFormat("brume: the data table \"%s\" %s; the story cannot be loaded", file.path.c_str(),
                               file.parsed ? fault.c_str() : file.fault.c_str()));
}

void SetString(IGCDBNode* node, const std::string& path, const std::string& text) {
    node->GetString(path.c_str())->SetValue(text.c_str());
}
void SetLong(IGCDBNode* node, const std::string& path, int32_t value) {
    node->GetLong(path.c_str())->SetValue(value);
}

bool StartsWithEither(const std::string& text, char upper) {
    return !text.empty() && (text[0] == upper || text[0] == upper + 32);
}

std::string DefZoom(const DataTable& t, int column, int32_t row) {
    if (!t.Has(column)) return "1.0";
    return FormatFixed6(t.Real(column, row));
}

// ---- the tables --------------------------------------------------------------

HRESULT LoadCg(const DataTable& t, IGCDBNode* tree) {
    enum { kNo, kFile, kThumb, kInfo, kZoom, kType };
    for (int32_t row = 1; row <= t.LastRow(); ++row) {
        if (!t.IsIntCell(kNo, row)) continue;
        IGCDBNode* node = tree->CreateNode(KestFormat("cg/%d", t.Int(kNo, row)).c_str());
        SetString(node, "filename", t.Text(kFile, row));
        SetString(node, "thumbnail", t.Text(kThumb, row));
        if (t.Has(kInfo)) SetString(node, "info", t.Text(kInfo, row));
        SetString(node, "defzoom", DefZoom(t, kZoom, row));
        if (t.Has(kType)) SetString(node, "type", t.Text(kType, row));
    }
    return S_OK;
}

HRESULT LoadBg(const DataTable& t, IGCDBNode* tree) {
    enum { kNo, kFile, kInfo, kZoom };
    for (int32_t row = 1; row <= t.LastRow(); ++row) {
        if (!t.IsIntCell(kNo, row)) continue;
        IGCDBNode* node = tree->CreateNode(KestFormat("bg/%d", t.Int(kNo, row)).c_str());
        SetString(node, "filename", t.Text(kFile, row));
        if (t.Has(kInfo)) SetString(node, "info", t.Text(kInfo, row));
        SetString(node, "defzoom", DefZoom(t, kZoom, row));
    }
    return S_OK;
}

struct StandChar {
    std::string stx;
    std::string default_cloth;
    std::map<std::string, std::map<int32_t, int32_t>> faces;  // cloth -> face -> face
};

// The stand table's placeholders, in the order its entry below gives them.
enum StandColumn { kSys, kChar, kStx, kCloth, kFb, kFe };

HRESULT LoadStand(const DataTable& t, IGCDBNode* tree) {
    int32_t face_row = -1, begin = -1, end = -1;
    for (int32_t row = 1; row <= t.LastRow(); ++row) {
        std::string sys = t.Text(kSys, row);
        if (SjisEqualsNoCase(sys, "%face_no%")) face_row = row;
        if (SjisEqualsNoCase(sys, "%def_begin%")) begin = row;
        if (SjisEqualsNoCase(sys, "%def_end%")) end = row;
    }
    // The header row is no definition, even without a begin marker.
    if (begin < 1) begin = 1;
    std::map<std::string, StandChar> chars;
    std::string current;
    bool cloth_taken = false;
    for (int32_t row = begin; row <= end; ++row) {
        std::string id = t.Text(kChar, row);
        if (!id.empty()) {
            current = id;
            cloth_taken = false;
            std::string stx = t.Text(kStx, row);
            if (stx.empty()) {
                KestScenario::ShowScriptMessage(SJIS("[_stand(%d)] stx:キャラクター定義にファイル名がありません(%s)"),
                                                row, id.c_str());
                return E_FAIL;
            }
            chars[id].stx = stx;
        }
        std::string cloth = t.Text(kCloth, row);
        if (current.empty() || cloth.empty()) continue;
        StandChar& ch = chars[current];
        if (!cloth_taken) {
            ch.default_cloth = cloth;
            cloth_taken = true;
        }
        // The face columns, from "%fb%" to "%fe%": none without both ends.
        for (int32_t j = t.PlaceBegin(); j < t.PlaceEnd(); ++j) {
            const std::string f = KestScCellText(t.Reader(), j, face_row);
            if (f.empty()) continue;
            const std::string v = KestScCellText(t.Reader(), j, row);
            if (v.empty()) continue;
            const int32_t face = t.TextNumber(j, face_row, "%face_no%");
            ch.faces[cloth][face] = v == "@" ? face : t.TextNumber(j, row, "face " + f);
        }
    }
    for (const auto& [id, ch] : chars) {
        IGCDBNode* node = tree->CreateNode(("stand/" + id).c_str());
        SetString(node, "stx", ch.stx);
        for (const auto& [cloth, faces] : ch.faces) {
            IGCDBNode* map = node->CreateNode(("face_map/" + cloth).c_str());
            for (const auto& [face, value] : faces) SetLong(map, std::to_string(face), value);
        }
        SetString(node, "default_cloth", ch.default_cloth);
    }
    return S_OK;
}

HRESULT LoadMusic(const DataTable& t, IGCDBNode* tree) {
    enum { kNo, kFile, kVolume, kPos, kLoop, kInfo, kTitle };
    for (int32_t row = 1; row <= t.LastRow(); ++row) {
        if (!t.IsIntCell(kNo, row)) continue;
        IGCDBNode* node = tree->CreateNode(KestFormat("music/%d", t.Int(kNo, row)).c_str());
        SetString(node, "filename", t.Text(kFile, row));
        SetLong(node, "volume", t.Int(kVolume, row));
        SetLong(node, "loop", t.Has(kLoop) && StartsWithEither(t.Text(kLoop, row), 'F') ? 0 : 1);
        SetLong(node, "start_pos", t.Int(kPos, row));
        if (t.Has(kInfo)) SetString(node, "info", t.Text(kInfo, row));
        if (t.Has(kTitle)) SetString(node, "title", t.Text(kTitle, row));
    }
    return S_OK;
}

HRESULT LoadEvent(const DataTable& t, IGCDBNode* tree) {
    enum { kNo, kLabel, kCg, kTn, kComment, kType };
    for (int32_t row = 1; row <= t.LastRow(); ++row) {
        if (t.Text(kNo, row).empty()) continue;
        IGCDBNode* node = tree->CreateNode(KestFormat("event/%d", t.TextNumber(t.Column(kNo), row, "%no%")).c_str());
        SetString(node, "label", t.Text(kLabel, row));
        if (t.Has(kCg)) SetLong(node, "cg", t.Int(kCg, row));
        if (t.Has(kTn)) SetString(node, "tn", t.Text(kTn, row));
        if (t.Has(kComment)) SetString(node, "comment", t.Text(kComment, row));
        if (t.Has(kType)) SetString(node, "type", t.Text(kType, row));
    }
    return S_OK;
}

HRESULT LoadVariable(const DataTable& t, IGCDBNode* tree) {
    enum { kName, kType, kDefault };
    for (int32_t row = 1; row <= t.LastRow(); ++row) {
        std::string name = t.Text(kName, row);
        if (name.empty()) continue;
        std::string type = t.Text(kType, row);
        const char* scope = nullptr;
        if (type.empty() || StartsWithEither(type, 'L'))
            scope = "/variable/local/";
        else if (StartsWithEither(type, 'G'))
            scope = "/variable/global/";
        if (scope) SetLong(tree, scope + name, t.Int(kDefault, row));
    }
    return S_OK;
}

HRESULT LoadDefine(const DataTable& t, IGCDBNode* tree) {
    enum { kName, kReplace };
    IGCDBNode* define = tree->CreateNode("define");
    for (int32_t row = 1; row <= t.LastRow(); ++row) {
        std::string name = t.Text(kName, row);
        if (!name.empty()) SetString(define, name, t.Text(kReplace, row));
    }
    return S_OK;
}

HRESULT LoadProject(const DataTable& t, IGCDBNode* tree) {
    enum { kFile, kMacro };
    IGCDBNode* project = tree->CreateNode("project");
    int32_t index = 0;
    for (int32_t row = 1; row <= t.LastRow(); ++row) {
        std::string file = t.Text(kFile, row);
        if (!file.empty()) project->GetStringArray("files")->SetValue(file.c_str(), index++);
    }
    if (!t.Has(kMacro)) return S_OK;
    index = 0;
    for (int32_t row = 1; row <= t.LastRow(); ++row) {
        std::string file = t.Text(kFile, row);
        if (!file.empty() && StartsWithEither(t.Text(kMacro, row), 'T'))
            project->GetStringArray("macrofiles")->SetValue(file.c_str(), index++);
    }
    return S_OK;
}

HRESULT LoadChapter(const DataTable& t, IGCDBNode* tree) {
    enum { kLabel, kTitle, kInfo };
    IGCDBNode* chapter = tree->CreateNode("chapter");
    for (int32_t row = 1; row <= t.LastRow(); ++row) {
        std::string label = t.Text(kLabel, row);
        if (label.empty()) continue;
        SetString(chapter, label + "/title", t.Text(kTitle, row));
        SetString(chapter, label + "/info", t.Text(kInfo, row));
    }
    return S_OK;
}

}  // namespace

HRESULT KestScenario::LoadDataTables() {
    data_table_notes_.clear();
    data_tables_with_stray_leads_ = 0;
    table_ = NewCDBNode();
    IGCDBNode* tree = table_.get();
    if (!tree) return E_FAIL;
    KestCsvRead reader;

    // Each table: its placeholders, how many of the first are required, and
    // the message shown when one of those is missing.
    struct Spec {
        const char* name;
        std::vector<const char*> placeholders;
        size_t required;
        const char* message;
        HRESULT (*load)(const DataTable&, IGCDBNode*);
        PlaceRange by_place = {};
    };
    const Spec specs[] = {
        {"_cg", {"%no%", "%filename%", "%thumbnail%", "%info%", "%defzoom%", "%type%"}, 3,
         SJIS("列定義が異常です（cg table)"), LoadCg},
        {"_bg", {"%no%", "%filename%", "%info%", "%defzoom%"}, 2, SJIS("列定義が異常です（bg table)"), LoadBg},
        {"_stand", {"%sys%", "%char_id%", "%stx%", "%cloth_id%", "%fb%", "%fe%"}, 0, "", LoadStand, {kFb, kFe}},
        {"_music", {"%no%", "%filename%", "%volume%", "%pos%", "%loop%", "%info%", "%title%"}, 2,
         SJIS("列定義が異常です（mu table)"), LoadMusic},
        {"_event", {"%no%", "%label%", "%cg%", "%tn%", "%comment%", "%type%"}, 2,
         SJIS("列定義が異常です（event table)"), LoadEvent},
        {"_variable", {"%name%", "%type%", "%default%"}, 2, SJIS("列定義が異常です（va table)"), LoadVariable},
        {"_define", {"%name%", "%replace%"}, 2, SJIS("列定義が異常です（def table)"), LoadDefine},
        {"_project", {"%filename%", "%macro%"}, 1, SJIS("列定義が異常です（pj table)"), LoadProject},
        {"_chapter", {"%label%", "%title%", "%info%"}, 1, SJIS("列定義が異常です (cp table)"), LoadChapter},
    };
    for (const Spec& spec : specs) {
        TableFile file;
        if (!ReadTable(reader, spec.name, &file)) {
            // The others may well be absent; without this one there is no story.
            if (std::string(spec.name) == "_project")
                NoteDataProblem("brume: the project table \"scenario/_project.csv\" (or .bcs) is missing; no "
                                "scenario table is loaded");
            continue;
        }
        // Named for what it is, not for the columns it then lacks.
        if (!file.parsed) {
            ShowScriptMessage("[%s(%d)] the table %s", spec.name, file.fault_row, file.fault.c_str());
            NoteRefusedDataTable(file, file.fault);
            return E_FAIL;
        }
        // Read as it always was, but a cell has most likely moved.
        if (!reader.StrayLeads().empty()) {
            ++data_tables_with_stray_leads_;
            data_table_notes_.push_back(KestFormat("[%s(%d)] the table %s", spec.name, reader.StrayLeads().front().row,
                                                   reader.StrayLeadText().c_str()));
            ShowScriptMessage("%s", data_table_notes_.back().c_str());
        }
        DataTable table(reader, spec.name, spec.placeholders, spec.by_place);
        // Named as a scenario table's are, the header's first, which may
        // be why a required column is missing; the table loads without
        // what they lose.
        size_t noted = 0;
        auto say_notes = [&] {
            for (; noted < table.Notes().size(); ++noted) {
                const DataTableNote& note = table.Notes()[noted];
                data_table_notes_.push_back(note.text);
                if (note.boxed)
                    ShowScriptMessage("%s", note.text.c_str());
                else
                    LogScriptMessage(note.text);
            }
        };
        say_notes();
        for (size_t i = 0; i < spec.required; ++i) {
            if (!table.Has(static_cast<int>(i))) {
                ShowScriptMessage("[%s(0)] %s", spec.name, spec.message);
                NoteRefusedDataTable(file, KestFormat("has no \"%s\" column in its first row",
                                                      spec.placeholders[i]));
                return E_FAIL;
            }
        }
        // Only the stand table's rows can stop the loading.
        const HRESULT loaded = spec.load(table, tree);
        say_notes();
        if (FAILED(loaded)) {
            NoteRefusedDataTable(file, "defines a character without its stx file");
            return E_FAIL;
        }
    }
    return S_OK;
}
