// The adventure director's typed-input game: "$input" takes up to five
// words in half-width katakana, "$on_input_goto" jumps by them.
#include <string>
#include <vector>

#include "app/avg_director.h"
#include "app/typed_input.h"
#include "core/class_ids.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/sjis.h"
#include "staging/frame_helpers.h"
#include "store/cdb_node.h"

namespace {

// A null player, a missing system store or a missing entry all read as false, and so does a value
// other than 1.
bool RomajiMode(IGScPlayer* player) {
    IGCDBNode* system = player ? player->GetSystemCDB() : nullptr;
    IGCDBDataLong* roman = system ? system->FindDataLong("input_method/roman") : nullptr;
    return roman && roman->GetValue() == 1;
}

// The last character of a word of half-width katakana is its last byte.
bool EndsWithOneOf(const std::string& word, const char* chars) {
    // back() must not be called on an empty word; a voicing mark typed first is therefore dropped.
    if (word.empty()) return false;
    for (const char* c = chars; *c; ++c)
        if (*c == word.back()) return true;
    return false;
}

}  // namespace

// An erase cannot be shown by adding text, so the page is cleared and built again: the prompt,
// each finished word with a space after it, then the word being typed.
void AvgDirector::RedrawInput(AVG_TextWindow* window, const std::string& prompt, const std::string& current) {
    window->ShowWaitCursor(false);
    window->ClearText();
    window->SetTextImmediate((prompt + SJIS("\nコマンド？>")).c_str());
    for (const std::string& word : typed_words_) window->SetTextImmediate((word + " ").c_str());
    if (!current.empty()) window->SetTextImmediate(current.c_str());
    window->ShowWaitCursor(true);
}

// Holds the caller frame by frame until Enter and leaves the result in typed_words_, which
// OnInputGoto reads afterwards. With a message window of another type nothing is read, and the
// word list stays empty.
bool AvgDirector::InputCommand(const std::string& prompt) {
    IGScPlayer* player = GetPlayer();
    if (player) {
        player->EnableRequests(false);
        // Zero lets the following "$on_input_goto" rows jump; the first match sets it to 1, and
        // the rest then do nothing.
        player->SetVariable("%j%", 0);
    }
    // Every key is let go first, so the key that ended the page types nothing.
    while (IGInput* input = KestIfSingleton<IGInput>::GetSingleton(KEY_Input)) {
        // The singleton is fetched anew each frame, and the wait also ends if there is none.
        if (!input->IsAnyKeyActive()) break;
        YieldCurrentApp();
    }
    // Read once, so a change of the setting while the reader types counts from the next "$input".
    const bool romaji = RomajiMode(player);
    typed_words_.clear();
    if (auto* window = dynamic_cast<AVG_TextWindow*>(GetTextWindow())) {
        window->ClearText();
        // Nobody speaks the prompt: the last speaker's plate closes.
        window->SetName("", "");
        window->SetText((prompt + SJIS("\nコマンド？>")).c_str());
        while (!window->GetPageSprite()->IsRevealDone()) YieldCurrentApp();
        window->ShowWaitCursor(true);
        // current joins typed_words_ only at a space or Enter. pending holds the letters given to
        // ConvertRomaji and is itself never drawn.
        std::string current, pending;
        for (;;) {
            const char c = ReadInputChar(romaji);
            const unsigned char u = static_cast<unsigned char>(c);
            std::string addition;
            // Backspace: the last byte of the word, else the last word back.
            auto erase = [&] {
                // "ｶﾞ" is two bytes, so one backspace leaves "ｶ". With current empty and "ｱｲ" as
                // the last finished word, "ｱｲ" becomes current again whole, and the next backspace
                // shortens it.
                if (!current.empty()) {
                    current.pop_back();
                    RedrawInput(window, prompt, current);
                } else if (!typed_words_.empty()) {
                    current = typed_words_.back();
                    typed_words_.pop_back();
                    RedrawInput(window, prompt, current);
                }
            };
            // Zero adds nothing; the loop just waits for the next frame.
            if (c == 0) {
            } else if (c == 13) {
                // Enter is ignored until there is at least one character or finished word.
                if (!current.empty() || !typed_words_.empty()) break;
            } else if (c == ' ') {
                // The fourth word can still be closed by a space, but not the fifth, which only
                // Enter ends. A space after a space is ignored, so no empty word is stored.
                if (!current.empty() && typed_words_.size() < kMaxWords - 1) {
                    window->SetText(" ");
                    typed_words_.push_back(current);
                    current.clear();
                }
            } else if (romaji) {
                // In this mode only the capitals, "-", Escape and backspace have an effect besides
                // space and Enter; a digit, for one, is dropped.
                if (c >= 'A' && c <= 'Z') {
                    pending += c;
                    addition = ConvertRomaji(pending);
                } else if (c == '-') {
                    addition = SJIS("ｰ");
                } else if (c == 27) {
                    pending.clear();
                } else if (c == 8) {
                    // A letter still waiting goes first; it is not on the page, so no redraw is
                    // needed.
                    if (!pending.empty())
                        pending.pop_back();
                    else
                        erase();
                }
            } else if (c == 8) {
                erase();
            } else if (u == kDakuten) {
                // The mark is a byte of its own: after "ｶ" it is added, after "ｱ" it is dropped.
                if (EndsWithOneOf(current, SJIS("ｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾊﾋﾌﾍﾎ"))) addition = SJIS("ﾞ");
            } else if (u == kHandakuten) {
                if (EndsWithOneOf(current, SJIS("ﾊﾋﾌﾍﾎ"))) addition = SJIS("ﾟ");
            } else if (c != 27) {
                addition = std::string(1, c);
            }
            // The addition that crosses the limit is still taken whole.
            if (!addition.empty() && current.size() <= kMaxWordBytes && typed_words_.size() < kMaxWords) {
                // A word of 20 bytes still takes one more addition; at 21 further input is dropped
                // until a backspace.
                window->SetText(addition.c_str());
                current += addition;
            }
            YieldCurrentApp();
        }
        // Enter leaves the last word in current, not yet in the list.
        if (!current.empty()) typed_words_.push_back(current);
        window->ClearText();
        window->ShowWaitCursor(false);
    }
    if (player) player->EnableRequests(true);
    return true;
}

