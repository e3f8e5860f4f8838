// The script check's search for jumps and calls that go round without a
// page, held to what the program does when it plays the same rows: over a
// table of jump shapes, the check names exactly the rows expected; the
// program played from the start goes round (its frames run by the rows it
// takes without a page, until the reader quits) exactly when the check
// names a row going round, and stops a call at the depth bound exactly
// when it names a call calling itself; and played from each row the check
// names, it goes round there, or stops the call there at the bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app_base.h"
#include "core/diag.h"
#include "core/kest_exception.h"
#include "core/sjis.h"
#include "scenario/scenario.h"
#include "scenario/script_check.h"
#include "store/stream.h"
#include "support/file_bytes.h"
#include "support/null_director.h"
#include "support/scenario_fixture.h"

namespace {

namespace fs = std::filesystem;

// A table by its name and its rows after the header "%line%,%seq%,%text%",
// each without its line cell: row i is given the line i.
struct Table {
    const char* name;
    std::vector<std::string> rows;
};

enum class Kind { kGoesRound, kCallsItself, kOther };

// A message the check gives on a row.
struct Finding {
    const char* table;
    int row;
    Kind kind;
    std::string text;  // Shift-JIS
};

Finding GoesRound(const char* table, int row, const char* label) {
    return {table, row, Kind::kGoesRound, KestFormat(SJIS("go:ページのないループです(%s)"), label)};
}
Finding CallsItself(const char* table, int row, const char* label) {
    return {table, row, Kind::kCallsItself, KestFormat(SJIS("gosub:ページのない再帰呼び出しです(%s)"), label)};
}
Finding Other(const char* table, int row, std::string text) { return {table, row, Kind::kOther, std::move(text)}; }
// A big label's rows that run onto a subroutine's label, where the run ends.
Finding FallsOnto(const char* table, int row, const char* label) {
    return Other(table, row, KestFormat(SJIS("サブラベルに達したため、実行を終了します(%s)"), label));
}

std::string Line(const Finding& f) { return KestFormat("[%s(%d):%d] ", f.table, f.row, f.row) + f.text; }

struct Shape {
    const char* what;
    std::vector<Table> tables;
    const char* start;  // the label the program starts at
    std::vector<Finding> found;
    // What the program does from the start: "page:<text>" (the first page
    // it shows), "end" (the run ends with none), "round" (it goes round
    // until the reader quits), after "too deep, " when a call was refused
    // at the depth bound on the way.
    const char* played;
};

const std::vector<Shape>& Shapes() {
    static const std::vector<Shape> shapes = {
        // Labels that only pass the run on.
        {"a forwarding label",
         {{"t", {"@A,", "$go yy,", "@yy,", "$go B,", "@B,", ",on"}}},
         "A",
         {},
         "page:on"},
        {"a chain of forwarding labels, one fallen into",
         {{"t", {"@A,", "$go b1,", "@b1,", "$go b2,", "@b2,", "@b3,", "#note,", "\"$fset f,1\",", "$go C,", "@C,",
                 ",on"}}},
         "A",
         {},
         "page:on"},
        {"a forwarding label into another table",
         {{"t", {"@A,", "$go yy,", "@yy,", "$go U,"}}, {"u", {"@U,", ",on"}}},
         "A",
         {},
         "page:on"},
        {"a forwarding chain that runs off its block",
         {{"t", {"@A,", "$go B,", "@B,", "$go C,", "@C,", "&S,", ",in"}}},
         "A",
         {FallsOnto("t", 6, "S")},
         "end"},
        {"a forwarding label into a ring",
         {{"t", {"@A,", "$go yy,", "@yy,", "$go B,", "@B,", "$go C,", "@C,", "$go B,"}}},
         "A",
         {GoesRound("t", 6, "C"), GoesRound("t", 8, "B")},
         "round"},

        // Rings of jumps.
        {"a jump to its own label", {{"t", {"@A,", "$go A,"}}}, "A", {GoesRound("t", 2, "A")}, "round"},
        {"a ring through labels fallen into",
         {{"t", {"@A,", "@B,", "#note,", "$go A,"}}},
         "A",
         {GoesRound("t", 4, "A")},
         "round"},
        {"a ring across tables",
         {{"t", {"@A,", "$go U,"}}, {"u", {"@U,", "$go A,"}}},
         "A",
         {GoesRound("t", 2, "U"), GoesRound("u", 2, "A")},
         "round"},
        {"a ring a page breaks", {{"t", {"@A,", ",on", "$go A,"}}}, "A", {}, "page:on"},
        // A row that neither shows anything, branches nor ends the run
        // leaves the ring going round: a request posted and never run, a
        // condition with no continuation rows to skip.
        {"a ring through a posted request",
         {{"t", {"@A,", "$request x,", "$go A,"}}},
         "A",
         {GoesRound("t", 3, "A")},
         "round"},
        {"a ring through a condition with nothing to skip",
         {{"t", {"@A,", "$true,", "$go A,"}}},
         "A",
         {GoesRound("t", 3, "A")},
         "round"},
        // A block skipped with a false flag goes on past its end, off the
        // ring.
        {"a ring a skipped block leaves",
         {{"t", {"@A,", "$true_begin,", "$go A,", "$true_end,", ",on"}}},
         "A",
         {Other("t", 2, SJIS("$true_begin:スコープ対応が異常です"))},
         "end"},
        {"a ring of small labels in a subroutine",
         {{"t", {"@A,", "\"$gosub S,R\",", "@R,", ",after", "&S,", "*s,", "$go s,"}}},
         "A",
         {FallsOnto("t", 5, "S"), GoesRound("t", 7, "s")},
         "round"},

        // A refused jump or call moves nothing, and the run goes on with the
        // next row; a call refused for its target has moved to its return
        // label first.
        {"a ring past a jump to a missing label",
         {{"t", {"@A,", "$go nosuch,", "$go A,"}}},
         "A",
         {Other("t", 2, KestFormat(SJIS("go:指定ラベルが見つからない:(%s);"), "nosuch")), GoesRound("t", 3, "A")},
         "round"},
        {"a ring past a call without its return label",
         {{"t", {"@A,", "\"$gosub S,nosuch\",", "$go A,", "&S,", ",in"}}},
         "A",
         {Other("t", 2, KestFormat(SJIS("go:指定ラベルが見つからない:(%s);"), "nosuch")),
          Other("t", 2, KestFormat(SJIS("gosub:戻り先ラベル設定失敗(%s)"), "nosuch")), GoesRound("t", 3, "A")},
         "round"},
        {"a ring through the return label of a call to a big label",
         {{"t", {"@A,", "\"$gosub B,R\",", "@R,", "$go A,", "@B,", ",on"}}},
         "A",
         {Other("t", 2, KestFormat(SJIS("gosub:飛び先ラベルがサブラベルではありません(%s)"), "B")),
          GoesRound("t", 4, "A")},
         "round"},

        // Calls and returns.
        {"a call whose subroutine shows a page",
         {{"t", {"@A,", "\"$gosub S,R\",", "@R,", "$go A,", "&S,", ",in", "$return,"}}},
         "A",
         {},
         "page:in"},
        {"a call on a forwarding chain",
         {{"t", {"@A,", "$go B,", "@B,", "\"$gosub S,C\",", "@C,", ",on", "&S,", "$return,"}}},
         "A",
         {FallsOnto("t", 7, "S")},
         "page:on"},
        {"nested calls that come back",
         {{"t", {"@A,", "\"$gosub S,R\",", "@R,", ",after", "&S,", "\"$gosub T,s\",", "*s,", "$return,", "&T,",
                 "$return,"}}},
         "A",
         {FallsOnto("t", 5, "S")},
         "page:after"},
        {"a ring through a subroutine in another table that comes back",
         {{"t", {"@A,", "\"$gosub S,B\",", "@B,", "$go A,"}}, {"u", {"&S,", "\"$fset f,1\",", "$return,"}}},
         "A",
         {GoesRound("t", 2, "B"), GoesRound("t", 4, "A")},
         "round"},
        {"a call that comes back to its own row",
         {{"t", {"@A,", "\"$gosub S,A\",", "&S,", "*s,"}}},
         "A",
         {GoesRound("t", 2, "A")},
         "round"},
        {"a subroutine calling itself",
         {{"t", {"@A,", "\"$gosub S,R\",", "@R,", ",after", "&S,", "\"$gosub S,r\",", "*r,", "$return,"}}},
         "A",
         {FallsOnto("t", 5, "S"), CallsItself("t", 6, "S")},
         "too deep, page:after"},
        {"two subroutines calling each other",
         {{"t", {"@A,", "\"$gosub S,R\",", "@R,", ",after", "&S,", "\"$gosub T,s\",", "*s,", "$return,", "&T,",
                 "\"$gosub S,t\",", "*t,", "$return,"}}},
         "A",
         {FallsOnto("t", 5, "S"), CallsItself("t", 6, "T"), CallsItself("t", 10, "S")},
         "too deep, page:after"},
    };
    return shapes;
}

// Shows nothing; ends the run at the first page, naming it.
class FirstPageDirector final : public NullDirector {
public:
    KEST_SC_SEQ_RESULT RunPage() override {
        IGCDBDataString* text = page->FindDataString("text/text");
        shown = std::string("page:") + (text ? text->GetValue() : "");
        return KEST_SC_SEQ_EXIT;
    }
    HRESULT SetPlayer(IGScPlayer* p) override {
        page = p->GetPageCDB();
        return S_OK;
    }
    IGCDBNode* page = nullptr;
    std::string shown;
};

// Quits, as a reader closing the window does, once the run has taken a few
// frames with its call stack at one depth: a run going round without a
// page runs a frame every few thousand rows, while calls piling up or
// coming back change the depth from one frame to the next. A run past two
// hundred frames is stopped whatever it does.
class QuitWhenStuckApp final : public KestAppBase {
public:
    explicit QuitWhenStuckApp(KestScenario* p) : player(p) {}
    void Yield() override {
        const size_t depth = player->StackDepth();
        same = depth == last ? same + 1 : 0;
        last = depth;
        if (same >= 3 || ++frames > 200) RequestQuit(0);
        KestAppBase::Yield();
    }
    KestScenario* player;
    size_t last = SIZE_MAX;
    int same = 0;
    int frames = 0;
};

class PagelessLoops : public ScenarioTest {
protected:
    void Load(const Shape& shape) {
        player_ = NewPlayer();
        ASSERT_EQ(player_->Initialize(Settings().get(), true), S_OK);
        for (const Table& table : shape.tables) {
            std::vector<std::string> rows{"%line%,%seq%,%text%"};
            for (const std::string& row : table.rows) rows.push_back(std::to_string(rows.size()) + "," + row);
            ASSERT_EQ(player_->AppendFile(TableStream(rows).get(), table.name), S_OK) << table.name;
        }
        player_->DefineVariable("f", true, 0, true);  // as the story's variable table would
    }

