// The director's continual effects: the page's effect lines run, then one
// live effect per "effect/continual" node of the page, made, restarted,
// refreshed or ended to match the nodes.
#include <vector>

#include "staging/director.h"
#include "staging/effect_lines.h"
#include "staging/effect_se.h"
#include "staging/effect_shake_layer.h"
#include "staging/effect_yugami.h"
#include "staging/se_auto_fader.h"
#include "store/cdb_node.h"

namespace {

// The node's children in its own order, each held: running a line may
// replace the page's tree (a macro copies another page over it).
std::vector<ref_ptr<IGCDBNode>> HeldChildren(IGCDBNode* node) {
    std::vector<ref_ptr<IGCDBNode>> out;
    if (!node) return out;
    KestCDBIter* it = node->BeginChildren();
    while (IGCDBNode* child = node->NextChild(it)) out.emplace_back(child);
    node->EndChildren(it);
    return out;
}

const char* StringOf(IGCDBNode* node, const char* path) {
    IGCDBDataString* value = node ? node->FindDataString(path) : nullptr;
    return value && value->GetValue() ? value->GetValue() : "";
}

int32_t LongOf(IGCDBNode* node, const char* path) {
    IGCDBDataLong* value = node ? node->FindDataLong(path) : nullptr;
    return value ? value->GetValue() : 0;
}

}  // namespace

ref_ptr<KestScEffect> KestScDirector::CreateEffect(IGCDBNode* command) {
    const std::string name = StringOf(command, "command");
    if (name == "se" || name == "se_loop") return ref_ptr<KestScEffect>(new Effect_Se());
    if (name == "shake") return ref_ptr<KestScEffect>(new Effect_ShakeLayer());
    if (name == "se_auto_mute") return ref_ptr<KestScEffect>(new SEAutoFader());
    if (name == "yugami") return ref_ptr<KestScEffect>(new Effect_Yugami());
    return ref_ptr<KestScEffect>();
}

KestScEffect* KestScDirector::FindContinualEffect(const std::string& id) {
    auto it = continual_effects_.find(id);
    return it == continual_effects_.end() ? nullptr : it->second.effect.get();
}

HRESULT KestScDirector::RunPageEffects(IGCDBNode* page) {
    if (!page) return S_OK;
    for (const ref_ptr<IGCDBNode>& line : EffectLinesInRowOrder(page)) {
        IGCDBNode* current = player_ ? player_->GetPageCDB() : page;
        ExecEffectCommand(line.get(), current ? current : page, false);
    }

    for (const ref_ptr<IGCDBNode>& node : HeldChildren(page->FindNode("effect/continual"))) {
        const std::string id = node->GetName();
        auto found = continual_effects_.find(id);
        if (found != continual_effects_.end()) {
            if (LongOf(node.get(), "sys/lifetime") != 0) {
                if (found->second.effect) found->second.effect->SetCommand(node.get(), page);
                found->second.touched = true;
                continue;
            }
            // Issued again on this page: the old effect ends its own way and
            // the entry goes, so a node without an effect class leaves none.
            ref_ptr<KestScEffect> old = std::move(found->second.effect);
            continual_effects_.erase(found);
            if (old) old->SetCommand(nullptr, page);
        }
        ref_ptr<KestScEffect> effect = CreateEffect(node.get());
        if (!effect) continue;
        effect->Init(StringOf(node.get(), "command"), this);
        effect->SetCommand(node.get(), page);
        if (base_sprite_) base_sprite_->AddChild(effect.get(), 0);
        continual_effects_[id] = ContinualEffectEntry{true, effect};
    }

    for (auto it = continual_effects_.begin(); it != continual_effects_.end();) {
        if (it->second.touched) {
            it->second.touched = false;
            ++it;
            continue;
        }
        ref_ptr<KestScEffect> ended = std::move(it->second.effect);
        it = continual_effects_.erase(it);
        if (ended) ended->SetCommand(nullptr, page);
    }
    return S_OK;
}