bool AvgDirector::RegistWordChain(const std::string& pattern, const std::string& accepted) {
    // One pattern may have several accepted words. The link runs one way: typing accepted
    // satisfies pattern, not the reverse.
    synonyms_.emplace(pattern, accepted);
    return true;
}

bool AvgDirector::InitGotoCount() {
    goto_counts_.clear();
    return true;
}

int32_t AvgDirector::GetGotoCount(const std::string& label) const {
    // find() rather than [] keeps a question about an unknown label from adding an entry.
    auto it = goto_counts_.find(label);
    return it == goto_counts_.end() ? 0 : it->second;
}

// Tries equality, then the registered words, then the wildcard: a pattern that begins with '*'
// takes whatever was typed, and the text after the '*' is not compared. Null counts as an empty
// string.
bool AvgDirector::MatchWord(const char* typed, const char* pattern) const {
    const std::string t = typed ? typed : "", p = pattern ? pattern : "";
    if (t == p) return true;
    auto range = synonyms_.equal_range(p);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == t) return true;
    return !p.empty() && p[0] == '*';
}

// The order of the words does not matter: "A&B" matches the typed words B, A. Three typed words do
// not match it, since the counts must be equal.
bool AvgDirector::OnInputGoto(const std::string& label, const std::string& patterns) {
    IGScPlayer* player = GetPlayer();
    if (!player || player->GetVariable("%j%") != 0) return true;
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t amp; (amp = patterns.find('&', start)) != std::string::npos; start = amp + 1)
        words.push_back(patterns.substr(start, amp - start));
    // The piece after the last '&' is added here, so patterns without an '&' give one word.
    words.push_back(patterns.substr(start));
    if (words.size() != typed_words_.size()) return true;
    for (const std::string& pattern : words) {
        bool matched = false;
        for (const std::string& typed : typed_words_)
            if (MatchWord(typed.c_str(), pattern.c_str())) {
                matched = true;
                break;
            }
        if (!matched) return true;
    }
    const int32_t count = ++goto_counts_[label];
    player->SetVariable("%c%", count);
    // Before the jump, so that a report of it names this row.
    player->SetVariable("%j%", 1);
    player->Go(label.c_str());
    goto_counts_.clear();
    return true;
}