    // The message lines of the check's script section.
    std::vector<std::string> Check() {
        ScriptCheckOptions o;
        const std::string report = (dir_ / "debug.txt").string();
        o.report_path = report.c_str();
        o.retry_open = false;
        o.wait_for_key = false;
        player_->Reset(nullptr);
        KestScriptCheck check(player_.get());
        EXPECT_EQ(check.Run(nullptr, o), S_OK);
        const std::string text = FileBytes(report);
        const std::string end = SJIS("\r\n\r\n§ファイル存在チェック");
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.find(end);) {
            const size_t next = text.find("\r\n", at);
            if (text[at] == '[') lines.push_back(text.substr(at, next - at));
            at = next + 2;
        }
        return lines;
    }

    // Plays from where place puts the run; what the program did. Its
    // reports are kept aside: a refused row on a ring reports every turn.
    std::string Play(const std::function<HRESULT()>& place) {
        ref_ptr<QuitWhenStuckApp> app(new QuitWhenStuckApp(player_.get()));
        RegisterCurrentApp(app.get());
        ref_ptr<FirstPageDirector> director(new FirstPageDirector());
        ref_ptr<KestMemStream> reports(new KestMemStream());
        player_->Reset(nullptr);
        EXPECT_EQ(place(), S_OK);
        player_->SetMessageOutput(reports.get(), false);
        std::string played;
        try {
            player_->Run(director.get());
            played = director->shown.empty() ? "end" : director->shown;
        } catch (const KestAppQuitException&) {
            played = "round";
        }
        player_->SetMessageOutput(nullptr, true);
        RegisterCurrentApp(nullptr);
        rings_named_.clear();
        const std::string said = StreamText(reports.get());
        for (size_t at = 0; at < said.size();) {
            const size_t end = said.find("\r\n", at);
            const std::string line = said.substr(at, end - at);
            if (line.find(SJIS("ページのないループです")) != std::string::npos) rings_named_.push_back(line);
            at = end == std::string::npos ? said.size() : end + 2;
        }
        if (StreamText(reports.get()).find(SJIS("gosub:呼び出しが深すぎます")) != std::string::npos)
            return "too deep, " + played;
        return played;
    }

