// Nested runs (a label run to its end with the call stack put aside) and
// the continual effects bounded by the label scope that started them.
#include "core/app_base.h"
#include "core/diag.h"
#include "scenario/scenario.h"

namespace {

constexpr int kArgCount = 9;

void SetArguments(IGCDBNode* local, const char* const* args) {
    if (!local) return;
    for (int i = 0; i < kArgCount; ++i) {
        const char* value = args && args[i] ? args[i] : "";
        local->GetString(KestFormat("define/arg%d", i + 1).c_str())->SetValue(value);
    }
}

}  // namespace

// What a nested run puts aside and gives back: the call stack, the current
// frame, the director and the run level.
struct KestScenario::NestedRunScope {
    KestScenario* player;
    std::list<SequenceFrame> frames;
    ref_ptr<IGScDirector> director;
    int32_t run_level;
    bool attached;  // the run attaches the director itself

    NestedRunScope(KestScenario* p, IGScDirector* given)
        : player(p), director(p->director_), run_level(p->run_level_), attached(!p->director_) {
        if (given) p->director_ = ref_ptr<IGScDirector>(given);
        frames.swap(p->frames_);
    }
    ~NestedRunScope() {
        player->frames_.swap(frames);
        player->run_level_ = run_level;
        player->director_ = director;
    }
    void Attach() {
        if (!attached) return;
        player->director_->SetPlayer(player);
        RunFrame();
    }
    void Detach() {
        if (!attached) return;
        RunFrame();
        player->director_->ClearPlayer();
    }
};

const ScenarioLabel* KestScenario::FindNestedRunLabel(const char* label) {
    const char* name = label ? label : "";
    const char* refusal = nullptr;
    const ScenarioLabel* target = JumpTarget(nullptr, name, false, &refusal);
    if (!target) ReportScriptError(this, refusal, name);
    return target;
}

HRESULT KestScenario::RunSubroutine(IGScDirector* director, const char* label, const char* arg1, const char* arg2,
                                    const char* arg3, const char* arg4, const char* arg5, const char* arg6,
                                    const char* arg7, const char* arg8, const char* arg9) {
    // A nested run needs a director: the one given or the one held.
    if (!director && !director_) return E_FAIL;
    // Looked for before the stack is put aside, so that a label that is
    // not there is named on the row that asked for it.
    if (!FindNestedRunLabel(label)) return S_OK;
    const char* const args[kArgCount] = {arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9};
    NestedRunScope scope(this, director);
    ref_ptr<IGScDirector> running = director_;
    ++run_level_;
    if (FAILED(GoEx(label, false))) return S_OK;
    SetArguments(local_.get(), nullptr);
    SetArguments(local_.get(), args);
    const bool save_points = save_points_enabled_;
    save_points_enabled_ = false;
    try {
        scope.Attach();
        RunLoop();
        scope.Detach();
    } catch (const KestAppQuitException&) {
        if (scope.attached) running->ClearPlayer();
        throw;
    }
    save_points_enabled_ = save_points;
    SetArguments(local_.get(), nullptr);
    return S_OK;
}

HRESULT KestScenario::RunMemory(IGScDirector* director, const char* label, bool mode) {
    if (!director && !director_) return E_FAIL;
    if (!FindNestedRunLabel(label)) return S_OK;
    NestedRunScope scope(this, director);
    ref_ptr<IGScDirector> running = director_;
    if (FAILED(GoEx(label, false))) return S_OK;
    const bool save_points = save_points_enabled_;
    save_points_enabled_ = false;
    SetVariable("%memory%", mode ? 1 : 2);
    try {
        scope.Attach();
        ++run_level_;
        RunLoop();
        --run_level_;
        scope.Detach();
    } catch (const KestAppQuitException&) {
        if (scope.attached) running->ClearPlayer();
        throw;
    }
    SetVariable("%memory%", 0);
    save_points_enabled_ = save_points;
    return S_OK;
}

HRESULT KestScenario::AddContinualEffect(const char* id, IGCDBNode* command) {
    if (!page_) return S_OK;
    const std::string path = std::string("effect/continual/") + (id ? id : "");
    if (page_->FindNode(path.c_str())) RemoveContinualEffect(id);
    IGCDBNode* node = page_->CreateNode(path.c_str());
    if (node && command) node->CopyFrom(command);
    return S_OK;
}

HRESULT KestScenario::RemoveContinualEffect(const char* id) {
    if (page_) page_->RemoveNode((std::string("effect/continual/") + (id ? id : "")).c_str());
    return S_OK;
}

HRESULT KestScenario::KeepContinualEffect(const char* id) {
    if (!page_) return S_OK;
    if (IGCDBNode* node = page_->FindNode((std::string("effect/continual/") + (id ? id : "")).c_str()))
        node->GetLong("sys/continual")->SetValue(1);
    return S_OK;
}

void KestScenario::DropEndedContinualEffects() {
    if (!page_) return;
    IGCDBNode* effects = page_->CreateNode("effect/continual");
    const int32_t depth = static_cast<int32_t>(frames_.size());
    const SequenceFrame* frame = CurrentFrame();
    const std::string owner = frame ? frame->label.owner : std::string();
    auto long_of = [](IGCDBNode* node, const char* path) {
        IGCDBDataLong* value = node->FindDataLong(path);
        return value ? value->GetValue() : 0;
    };
    std::vector<std::string> ended;
    KestCDBIter* it = effects->BeginChildren();
    while (IGCDBNode* effect = effects->NextChild(it)) {
        const int32_t level = long_of(effect, "sys/stack_level");
        if (long_of(effect, "sys/exec_count") != run_level_) continue;
        IGCDBDataString* label = effect->FindDataString("sys/label");
        const std::string started_in = label ? label->GetValue() : "";
        if (!(level > depth || (level == depth && started_in != owner))) continue;
        // A marked effect survives one end of its scope, in the current one;
        // with the stack empty there is no scope to move it to.
        if (long_of(effect, "sys/continual") != 0 && frame) {
            effect->GetLong("sys/continual")->SetValue(0);
            effect->GetLong("sys/stack_level")->SetValue(depth);
            effect->GetLong("sys/exec_count")->SetValue(run_level_);
            effect->GetString("sys/label")->SetValue(owner.c_str());
        } else {
            ended.push_back(effect->GetName());
        }
    }
    effects->EndChildren(it);
    for (const std::string& name : ended) effects->RemoveChild(name.c_str());
}
