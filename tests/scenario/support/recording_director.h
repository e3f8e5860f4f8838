// A director that records what the player asks of it: labels entered, the
// pages it presents (with the text, line and read flag) and the commands it
// runs. A test can answer a command or a page with a hook.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "null_director.h"

class RecordingDirector final : public NullDirector {
public:
    HRESULT SetPlayer(IGScPlayer* p) override {
        player = p;
        log.push_back("set_player");
        return S_OK;
    }
    HRESULT ClearPlayer() override {
        log.push_back("clear_player");
        player = nullptr;
        return S_OK;
    }
    KEST_SC_SEQ_RESULT RunPage() override {
        IGCDBNode* page = Player()->GetPageCDB();
        IGCDBDataString* text = page->FindDataString("text/text");
        IGCDBDataLong* read = page->FindDataLong("page_setting/page_skip/readflag");
        IGCDBDataLong* line = page->FindDataLong("exec_ptr/lineno");
        std::string entry = std::string("page:") + (text ? text->GetValue() : "");
        if (line) entry += "@" + std::to_string(line->GetValue());
        if (read && read->GetValue()) entry += " (read)";
        log.push_back(entry);
        return on_page ? on_page(page) : KEST_SC_SEQ_CONTINUE;
    }
    HRESULT EnterLabel(const char* key) override {
        log.push_back(std::string("label:") + key);
        return S_OK;
    }
    KEST_SC_SEQ_RESULT ExecCommand(IGCDBNode* page) override {
        std::string name = page->GetString("sequence/command")->GetValue();
        std::vector<std::string> params;
        if (auto* a = dynamic_cast<IGCDBDataStringArray*>(page->FindData("sequence/param")))
            for (int i = 0; i < a->GetCount(); ++i) params.push_back(a->GetValue(i));
        std::string entry = "cmd:" + name;
        for (const std::string& p : params) entry += " [" + p + "]";
        log.push_back(entry);
        return on_command ? on_command(name, params) : KEST_SC_SEQ_CONTINUE;
    }

    KestScenario* Player() const { return static_cast<KestScenario*>(player); }

    std::vector<std::string> log;
    std::function<KEST_SC_SEQ_RESULT(const std::string&, const std::vector<std::string>&)> on_command;
    std::function<KEST_SC_SEQ_RESULT(IGCDBNode*)> on_page;
};
