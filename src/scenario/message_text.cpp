#include "scenario/message_text.h"

#include <cstdint>

#include "core/sjis.h"
#include "scenario/sc_player.h"
#include "sprite/text_scanner.h"
#include "sprite/text_sink.h"
#include "store/cdb_node.h"

namespace {

// The double dash is written as bytes: code page 932 and other Shift-JIS
// tables give its character different Unicode forms.
constexpr char kDoubleDash[] = "\x81\x5C\x81\x5C";

void AppendCode(std::string& out, uint16_t code) {
    out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
}

// Kanji, the gaiji codes and everything above them; not kana or symbols.
bool IsKanjiClass(int code) { return code >= 0x889F; }

struct NameReplacement {
    bool on = false;
    std::string defaultFirst;
    std::string defaultLast;
    std::string currentFirst;
    std::string currentLast;
};

NameReplacement ReadNameReplacement(IGScPlayer* player) {
    NameReplacement names;
    IGCDBNode* local = player ? player->GetLocalCDB() : nullptr;
    if (!local || local->GetLong("namemod/enable")->GetValue() == 0) return names;
    names.defaultFirst = local->GetString("namemod/default/first")->GetValue();
    names.defaultLast = local->GetString("namemod/default/last")->GetValue();
    names.currentFirst = local->GetString("namemod/current/first")->GetValue();
    names.currentLast = local->GetString("namemod/current/last")->GetValue();
    names.on = names.defaultFirst != names.currentFirst || names.defaultLast != names.currentLast;
    return names;
}

// Each default name standing in the word, left to right, once: a chosen
// name that holds the default one is never replaced again. An empty
// default name replaces nothing.
std::string ReplaceNames(const std::string& word, const NameReplacement& names) {
    std::string out;
    KestTextScanner s(word.c_str());
    while (!s.AtEnd()) {
        if (!names.defaultFirst.empty() && s.Match(names.defaultFirst.c_str(), true)) {
            out += names.currentFirst;
        } else if (!names.defaultLast.empty() && s.Match(names.defaultLast.c_str(), true)) {
            out += names.currentLast;
        } else {
            out += s.GetChar();
            s.Next();
        }
    }
    return out;
}

// The plain text not yet given to the sprite, and the current word: a run
// of kanji-class characters, or one other character. Names are replaced in
// a word as it leaves, so that the replacement is made once.
class MessageFeed {
public:
    MessageFeed(KestTextSink* sprite, NameReplacement names) : sprite_(sprite), names_(std::move(names)) {}

    void FlushPending() { Flush(pending_); }
    void FlushWord() {
        std::string word = TakeWord();
        Flush(word);
    }
    void WordToPending() { pending_ += TakeWord(); }
    // The word as it leaves, replaced; the word is empty after.
    std::string TakeWord() {
        std::string word = (names_.on && wordHasNames_) ? ReplaceNames(word_, names_) : word_;
        word_.clear();
        return word;
    }
    void StartWord(std::string text, bool namesApply) {
        WordToPending();
        word_ = std::move(text);
        wordHasNames_ = namesApply;
    }
    void ExtendWord(const std::string& text) { word_ += text; }
    void Add(const std::string& text, const char* ruby) { sprite_->AddText(text.c_str(), ruby); }

    // A "＜...＞" tag's text: explicit ruby, a name slot, or a ruby over the
    // current word.
    void Tag(const std::string& tag) {
        KestTextScanner s(tag.c_str());
        std::string before;
        if (SUCCEEDED(s.ReadUntil(SJIS("＝"), &before, true))) {
            FlushWord();
            s.Next();
            Add(before, s.GetPos());
            return;
        }
        if (SUCCEEDED(s.ReadUntil(SJIS("＠"), &before, true))) {
            FlushWord();
            s.Next();
            if (!names_.on) {
                Add(before, nullptr);
                return;
            }
            for (; !s.AtEnd(); s.Next()) {
                std::string part = s.GetChar();
                if (part == SJIS("姓"))
                    part = names_.currentLast;
                else if (part == SJIS("名"))
                    part = names_.currentFirst;
                Add(part, nullptr);
            }
            return;
        }
        Add(TakeWord(), tag.c_str());
    }

    bool inRun = false;

private:
    void Flush(std::string& text) {
        if (text.empty()) return;
        Add(text, nullptr);
        text.clear();
    }

    KestTextSink* sprite_;
    NameReplacement names_;
    std::string pending_;
    std::string word_;
    bool wordHasNames_ = false;
};

}  // namespace

void FilterEmotionMarks(std::string& text) {
    struct Mark {
        const char* rest;  // after the opening parenthesis
        uint16_t code;
    };
    static const Mark kMarks[] = {
        {SJIS("驚）"), 0x9880}, {SJIS("怒）"), 0x9881}, {SJIS("汗）"), 0x9882}, {SJIS("泣）"), 0x9883},
        {SJIS("照）"), 0x9884}, {SJIS("笑）"), 0x9885}, {SJIS("俯）"), 0x9886},
    };
    std::string out;
    out.reserve(text.size());
    KestTextScanner s(text.c_str());
    while (!s.AtEnd()) {
        if (s.Match(SJIS("（"), true)) {
            const Mark* found = nullptr;
            for (const Mark& m : kMarks) {
                if (s.Match(m.rest, true)) {
                    found = &m;
                    break;
                }
            }
            if (found)
                AppendCode(out, found->code);
            else
                out += SJIS("（");
        } else if (s.Match(kDoubleDash, true)) {
            AppendCode(out, 0x9887);
        } else {
            out += s.GetChar();
            s.Next();
        }
    }
    text.swap(out);
}

HRESULT AddMessageText(KestTextSink* sprite, const char* text, IGScPlayer* player) {
    if (!sprite) return E_FAIL;
    std::string message = text ? text : "";
    FilterEmotionMarks(message);
    MessageFeed feed(sprite, ReadNameReplacement(player));
    KestTextScanner s(message.c_str());
    while (!s.AtEnd()) {
        const int code = s.Peek();
        if (code == '\\') {
            s.Next();
            if (s.AtEnd()) return E_FAIL;
            feed.StartWord(s.Peek() == 'n' ? std::string("\n") : s.GetChar(), false);
            s.Next();
            feed.inRun = false;
        } else if (s.Match(SJIS("＜"), true)) {
            feed.FlushPending();
            std::string tag;
            if (FAILED(s.ReadUntil(SJIS("＞"), &tag, true))) return E_FAIL;
            s.Next();
            feed.Tag(tag);
            feed.inRun = false;
        } else if (s.Match(SJIS("≪"), true)) {
            feed.FlushPending();
            feed.FlushWord();
            std::string marked;
            if (FAILED(s.ReadUntil(SJIS("≫"), &marked, true))) return E_FAIL;
            s.Next();
            for (KestTextScanner m(marked.c_str()); !m.AtEnd(); m.Next()) feed.Add(m.GetChar(), SJIS("●"));
            feed.inRun = false;
        } else {
            const bool kanji = IsKanjiClass(code);
            if (kanji && feed.inRun)
                feed.ExtendWord(s.GetChar());
            else
                feed.StartWord(s.GetChar(), true);
            feed.inRun = kanji;
            s.Next();
        }
    }
    feed.FlushPending();
    feed.FlushWord();
    return S_OK;
}
