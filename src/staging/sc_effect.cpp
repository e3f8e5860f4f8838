/*
 * Keeps an effect's command name and director and finds page nodes through the director's player.
 * Lookups start at the director pointer, so after ForgetDirector they give null.
 */
#include "staging/sc_effect.h"

#include "staging/director.h"
#include "store/cdb_node.h"

HRESULT KestScEffect::Init(const char* command, KestScDirector* director) {
    // A null name is kept as empty text, since a std::string cannot be made from null.
    command_ = command ? command : "";
    director_ = director;
    return S_OK;
}

IGCDBNode* KestScEffect::PlayerPage() const {
    IGScPlayer* player = director_ ? director_->GetPlayer() : nullptr;
    return player ? player->GetPageCDB() : nullptr;
}

IGCDBNode* KestScEffect::FindContinualNode(const std::string& id) const {
    IGCDBNode* page = PlayerPage();
    // An empty last component would name the page's root.
    return page && !id.empty() ? page->FindNode(("effect/continual/" + id).c_str()) : nullptr;
}
