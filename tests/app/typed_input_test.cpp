// The typed-input game: keys to characters in both modes, romaji to
// katakana, "$input" typed through the real message window frame by frame,
// and the word matching of "$on_input_goto".
#include "app/typed_input.h"

#include <gtest/gtest.h>

#include <set>

#include "core/sjis.h"
#include "platform/virtual_key_codes.h"
#include "platform/window_system.h"
#include "support/avg_stage.h"

namespace {

using app_test::AvgStage;

// Tests typed input from the single key up to the jump it causes. The first tests check the romaji
// and kana key tables and the character read from one key; the TypedInput tests queue keys that
// are fed in while InputCommand runs its own frames, and then compare the words it leaves in the
// director. The InputGoto tests set such words directly and look at which label the player has
// reached. This helper turns literals into Shift-JIS, where a half-width kana is one byte and its
// voicing mark another, so K("ｶﾞ") has two bytes and index 0 is the whole of a plain kana.
std::string K(const char* utf8) { return platform::Utf8ToSjis(utf8); }

TEST(RomajiTable, HoldsItsPairsAsHalfWidthKatakana) {
    EXPECT_EQ(RomajiTableSize(), 279u);
    const struct {
        const char* typed;
        const char* kana;  // "" stays pending
        const char* left;
    } cases[] = {
        {"A", "ｱ", ""},     {"KA", "ｶ", ""},    {"KKA", "ｯｶ", ""},  {"NN", "ﾝ", ""},   {"N", "", "N"},
        {"NKA", "", "NKA"}, {"SHI", "ｼ", ""},   {"LTSU", "ｯ", ""},  {"TTSU", "ｯﾂ", ""}, {"GYO", "ｷﾞｮ", ""},
        {"VU", "ｳﾞ", ""},   {"WO", "ｦ", ""},    {"XWA", "ﾜ", ""},   {"Q", "", "Q"},    {"PPYA", "ｯﾋﾟｬ", ""},
    };
    for (const auto& c : cases) {
        // Letter by letter, as typed: a prefix that is an entry converts early.
        std::string pending, out;
        for (const char* p = c.typed; *p; ++p) {
            pending += *p;
            // A match returns its kana and removes the letters from pending; otherwise nothing is
            // returned and the letters wait for more. The whole of pending has to match: NKA stays
            // as it is although it ends in KA, and a lone N waits for a second N.
            out += ConvertRomaji(pending);
        }
        EXPECT_EQ(out, K(c.kana)) << c.typed;
        EXPECT_EQ(pending, c.left) << c.typed;
    }
}

TEST(KanaKeys, EveryKeyGivesOneHalfWidthByte) {
    int count = 0;
    const KanaKey* keys = KanaKeys(&count);
    ASSERT_EQ(count, 36 + 13);
    std::set<int> seen;
    for (int i = 0; i < count; ++i) {
        // insert reports false for a key already seen, so a virtual key listed twice fails here.
        EXPECT_TRUE(seen.insert(keys[i].virtual_key).second) << keys[i].virtual_key;
        // 0xA1 to 0xDF is the one-byte katakana range of Shift-JIS.
        for (unsigned char c : {keys[i].plain, keys[i].shifted}) EXPECT_TRUE(c >= 0xA1 && c <= 0xDF) << i;
    }
    EXPECT_EQ(keys[0].virtual_key, '0');
    EXPECT_EQ(keys[35].virtual_key, 'Z');
    EXPECT_EQ(keys[36].virtual_key, 0xBA);
    EXPECT_EQ(keys[48].virtual_key, 0xE2);
}

class ReadChar : public AvgStage {
protected:
    void TearDown() override {
        // Key states and the Caps Lock toggle belong to the platform layer and not to the fixture,
        // so they would carry over into the next test.
        platform::ClearKeyStates();
        platform::SetKeyToggled(VK_CAPITAL, false);
        AvgStage::TearDown();
    }
    // The character of one key pressed alone.
    unsigned char Read(int key, bool romaji) {
        input->Press(key);
        // Kana bytes lie above 0x7F; the cast keeps them positive, so that 0xB1 compares equal to
        // the expected byte.
        return static_cast<unsigned char>(ReadInputChar(romaji));
    }
};

TEST_F(ReadChar, KeysInTheirOrderAndModes) {
    // Enter counts when it is let go, before any other key.
    input->states.clear();
    input->states[13] = KEST_BS_PRESSED;
    EXPECT_EQ(ReadInputChar(true), 0);
    input->states[13] = KEST_BS_RELEASED;
    input->states['A'] = KEST_BS_PRESSED;
    // A is newly pressed in the same frame, yet the release of Enter wins.
    EXPECT_EQ(ReadInputChar(true), 13);
    for (int key : {32, 8, 27}) {
        EXPECT_EQ(Read(key, true), key);
        EXPECT_EQ(Read(key, false), key);
    }
    // A held key is no new press.
    input->states.clear();
    input->states['A'] = KEST_BS_HELD;
    EXPECT_EQ(ReadInputChar(true), 0);

    EXPECT_EQ(Read('K', true), 'K');
    EXPECT_EQ(Read(0xBD, true), '-');
    // Digits give nothing in romaji mode, though the same keys type kana in the other mode.
    EXPECT_EQ(Read('1', true), 0);
    EXPECT_EQ(Read(0xC0, true), 0);

    const struct {
        int key;
        const char* plain;
        const char* shifted;
    } kana[] = {
        {'3', "ｱ", "ｧ"}, {'0', "ﾜ", "ｦ"}, {'T', "ｶ", "ｶ"},  {'Z', "ﾂ", "ｯ"},  {0xC0, "ﾞ", "ﾞ"}, {0xDB, "ﾟ", "｢"},
        {0xBF, "ﾒ", "･"}, {0xBD, "ﾎ", "ﾎ"}, {0xBC, "ﾈ", "､"}, {0xBE, "ﾙ", "｡"}, {0xE2, "ﾛ", "ﾛ"}, {0xDE, "ﾍ", "ﾍ"},
    };
    for (const auto& c : kana) {
        EXPECT_EQ(Read(c.key, false), static_cast<unsigned char>(K(c.plain)[0])) << c.key;
        // Shift or Caps Lock shifts; both together cancel.
        platform::SetKeyStateDown(VK_SHIFT, true);
        // The four reads in this loop go through Shift alone, both, Caps Lock alone and, in the
        // next round, neither, so each key must change back as well as forth.
        EXPECT_EQ(Read(c.key, false), static_cast<unsigned char>(K(c.shifted)[0])) << c.key;
        platform::SetKeyToggled(VK_CAPITAL, true);
        EXPECT_EQ(Read(c.key, false), static_cast<unsigned char>(K(c.plain)[0])) << c.key;
        platform::SetKeyStateDown(VK_SHIFT, false);
        EXPECT_EQ(Read(c.key, false), static_cast<unsigned char>(K(c.shifted)[0])) << c.key;
        platform::SetKeyToggled(VK_CAPITAL, false);
    }
    // The digits come before the letters, the letters before the marks.
    input->states.clear();
    input->states['T'] = KEST_BS_PRESSED;
    input->states['3'] = KEST_BS_PRESSED;
    input->states[0xBA] = KEST_BS_PRESSED;
    // T was set first, but the 3 key is looked at earlier and gives its kana; the other two
    // presses are not returned.
    EXPECT_EQ(static_cast<unsigned char>(ReadInputChar(false)), static_cast<unsigned char>(K("ｱ")[0]));
}

TEST_F(ReadChar, NothingWithoutAnInputDevice) {
    GetInterfaceManager()->SetInterface(KEY_Input, nullptr);
    EXPECT_EQ(ReadInputChar(true), 0);
    // Puts the stage's device back before the teardown.
    GetInterfaceManager()->SetInterface(KEY_Input, input.get());
}

class TypedInput : public AvgStage {
protected:
    void SetUp() override {
        AvgStage::SetUp();
        OpenDirector();
        // Starts at 7 so that a test can see InputCommand set it to 0.
        player->DefineVariable("%j%", true, 7, true);
        player->DefineVariable("%c%", true, 0, true);
    }
    void TearDown() override {
        platform::ClearKeyStates();
        AvgStage::TearDown();
    }
    static int C(const char* utf8_one_kana_key) {
        // The kana key that types the character, unshifted.
        const unsigned char want = static_cast<unsigned char>(K(utf8_one_kana_key)[0]);
        int count = 0;
        const KanaKey* keys = KanaKeys(&count);
        for (int i = 0; i < count; ++i)
            if (keys[i].plain == want) return keys[i].virtual_key;
        ADD_FAILURE() << utf8_one_kana_key;
        return 0;
    }
    static std::deque<int> Letters(const char* text) {
        std::deque<int> out;
        // ' ' is Space, '-' the minus key, '!' Escape.
        for (const char* p = text; *p; ++p) out.push_back(*p == ' ' ? 32 : *p == '-' ? 0xBD : *p == '!' ? 27 : *p);
        return out;
    }
    static std::deque<int> Then(std::deque<int> a, std::initializer_list<int> b) {
        a.insert(a.end(), b);
        return a;
    }
    using Words = std::vector<std::string>;
};

TEST_F(TypedInput, RomajiWordsWithDoublingAndPendingLetters) {
    SetRomaji(true);
    // NKA never converts, so the Space after it finds no kana to end a word with and Escape then
    // clears the letters. TE-BURU starts afresh in the third word, where the minus key gives the
    // long-vowel mark.
    const Words words = Type(Then(Letters("KKA NN NKA !TE-BURU"), {kEnterUp}), "Look");
    EXPECT_EQ(words, (Words{K("ｯｶ"), K("ﾝ"), K("ﾃｰﾌﾞﾙ")}));
    EXPECT_EQ(player->GetVariable("%j%"), 0);
    // Requests were off while typing and are on again.
    EXPECT_FALSE(requests_seen_enabled);
    EXPECT_TRUE(player->AreRequestsEnabled());
    EXPECT_FALSE(director->GetAvgTextWindow()->IsWaitCursorShown());
    EXPECT_EQ(PageText(), "");
}

TEST_F(TypedInput, PromptAndWordsShowInTheWindow) {
    SetRomaji(true);
    std::string shown;
    keys = Letters("KA SA");
    app->before_frame = [&](int frame) {
        // The frame after the last key went in: the text typed so far.
        if (keys.empty() && shown.empty() && director->GetAvgTextWindow()->IsWaitCursorShown()) {
            shown = PageText();
            // Without this release InputCommand would go on waiting, as the queue held no Enter.
            keys.push_back(kEnterUp);
        }
        FeedKey(frame);
    };
    EXPECT_TRUE(director->InputCommand("Look"));
    EXPECT_EQ(shown, "Look" + std::string(SJIS("コマンド？>")) + K("ｶ ｻ"));
}

TEST_F(TypedInput, ThePromptHasNoSpeakerPlate) {
    // The page before the prompt had a speaker; nobody speaks the prompt.
    AVG_TextWindow* window = director->GetAvgTextWindow();
    AVG_NameWindow* plate = window->GetNameWindow();
    window->SetName(SJIS("ミオ"), SJIS("ミオ"));
    Frames(20);
    // Makes sure that the plate was really open, or the checks after the prompt would prove
    // nothing.
    ASSERT_TRUE(plate->GetBackground()->IsVisible());
    SetRomaji(true);
    int waited = 0;
    // Both start as true, so the test fails if the hook never gets to look at the plate.
    bool open = true, shown = true;
    app->before_frame = [&](int frame) {
        // Well past the plate's fade, while the prompt waits for keys.
        if (window->IsWaitCursorShown() && ++waited == 20) {
            open = plate->IsOpen();
            shown = plate->GetBackground()->IsVisible();
            keys = Then(Letters("A"), {kEnterUp});
        }
        FeedKey(frame);
    };
    EXPECT_TRUE(director->InputCommand("Look"));
    EXPECT_FALSE(open);
    EXPECT_FALSE(shown);
    EXPECT_EQ(director->GetTypedWords(), (Words{K("ｱ")}));
    // The window itself stays for the prompt.
    EXPECT_TRUE(window->GetWindowPicture()->IsVisible());
}

TEST_F(TypedInput, BackspaceAndEscape) {
    SetRomaji(true);
    // K then Backspace leaves nothing pending; Escape drops "S"; Backspace
    // takes a byte, then a whole word back.
    EXPECT_EQ(Type(Then(Letters("KA"), {'K', 8, 'I', ' ', 'S', 27, 'A', ' ', 'A', 8, 8, 8, kEnterUp})),
              (Words{K("ｶｲ")}));
    SetRomaji(false);
    // The first Backspace empties the second word, the second returns to the first word and the
    // third takes ｲ from it, so ｴ joins ｱ. Escape changes nothing here, because kana mode has no
    // pending letters.
    EXPECT_EQ(Type({C("ｱ"), C("ｲ"), 32, C("ｳ"), 8, 8, 8, C("ｴ"), 27, kEnterUp}), (Words{K("ｱｴ")}));
    EXPECT_EQ(PageText(), "");
}

TEST_F(TypedInput, VoicingMarksOnlyAfterTheirKana) {
    SetRomaji(false);
    const int dakuten = 0xC0, handakuten = 0xDB;
    // A mark is refused at the start of a word, after ｱ, and, for the second kind, after ｶ. A
    // refused mark is dropped and the word goes on without it.
    EXPECT_EQ(Type({dakuten, C("ｶ"), dakuten, 32, C("ｱ"), dakuten, handakuten, 32, C("ﾊ"), handakuten, 32, C("ｶ"),
                    handakuten, kEnterUp}),
              (Words{K("ｶﾞ"), K("ｱ"), K("ﾊﾟ"), K("ｶ")}));
}

TEST_F(TypedInput, EnterActsOnReleaseAndNeedsAWord) {
    SetRomaji(true);
    // The first releases come with no word typed and do not end the input, and Space starts no
    // word after an empty one. After A, pressing Enter still does nothing; its release ends the
    // input.
    EXPECT_EQ(Type(Then({kEnterUp, 13, kEnterUp, 32}, {'A', 13, kEnterUp})), (Words{K("ｱ")}));
}

TEST_F(TypedInput, FiveWordsAtMostAndTwentyOneBytes) {
    SetRomaji(true);
    // A sixth word cannot be started: its Space is refused.
    EXPECT_EQ(Type(Then(Letters("A I U E O KA"), {kEnterUp})),
              (Words{K("ｱ"), K("ｲ"), K("ｳ"), K("ｴ"), K("ｵｶ")}));
    // The 21st byte goes in, then no more.
    std::deque<int> many(25, 'A');
    many.push_back(kEnterUp);
    const Words long_word = Type(many);
    ASSERT_EQ(long_word.size(), 1u);
    EXPECT_EQ(long_word[0], std::string(21, K("ｱ")[0]));
    // The addition that crosses the limit is taken whole.
    std::deque<int> crossing(20, 'A');
    for (int k : {int('G'), int('A'), int('A'), kEnterUp}) crossing.push_back(k);
    // The length is checked before the addition: at 20 bytes the two bytes of ｶﾞ still go in and
    // make 22, and the A after them is refused.
    EXPECT_EQ(Type(crossing)[0], std::string(20, K("ｱ")[0]) + K("ｶﾞ"));
}

TEST_F(TypedInput, WaitsForEveryKeyToBeLetGo) {
    SetRomaji(true);
    input->any_active = true;
    int held_frames = 0;
    app->before_frame = [&](int frame) {
        // Once the flag is off the count stops at 5, so the check below also shows that the input
        // lasted at least that many frames.
        if (input->any_active && ++held_frames == 5) input->any_active = false;
        FeedKey(frame);
    };
    // The keys are queued before the wait ends, and the word must still arrive complete.
    keys = Then(Letters("A"), {kEnterUp});
    EXPECT_TRUE(director->InputCommand(""));
    EXPECT_EQ(held_frames, 5);
    EXPECT_EQ(director->GetTypedWords(), (Words{K("ｱ")}));
}

TEST_F(TypedInput, WithoutTheTitlesWindowNothingIsTyped) {
    ref_ptr<director_stage::TextWindowDouble> other(new director_stage::TextWindowDouble);
    director->SetTextWindow(other.get());
    director->SetTypedWords({"old"});
    EXPECT_TRUE(director->InputCommand("?"));
    // The old words are cleared even though nothing could be typed, so a later word match cannot
    // act on an earlier input.
    EXPECT_TRUE(director->GetTypedWords().empty());
    EXPECT_TRUE(player->AreRequestsEnabled());
    EXPECT_EQ(player->GetVariable("%j%"), 0);
    // Detaches the local window from the director before it goes out of scope.
    director->SetTextWindow(nullptr);
}

class InputGoto : public AvgStage {
protected:
    void SetUp() override {
        AvgStage::SetUp();
        director->SetPlayer(player.get());
        // Three labels, each followed by one text row, give a jump two possible targets besides
        // the starting label.
        ASSERT_EQ(player->AppendFile(TableStream({"%line%,%seq%,%text%", "1,@A,", "2,,a", "3,@B,", "4,,b", "5,@C,",
                                                  "6,,c"})
                                         .get(),
                                     "t"),
                  S_OK);
        player->Reset("A");
        player->DefineVariable("%j%", true, 0, true);
        player->DefineVariable("%c%", true, 0, true);
    }
    std::string Where() {
        SequenceFrame* f = player->CurrentFrame();
        return f ? f->label.key : "none";
    }
    // Whether the rule jumps for the typed words, starting from "A".
    bool Jumps(std::vector<std::string> typed, const char* patterns) {
        player->Reset("A");
        // A jump leaves "%j%" at 1, which would block the rule in the next call.
        player->SetVariable("%j%", 0);
        director->SetTypedWords(std::move(typed));
        director->OnInputGoto("B", patterns);
        return Where() == "B";
    }
};

TEST_F(InputGoto, AllPatternsMatchedAndAsManyWords) {
    EXPECT_TRUE(Jumps({"A"}, "A"));
    EXPECT_FALSE(Jumps({"a"}, "A"));
    // Order does not matter, but the number of words must equal the number of patterns, as the
    // three-word and one-word cases below show.
    EXPECT_TRUE(Jumps({"B", "A"}, "A&B"));
    EXPECT_TRUE(Jumps({"A", "B"}, "A&B"));
    EXPECT_FALSE(Jumps({"A", "B", "C"}, "A&B"));
    EXPECT_FALSE(Jumps({"A"}, "A&B"));
    EXPECT_TRUE(Jumps({"X", "Y"}, "*&*"));
    EXPECT_FALSE(Jumps({"X"}, "*&*"));
    EXPECT_TRUE(Jumps({"Z"}, "*"));
    // The star accepts any word but still needs one.
    EXPECT_FALSE(Jumps({}, "*"));
    EXPECT_TRUE(Jumps({"A", "A"}, "A&A"));
    // An empty pattern word matches an empty typed word only.
    EXPECT_FALSE(Jumps({"A"}, "A&"));
    EXPECT_TRUE(Jumps({"A", ""}, "A&"));
}

TEST_F(InputGoto, SynonymsAreAcceptedForTheirPattern) {
    director->RegistWordChain(K("ﾄﾋﾞﾗ"), K("ﾄﾞｱ"));
    director->RegistWordChain(K("ﾄﾋﾞﾗ"), K("ﾄﾞｱｰ"));
    // The typed word comes first and the pattern second, the reverse of RegistWordChain, which
    // takes the pattern's word first.
    EXPECT_TRUE(director->MatchWord(K("ﾄﾞｱ").c_str(), K("ﾄﾋﾞﾗ").c_str()));
    EXPECT_TRUE(director->MatchWord(K("ﾄﾞｱｰ").c_str(), K("ﾄﾋﾞﾗ").c_str()));
    EXPECT_TRUE(director->MatchWord(K("ﾄﾋﾞﾗ").c_str(), K("ﾄﾋﾞﾗ").c_str()));
    // Only in the direction registered.
    EXPECT_FALSE(director->MatchWord(K("ﾄﾋﾞﾗ").c_str(), K("ﾄﾞｱ").c_str()));
    // The star at the start decides: the x after it is not looked for in the word.
    EXPECT_TRUE(director->MatchWord("anything", "*x"));
    // Both rules work together: the words come in the other order, and one of them is only a
    // synonym of its pattern.
    EXPECT_TRUE(Jumps({K("ｱｹﾙ"), K("ﾄﾞｱ")}, (K("ﾄﾋﾞﾗ") + "&" + K("ｱｹﾙ")).c_str()));
}

TEST_F(InputGoto, OneJumpPerInputAndTheCountIsOneAfterEach) {
    // Set once for all rounds, so the typed words must survive a jump.
    director->SetTypedWords({"A"});
    for (int round = 0; round < 3; ++round) {
        player->Reset("A");
        player->SetVariable("%j%", 0);
        director->OnInputGoto("C", "nope");
        // A rule that does not match leaves the player where it is, and "%j%" still lets the next
        // rule act.
        EXPECT_EQ(Where(), "A");
        director->OnInputGoto("B", "A");
        EXPECT_EQ(Where(), "B");
        // Still 1 in the second and third rounds; a count kept across jumps would reach 2 and 3.
        EXPECT_EQ(player->GetVariable("%c%"), 1);
        EXPECT_EQ(player->GetVariable("%j%"), 1);
        EXPECT_EQ(director->GetGotoCount("B"), 0);  // emptied after the jump
        // "%j%" blocks the rows that follow.
        director->OnInputGoto("C", "A");
        // The same words match this rule too, so only the flag keeps the player at B.
        EXPECT_EQ(Where(), "B");
    }
    director->InitGotoCount();
    EXPECT_EQ(director->GetGotoCount("B"), 0);
}

}  // namespace
