// AvgDirector: the title's director. The engine's director with the title's
// message window, fonts and gaiji, chapter titles in the save information,
// the "return" request and the title's own "$" commands (the typed-input
// game among them).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/text_window.h"
#include "core/ref_ptr.h"
#include "staging/director.h"

class AvgDirector : public KestScDirector {
public:
    // Settings value that says the reader is skipping to the next menu.
    static constexpr char kSkipToMenuState[] = "avg/skip_to_menu/state";
    // The skip action button the scenario player binds.
    static constexpr int kSkipAction = 0x10000012;
    // Most words one "$input" takes, and the byte count past which a word
    // stops growing.
    static constexpr size_t kMaxWords = 5;
    static constexpr size_t kMaxWordBytes = 20;

    // mode: 0 for play, 1 for the script check and the debug run.
    explicit AvgDirector(int mode = 0);
    ~AvgDirector() override;

    // Binds, registers "return" (which ends the run), then the fonts.
    HRESULT SetPlayer(IGScPlayer* player) override;
    // "page": the player's page; "chaptor": the local "/system/chaptor".
    HRESULT WriteSaveInfo(IGCDBNode* info) override;
    // The title of every "chapter" entry named like the label (ASCII case
    // aside) becomes the local "system/chaptor/title"; the last one wins.
    HRESULT EnterLabel(const char* label) override;
    // The title's commands by exact name; always goes on (1).
    KEST_SC_SEQ_RESULT ExecCommand(IGCDBNode* sequence) override;
    // The title's commands, by the same exact names ExecCommand runs;
    // "$on_input_goto" names the label it goes to first.
    bool KnowsCommand(const char* name, int* label_param) override;
    // "%j%" for "$input" and "$on_input_goto", and "%c%" for the latter.
    std::vector<std::string> CommandVariables(const char* name) override;
    // "return", and the engine's own.
    bool RequestEndsRun(const char* name) override;
    HRESULT OnConfigChanged() override { return S_OK; }
    HRESULT SetupFonts() override;
    // The engine's planes, then the message window at 100, hidden.
    HRESULT CreateBasePlanes() override;
    HRESULT RemoveBasePlanes() override;
    KEST_SC_SEQ_RESULT OnAutoplayBegin(const char*, const char*, IGScPlayer*) override {
        return KEST_SC_SEQ_CONTINUE;
    }
    KEST_SC_SEQ_RESULT OnAutoplayEnd(const char*, const char*, IGScPlayer*) override {
        return KEST_SC_SEQ_CONTINUE;
    }
    // The title's own box, as a failed load shows it.
    void OnQuickSaveFailed() override;
    // A request handler nothing registers.
    virtual KEST_SC_SEQ_RESULT OnExtraRequest(const char*, const char*, IGScPlayer*) { return KEST_SC_SEQ_CONTINUE; }

    // A command this director does not know: written to the system log
    // with the row's position unless the reader is skipping. Never stops
    // the story.
    bool UnknownCommand(const std::string& command);

    // The typed-input game.
    // "$input": the reader types up to five words after the prompt.
    bool InputCommand(const std::string& prompt);
    // "$on_input_goto": jumps to label when the typed words match the
    // patterns joined by '&'.
    bool OnInputGoto(const std::string& label, const std::string& patterns);
    // "$regist_wordchain": accepted is taken for pattern.
    bool RegistWordChain(const std::string& pattern, const std::string& accepted);
    // "$init_goto_count".
    bool InitGotoCount();
    bool MatchWord(const char* typed, const char* pattern) const;

    AVG_TextWindow* GetAvgTextWindow() const { return avg_text_window_.get(); }
    int GetMode() const { return mode_; }
    const std::vector<std::string>& GetTypedWords() const { return typed_words_; }
    void SetTypedWords(std::vector<std::string> words) { typed_words_ = std::move(words); }
    int32_t GetGotoCount(const std::string& label) const;

private:
    // The message window shown again with the prompt and the words so far.
    void RedrawInput(AVG_TextWindow* window, const std::string& prompt, const std::string& current);

    ref_ptr<AVG_TextWindow> avg_text_window_;
    std::vector<std::string> typed_words_;
    std::multimap<std::string, std::string> synonyms_;
    std::map<std::string, int32_t> goto_counts_;
    uint8_t mode_;
};
