// The director's named picture planes.
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "staging/director.h"

// A layer that already has a parent keeps its place, and level is then ignored. Storing over an
// existing name does not detach the old layer; CreateLayer does that beforehand.
HRESULT KestScDirector::SetLayer(const char* name, IGScLayer* layer, int level) {
    if (!name) return S_OK;
    if (layer) {
        if (!layer->HasParent() && base_sprite_) base_sprite_->AddChild(layer, level);
        layers_[name] = ref_ptr<IGScLayer>(layer);
        return S_OK;
    }
    // Detached before the erase, which may drop the last reference to the layer.
    if (IGScLayer* old = FindLayer(name)) old->Detach();
    layers_.erase(name);
    return S_OK;
}

IGScLayer* KestScDirector::CreateLayer(const char* name, int level) {
    ref_ptr<IGScLayer> layer(new KestScLayer());
    // A layer replaced under its name would stay drawn with no way to
    // reach it: it leaves the tree.
    if (name) {
        // Searches the map itself: for a name starting with "st", FindLayer would answer with the
        // stand manager's layer instead.
        auto old = layers_.find(name);
        if (old != layers_.end() && old->second) old->second->Detach();
    }
    SetLayer(name, layer.get(), level);
    return layer.get();
}

HRESULT KestScDirector::RemoveLayer(const char* name) {
    if (FindLayer(name)) SetLayer(name, nullptr, 0);
    return S_OK;
}

IGScLayer* KestScDirector::FindLayer(const char* name) {
    if (!name) return nullptr;
    // Every name starting with "st" goes to the stand manager and never reaches the map: "st2"
    // asks for plane 2, and "st" without digits for plane 0.
    if (std::strncmp(name, "st", 2) == 0)
        return stand_mng_ ? stand_mng_->FindLayerByPlane(std::atoi(name + 2)) : nullptr;
    auto it = layers_.find(name);
    return it == layers_.end() ? nullptr : it->second.get();
}

// The index follows the map's iteration order, so adding or removing a layer can shift it. The
// text belongs to the entry and dies with it.
const char* KestScDirector::GetLayerName(int index) {
    if (index < 0 || index >= GetLayerCount()) return nullptr;
    return std::next(layers_.begin(), index)->first.c_str();
}

IGScLayer* KestScDirector::GetLayer(int index) {
    if (index < 0 || index >= GetLayerCount()) return nullptr;
    return std::next(layers_.begin(), index)->second.get();
}

HRESULT KestScDirector::CreateBasePlanes() {
    CreateLayer("bg", kPlaneLevelBg);
    CreateLayer("cg", kPlaneLevelCg);
    CreateLayer("ov", kPlaneLevelOv);
    return S_OK;
}

HRESULT KestScDirector::RemoveBasePlanes() {
    RemoveLayer("bg");
    RemoveLayer("cg");
    RemoveLayer("ov");
    return S_OK;
}

// Looks only at the map's own layers, not at those the stand manager holds.
bool KestScDirector::IsAnyLayerChanging() {
    for (auto& [name, layer] : layers_)
        if (layer && layer->IsChanging()) return true;
    return false;
}

void KestScDirector::FinishLayerChanges() {
    for (auto& [name, layer] : layers_)
        if (layer && layer->IsChanging()) layer->FinishChange();
}
