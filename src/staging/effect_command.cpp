// The effect commands of a page: each command's parameters checked and
// given their defaults, then the command carried out.
#include <array>
#include <string>
#include <vector>

#include "core/app_base.h"
#include "core/class_ids.h"
#include "core/counter.h"
#include "core/diag.h"
#include "core/instance_mng.h"
#include "core/sjis.h"
#include "scenario/scenario.h"
#include "sound/se_mng.h"
#include "sound/volume.h"
#include "staging/director.h"
#include "staging/effect_params.h"
#include "staging/effect_se.h"
#include "staging/frame_helpers.h"
#include "store/cdb_node.h"

namespace {

// One parameter of a command: required ones have no default; a parameter
// that is neither given nor defaulted is not checked.
struct ParamRule {
    const char* name;
    const char* fallback;  // null: no default
    bool required;
    bool numeric;
    bool list;
};

constexpr ParamRule Required(const char* name, bool numeric = false) { return {name, nullptr, true, numeric, false}; }
constexpr ParamRule Default(const char* name, const char* text) { return {name, text, false, false, false}; }
constexpr ParamRule Number(const char* name, const char* text) { return {name, text, false, true, false}; }
constexpr ParamRule List(const char* name) { return {name, "", false, false, true}; }
// Checked as a number only when the scenario gives it.
constexpr ParamRule Optional(const char* name, bool numeric) { return {name, nullptr, false, numeric, false}; }

enum class IdUse {
    kNone,      // no id, or one that names no node
    kRequired,  // the id names a continual node
    kOptional,  // empty means no continual node
};

struct CommandRow {
    const char* name;
    std::vector<ParamRule> params;
    IdUse id;
    // The completed parameters go into the node handed on.
    bool handsNodeOn;
};

const std::vector<CommandRow>& CommandTable() {
    static const std::vector<CommandRow> table = {
        {"stop", {Required("id")}, IdUse::kRequired, false},
        {"continue", {Required("id")}, IdUse::kRequired, false},
        {"se_stop", {Required("id"), Number("fadeout", "1500")}, IdUse::kOptional, false},
        {"se",
         {Required("file"), Number("vol", "0"), Default("id", ""), Number("fadein", "0"), Number("fadeout", "700")},
         IdUse::kOptional,
         true},
        {"se_loop",
         {Required("file"), Number("vol", "0"), Number("fadein", "0"), Number("fadeout", "700"),
          Default("id", "env_se")},
         IdUse::kRequired,
         true},
        {"se_auto_mute",
         {Required("target_id"), Required("true_name"), Default("id", "se_auto_mute")},
         IdUse::kRequired,
         true},
        {"shake",
         {Default("id", ""), Default("target", "sc"), List("time"), List("x"), List("y"), Number("edge", "0")},
         IdUse::kOptional,
         true},
        {"yugami",
         {Required("id"), Number("lx", "100"), Number("ly", "100"), Number("rad_rate", "100"),
          Number("spd_rate", "100"), Number("fadein_time", "0"), Number("fadeout_time", "0")},
         IdUse::kRequired,
         true},
        {"st_move",
         {Default("id", ""), Required("char"), Required("pos"), Optional("time", true)},
         IdUse::kNone,
         false},
        {"wait_st_move", {Default("skip", "true"), Optional("level", false)}, IdUse::kNone, false},
        {"s_fade",
         {Number("time", "700"), Default("type", "cross"), Default("param", ""), Default("nw", "false"),
          Default("wa", "false")},
         IdUse::kNone,
         false},
        {"st_fade", {Default("type", "scene")}, IdUse::kNone, false},
        {"text_effect", {Default("type", "fade"), Number("time", "150")}, IdUse::kNone, false},
        {"text_speed", {Required("time", true)}, IdUse::kNone, false},
        {"wait", {Required("time", true), Default("skip", "true"), Default("level", "pause")}, IdUse::kNone, false},
        {"m_fade", {Number("fadein", "0"), Number("fadeout", "700"), Number("voltime", "0")}, IdUse::kNone, false},
        {"voice_volume", {Number("vol", "0")}, IdUse::kNone, false},
        {"hide", {}, IdUse::kNone, false},
        {"macro", {Required("label"), Default("param", "")}, IdUse::kNone, false},
    };
    return table;
}

const CommandRow* FindRow(const std::string& name) {
    for (const CommandRow& row : CommandTable())
        if (name == row.name) return &row;
    return nullptr;
}

std::string Get(const EffectParamMap& map, const char* key) {
    auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

void SetPageLong(IGCDBNode* page, const char* path, int32_t value) {
    if (IGCDBDataLong* v = page ? page->GetLong(path) : nullptr) v->SetValue(value);
}

void SetPageString(IGCDBNode* page, const char* path, const std::string& value) {
    if (IGCDBDataString* v = page ? page->GetString(path) : nullptr) v->SetValue(value.c_str());
}

// The completed parameters under the node's "param", so that an effect
// made from the node sees the defaults the scenario left out.
void WriteParams(IGCDBNode* command, const EffectParamMap& map) {
    IGCDBNode* param = command ? command->CreateNode("param") : nullptr;
    if (!param) return;
    for (const auto& [key, value] : map)
        if (IsNodeName(key)) SetPageString(param, key.c_str(), value);
}

// Skip-level threshold of the waiting commands.
int WaitThreshold(const EffectParamMap& map) {
    if (Get(map, "skip") != "true") return 5;
    return Get(map, "level") == "text" ? 1 : 2;
}

// The macro's nine arguments, split as "%[^,]," eight times and then one
// word: each ends the split when it comes out empty.
std::array<std::string, 9> SplitMacroArguments(const std::string& text) {
    std::array<std::string, 9> args;
    size_t pos = 0;
    for (size_t i = 0; i < 8; ++i) {
        const size_t comma = std::min(text.find(',', pos), text.size());
        if (comma == pos) return args;
        args[i] = text.substr(pos, comma - pos);
        if (comma == text.size()) return args;
        pos = comma + 1;
    }
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (pos < text.size() && blank(text[pos])) ++pos;
    size_t end = pos;
    while (end < text.size() && !blank(text[end])) ++end;
    args[8] = text.substr(pos, end - pos);
    return args;
}

void PlaySound(KestScDirector* director, const EffectParamMap& map, IGCDBNode* command) {
    const std::string id = Get(map, "id");
    IGScPlayer* player = director->GetPlayer();
    if (!id.empty()) {
        if (player) player->AddContinualEffect(id.c_str(), command);
        return;
    }
    // A one-shot sound is not remembered: nothing fades or stops it.
    if (director->GetEffectiveSkipLevel() >= 3) return;
    ref_ptr<IGSeMng> se = FindPublished<IGSeMng>(KEY_SeMng);
    if (!se) return;
    int handle = -1;
    const std::string file = "se/" + Get(map, "file");
    if (se->PlayFile(file.c_str(), false, &handle) >= 0) se->SetVolume(handle, ClampVolume(ParamInt(Get(map, "vol"))));
}

// The sound fades out over the command's time once the continual pass
// has seen its node go.
void StopSound(KestScDirector* director, const EffectParamMap& map) {
    const std::string id = Get(map, "id");
    if (id.empty()) return;
    KestScEffect* effect = director->FindContinualEffect(id);
    const std::string kind = effect ? effect->GetCommandName() : std::string();
    if (kind == "se" || kind == "se_loop")
        if (auto* sound = dynamic_cast<Effect_Se*>(effect)) sound->SetFadeOutTime(ParamInt(Get(map, "fadeout")));
    if (IGScPlayer* player = director->GetPlayer()) player->RemoveContinualEffect(id.c_str());
}

// Without an id the shake runs now, and the call returns when the effect
// has detached itself.
void Shake(KestScDirector* director, const EffectParamMap& map, IGCDBNode* command, IGCDBNode* page) {
    const std::string id = Get(map, "id");
    if (!id.empty()) {
        if (IGScPlayer* player = director->GetPlayer()) player->AddContinualEffect(id.c_str(), command);
        return;
    }
    ref_ptr<KestScEffect> effect = director->CreateEffect(command);
    KestSprite* base = director->GetBaseSprite();
    if (!effect || !base) return;
    effect->Init("shake", director);
    effect->SetCommand(command, page);
    base->AddChild(effect.get(), 0);
    // Frames move the effect only while the base sprite is in a running tree.
    while (effect->HasParent() && base->IsAttached())
        if (!RunFrame()) break;
    effect->Detach();
}

void WaitStandMoves(KestScDirector* director, const EffectParamMap& map) {
    KestStandMng* stands = director->GetStandMng();
    IGScPlayer* player = director->GetPlayer();
    const int threshold = WaitThreshold(map);
    while (stands && stands->IsAnyStandMoving()) {
        if (player && player->GetSkipLevel() >= threshold) return;
        if (!RunFrame()) return;
    }
}

void Wait(KestScDirector* director, const EffectParamMap& map) {
    IGScPlayer* player = director->GetPlayer();
    const int threshold = WaitThreshold(map);
    const int32_t ms = ParamInt(Get(map, "time"));
    if (!RunFrame()) return;
    KestTimeCounter clock;
    while (clock.GetTime() < ms && (player ? player->GetSkipLevel() : 0) < threshold)
        if (!RunFrame()) return;
}

HRESULT SceneFade(KestScDirector* director, const EffectParamMap& map, IGCDBNode* page) {
    EffectParamMap settings;
    if (FAILED(ParseParamQuery(director, Get(map, "param").c_str(), settings))) {
        ShowErrorMessage(ErrorBox(), SJIS("s_fadeのパラメータが異常です(name=%s param=%s)"), Get(map, "name").c_str(),
                         Get(map, "param").c_str());
        return E_FAIL;
    }
    SetPageString(page, "page_setting/scene_fade/type", Get(map, "type"));
    SetPageLong(page, "page_setting/scene_fade/time", ParamInt(Get(map, "time")));
    SetPageLong(page, "page_setting/scene_fade/reload", 1);
    const bool holds = Get(map, "wa") == "true" && Get(map, "nw") != "true";
    SetPageLong(page, "page_setting/scene_fade/nonwait", holds ? 0 : 1);
    // A key with a path separator would write outside the parameter node.
    for (const auto& [key, value] : settings)
        if (key.empty() || IsNodeName(key))
            SetPageString(page, ("page_setting/scene_fade/param/" + key).c_str(), value);
    return S_OK;
}

// The rule file a "cross" transition would read. Its parameter text is
// parsed quietly: text that does not parse is the run's to report.
void CheckSceneFadeRule(KestScDirector* director, const EffectParamMap& map) {
    EffectParamMap settings;
    if (Get(map, "type") != "cross" || FAILED(ParseParamQuery(nullptr, Get(map, "param").c_str(), settings))) return;
    director->CheckTransitionRule(Get(settings, "file"));
}

// The macro's rows run from the previous page; the page it ends on
// becomes the previous page and the page being run is put back.
void Macro(KestScDirector* director, const EffectParamMap& map) {
    IGScPlayer* player = director->GetPlayer();
    IGCDBNode* current = player ? player->GetPageCDB() : nullptr;
    IGCDBNode* previous = player ? player->GetPrevPageCDB() : nullptr;
    ref_ptr<IGCDBNode> saved = NewCDBNode();
    if (!current || !previous || !saved) return;
    saved->CopyFrom(current);
    current->CopyFrom(previous);
    const std::array<std::string, 9> a = SplitMacroArguments(Get(map, "param"));
    player->RunSubroutine(nullptr, Get(map, "label").c_str(), a[0].c_str(), a[1].c_str(), a[2].c_str(), a[3].c_str(),
                          a[4].c_str(), a[5].c_str(), a[6].c_str(), a[7].c_str(), a[8].c_str());
    // The player's trees may have been replaced during the run.
    current = player->GetPageCDB();
    previous = player->GetPrevPageCDB();
    if (previous && current) previous->CopyFrom(current);
    if (current) current->CopyFrom(saved.get());
}

HRESULT RunCommand(KestScDirector* director, const std::string& name, const EffectParamMap& map, IGCDBNode* command,
                   IGCDBNode* page) {
    IGScPlayer* player = director->GetPlayer();
    KestStandMng* stands = director->GetStandMng();
    const std::string id = Get(map, "id");
    if (name == "stop") {
        if (player) player->RemoveContinualEffect(id.c_str());
    } else if (name == "continue") {
        if (player) player->KeepContinualEffect(id.c_str());
    } else if (name == "se_stop") {
        StopSound(director, map);
    } else if (name == "se") {
        PlaySound(director, map, command);
    } else if (name == "se_loop" || name == "se_auto_mute" || name == "yugami") {
        if (player) player->AddContinualEffect(id.c_str(), command);
    } else if (name == "shake") {
        Shake(director, map, command, page);
    } else if (name == "st_move") {
        const bool timed = map.count("time") != 0;
        if (stands)
            stands->AddMove(Get(map, "char").c_str(), Get(map, "pos").c_str(), timed ? Get(map, "time").c_str() : "0",
                            2, KestStandMng::kFadeNone);
    } else if (name == "wait_st_move") {
        WaitStandMoves(director, map);
    } else if (name == "s_fade") {
        return SceneFade(director, map, page);
    } else if (name == "st_fade") {
        if (stands) stands->SetMode(Get(map, "type").c_str());
    } else if (name == "text_effect") {
        SetPageString(page, "page_setting/text_effect/name", Get(map, "type"));
        SetPageLong(page, "page_setting/text_effect/time", ParamInt(Get(map, "time")));
    } else if (name == "text_speed") {
        SetPageLong(page, "page_setting/text_speed/time", ParamInt(Get(map, "time")));
    } else if (name == "wait") {
        Wait(director, map);
    } else if (name == "m_fade") {
        SetPageLong(page, "page_setting/music_fade/fadein_time", ParamInt(Get(map, "fadein")));
        SetPageLong(page, "page_setting/music_fade/fadeout_time", ParamInt(Get(map, "fadeout")));
        SetPageLong(page, "page_setting/music_fade/volchange_time", ParamInt(Get(map, "voltime")));
    } else if (name == "voice_volume") {
        SetPageLong(page, "page_setting/voice_setting/volume", ParamInt(Get(map, "vol")));
    } else if (name == "hide") {
        SetPageLong(page, "page_setting/window/hide", 1);
    } else if (name == "macro") {
        Macro(director, map);
    }
    return S_OK;
}

}  // namespace

void KestScDirector::CheckEffectLineRule(IGCDBNode* command) {
    IGCDBDataString* name = command ? command->FindDataString("command") : nullptr;
    if (!name || !name->GetValue() || std::string(name->GetValue()) != "s_fade") return;
    // Completed as ExecEffectCommand completes it; none of its parameters
    // is required.
    EffectParamMap map = ReadParamMap(command);
    for (const ParamRule& rule : FindRow("s_fade")->params)
        if (rule.fallback) map.emplace(rule.name, rule.fallback);
    CheckSceneFadeRule(this, map);
}

HRESULT KestScDirector::ExecEffectCommand(IGCDBNode* command, IGCDBNode* page, bool checkOnly) {
    if (!command) return S_OK;
    IGCDBDataString* name_value = command->FindDataString("command");
    const std::string name = name_value && name_value->GetValue() ? name_value->GetValue() : "";
    EffectParamMap map = ReadParamMap(command);
    if (name.empty()) return S_OK;
    const CommandRow* row = FindRow(name);
    if (!row) {
        // Authors find it in the system log, at its row.
        auto* scenario = dynamic_cast<KestScenario*>(player_.get());
        const std::string where = scenario ? scenario->PositionPrefix() : std::string();
        WriteLog(SystemLog(), "%s[UnknownEffect:%s]", where.c_str(), name.c_str());
        return S_OK;
    }

    for (const ParamRule& rule : row->params) {
        auto found = map.find(rule.name);
        if (found == map.end()) {
            if (rule.required) {
                ReportScError(SJIS("パラメータ%sが指定されていません"), rule.name);
                return E_FAIL;
            }
            if (!rule.fallback) continue;
            found = map.emplace(rule.name, rule.fallback).first;
        }
        const std::string& text = found->second;
        if (rule.numeric && !IsNumericParam(text))
            ReportScError(SJIS("パラメータは、数値である必要があります(%s=%s)"), name.c_str(), text.c_str());
        if (rule.list) {
            std::vector<std::string> items;
            if (FAILED(ParseParamList(this, text.c_str(), items)))
                ReportScError(SJIS("パラメータの書式が異常です(%s=%s)"), name.c_str(), text.c_str());
            else if (items.size() > 3)
                ReportScError(SJIS("パラメータの書式が異常です。要素が多すぎます(%s=%s)"), name.c_str(), text.c_str());
        }
    }

    // The id becomes the name of a continual node: one that names no node
    // (or the whole "effect/continual" node) is refused before anything
    // is done.
    const std::string id = Get(map, "id");
    if (row->id != IdUse::kNone && !IsNodeName(id) && !(row->id == IdUse::kOptional && id.empty())) {
        ReportScError(SJIS("パラメータの書式が異常です(%s=%s)"), name.c_str(), id.c_str());
        return E_FAIL;
    }

    if (checkOnly) {
        if (name == "se" || name == "se_loop") CheckSoundEffect(Get(map, "file"));
        // The macro's label, looked for as its run will look for it.
        if (auto* scenario = dynamic_cast<KestScenario*>(player_.get()); scenario && name == "macro")
            scenario->FindNestedRunLabel(Get(map, "label").c_str());
        if (name == "s_fade") CheckSceneFadeRule(this, map);
        return S_OK;
    }
    if (row->handsNodeOn && !(name == "se" && id.empty())) WriteParams(command, map);
    return RunCommand(this, name, map, command, page);
}
