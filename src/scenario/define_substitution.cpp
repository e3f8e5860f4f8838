/*
 * Replaces "<!name>" references in cell text with values from the define trees, and works out for
 * the script check where the arguments of a macro call can be read. One scan serves both uses:
 * substitution hands it a tree lookup, the check hands it a callback that only looks at the names.
 * The check side tests the rows of a called block for such names, collects the labels that macros
 * enter, and follows the rows from there to the frames in which arguments may be set.
 */
#include "scenario/define_substitution.h"

#include <unordered_set>
#include <vector>

#include "core/diag.h"
#include "core/sjis.h"
#include "scenario/builtin_commands.h"
#include "scenario/scenario.h"
#include "sprite/string_helpers.h"
#include "sprite/text_scanner.h"
#include "store/cdb_node.h"

namespace {

// Null stands for a missing tree as well as a missing string, so the caller can try one tree after
// the other without testing either.
const char* LookUpDefine(IGCDBNode* tree, const std::string& path) {
    if (!tree) return nullptr;
    IGCDBDataString* value = tree->FindDataString(path.c_str());
    return value ? value->GetValue() : nullptr;
}

}  // namespace

const char* UnresolvedDefineText() { return SJIS("[置き換えエラー]"); }

namespace {

// The text without its outer blanks, each reference replaced by what value
// gives for its name (null: the text for one not found).
template <typename Value>
std::string Expand(const char* text, Value value) {
    const std::string trimmed = TrimString(text ? text : "");
    std::string result;
    result.reserve(trimmed.size());
    KestTextScanner s(trimmed.c_str());
    while (!s.AtEnd()) {
        // Taken before the match moves past "<!", so that an unclosed reference can be copied from
        // its first character.
        const char* reference = s.GetPos();
        if (!s.Match("<!", true)) {
            result += s.GetChar();
            s.Next();
            continue;
        }
        s.SkipSpace();
        std::string name;
        if (FAILED(s.ReadUntil(">", &name, true))) {
            result += reference;  // unclosed: the rest as written
            break;
        }
        // The read stopped at the ">", which must be stepped over or it would be copied into the
        // result.
        s.Next();
        name = TrimString(name);
        // "<!>" and "<! >" leave an empty name, which counts as not found without asking for a
        // value.
        const char* found = name.empty() ? nullptr : value(name);
        result += found ? found : UnresolvedDefineText();
    }
    return result;
}

}  // namespace

std::string ExpandDefines(const char* text, IGCDBNode* local, IGCDBNode* table) {
    return Expand(text, [&](const std::string& name) {
        const std::string path = "define/" + name;
        const char* value = LookUpDefine(local, path);
        return value ? value : LookUpDefine(table, path);
    });
}

// Runs the same scan as the substitution and throws the text away, so both agree on what a
// reference is: "<! arg1 >" counts, an unclosed "<!arg1" does not.
bool NamesMacroArgument(const char* text) {
    bool named = false;
    Expand(text, [&](const std::string& name) -> const char* {
        // "$macro" fills "arg1" to "arg9".
        if (name.size() == 4 && name.compare(0, 3, "arg") == 0 && name[3] >= '1' && name[3] <= '9') named = true;
        // The value does not matter here; null is a valid answer for every name.
        return nullptr;
    });
    return named;
}

// False when the label leads nowhere or its file is not found. Otherwise the rows below the label
// are read up to the end of its block, stopping at the first cell that names an argument.
bool KestScenario::ReadsMacroArguments(const char* label) {
    const ScenarioLabel* entered = CallTarget(label ? label : "");
    const std::shared_ptr<ScenarioFile> file = entered ? FileByNumber(entered->file_number) : nullptr;
    if (!file) return false;
    // The page rows of its block, as a call plays them.
    for (int32_t row = entered->row + 1; row < file->RowCount(); ++row) {
        const std::string seq = file->Text(KEST_SC_COL_SEQ, row);
        // An empty line cell ends the block, and so does a sequence cell starting with '&' or '@'.
        // One starting with '*' does not: such a row is passed over and the rows below it still
        // count.
        if (file->Text(KEST_SC_COL_LINE, row).empty() || (!seq.empty() && (seq[0] == '&' || seq[0] == '@'))) break;
        if (!seq.empty()) continue;
        for (int column = KEST_SC_COL_EFFECT; column < KEST_SC_COL_COUNT; ++column)
            if (NamesMacroArgument(file->Text(column, row).c_str())) return true;
    }
    return false;
}

