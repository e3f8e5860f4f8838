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
    // Logs the item ids in order with each item's show value; the answer is
    // on_menu's (which writes "result/id"), else the first item.
    KEST_SC_SEQ_RESULT RunMenu(IGCDBNode* menu) override {
        std::string entry = "menu:";
        auto* order = dynamic_cast<IGCDBDataLongArray*>(menu->FindData("menu_info/order"));
        for (int i = 0; order && i < order->GetCount(); ++i) {
            const int id = order->GetValue(i);
            IGCDBDataLong* show = menu->FindDataLong(("menu_item/" + std::to_string(id) + "/show").c_str());
            entry += (i ? " " : "") + std::to_string(id) + "/" + std::to_string(show ? show->GetValue() : -1);
        }
        log.push_back(entry);
        if (on_menu) return on_menu(menu);
        if (order && order->GetCount() > 0) menu->GetLong("result/id")->SetValue(order->GetValue(0));
        return KEST_SC_SEQ_CONTINUE;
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
    std::function<KEST_SC_SEQ_RESULT(IGCDBNode*)> on_menu;
};