    ref_ptr<KestScenario> player_;
    // The lines in which the last play named a ring, in the order said.
    std::vector<std::string> rings_named_;
};

TEST_F(PagelessLoops, TheCheckNamesWhereTheProgramGoesRound) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.what);
        Load(shape);
        std::vector<std::string> expected;
        for (const Finding& f : shape.found) expected.push_back(Line(f));
        EXPECT_EQ(Check(), expected);

        const std::string played = Play([&] { return player_->Go(shape.start); });
        EXPECT_EQ(played, shape.played);
        auto named = [&shape](Kind kind) {
            return std::any_of(shape.found.begin(), shape.found.end(), [kind](const Finding& f) { return f.kind == kind; });
        };
        EXPECT_EQ(played == "round", named(Kind::kGoesRound)) << played;
        // Going round, the program names each jump on the ring once, in the
        // check's words on the check's row.
        std::vector<std::string> rings;
        for (const Finding& f : shape.found)
            if (f.kind == Kind::kGoesRound) rings.push_back(Line(f));
        std::sort(rings.begin(), rings.end());
        std::sort(rings_named_.begin(), rings_named_.end());
        EXPECT_EQ(rings_named_, rings);
        EXPECT_EQ(played.rfind("too deep, ", 0) == 0, named(Kind::kCallsItself)) << played;
        // Every row named for going round goes round when played from
        // there; a call named for calling itself is stopped at the bound.
        for (const Finding& f : shape.found) {
            if (f.kind == Kind::kOther) continue;
            SCOPED_TRACE(Line(f));
            const std::string from_row = Play([&] { return player_->JumpToLine(f.table, f.row); });
            if (f.kind == Kind::kGoesRound)
                EXPECT_EQ(from_row, "round");
            else
                EXPECT_EQ(from_row.rfind("too deep, ", 0), 0u) << from_row;
        }
        player_ = nullptr;
    }
}

}  // namespace