// Without a check this asks the local tree, where a real run finds its arguments. With one it asks
// whether the owner of the current frame's label is among the check's argument frames; no frame or
// no set means no.
bool KestScenario::MacroArgumentsThere(const CommandCheck* check) {
    if (!check) {
        for (int i = 1; i <= 9; ++i)
            if (local_ && local_->FindDataString(KestFormat("define/arg%d", i).c_str())) return true;
        return false;
    }
    const SequenceFrame* frame = CurrentFrame();
    return frame && check->argument_frames && check->argument_frames->count(frame->label.owner) > 0;
}

// The labels entered by macros, from page tags and from "$" commands, and with calls set also
// those entered by gosub commands. The list may hold nulls for targets not found, and the same
// label more than once; FollowRows skips both.
std::vector<const ScenarioLabel*> KestScenario::LabelsCalled(bool calls) {
    std::vector<const ScenarioLabel*> entered;
    auto enter = [&](const ScenarioLabel* label) { entered.push_back(label); };
    for (const auto& entry : files_) {
        const ScenarioFile& file = *entry.second;
        for (int32_t row = 1; row < file.RowCount(); ++row) {
            const std::string seq = file.Text(KEST_SC_COL_SEQ, row);
            if (seq.empty()) {
                std::vector<TagInfo> tags;
                ParseTagList(file.Text(KEST_SC_COL_EFFECT, row).c_str(), tags);
                for (const TagInfo& tag : tags) {
                    const auto label = tag.attributes.find("label");
                    if (tag.name == "macro" && label != tag.attributes.end())
                        enter(JumpTarget(nullptr, label->second.c_str(), false, nullptr));
                }
            } else if (seq[0] == '$') {
                CommandLine command;
                ParseCommandLine(seq.c_str(), command);
                const int index = scenario_builtin::Find(command.name);
                // The parameter count is tested before the first parameter is read.
                if ((index == scenario_builtin::kMacro || (calls && index == scenario_builtin::kGosub)) &&
                    scenario_builtin::Takes(index, command.params.size()))
                    enter(CallTarget(command.params[0].c_str()));
            }
        }
    }
    return entered;
}

// Starts from the labels that macros enter, not those of gosubs, and returns the owners of all
// labels the followed runs step onto. Labels with the same owner become one entry, which is what
// MacroArgumentsThere looks up. When given, played and falls are filled during the same walk.
std::unordered_set<std::string> KestScenario::MacroArgumentFrames(IGScDirector* director,
                                                                   std::unordered_set<int64_t>* played,
                                                                   std::unordered_set<int64_t>* falls) {
    // The rows are checked on their own: what the tokenizer says of them
    // here would land on no row.
    const MessagesDropped dropped(*this);
    // The frames the labels macros enter move on to, as a run takes them;
    // a page's macro is a nested run, where "$request_proc" runs no
    // request.
    const std::vector<ScenarioLabel> followed = FollowRows(
        LabelsCalled(false), RunKnows(),
        [&](const ScenarioLabel& at, const ScenarioFile& file, int32_t row, const RunKnows& knows) {
            RowWays ways = WaysFrom(at, file, row, director, knows);
            if (played) NotePlayed(*played, file, row, ways);
            return ways;
        },
        falls);
    std::unordered_set<std::string> owners;
    for (const ScenarioLabel& label : followed) owners.insert(label.owner);
    return owners;
}

std::string KestScenario::SubstituteDefines(const char* text) {
    return ExpandDefines(text, GetLocalCDB(), GetTableCDB());
}
