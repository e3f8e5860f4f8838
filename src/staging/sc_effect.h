// KestScEffect: the base of the director's effects that live from page to
// page (a looping sound, a shake, a distortion). The director makes one per
// continual-effect node of the page and hands it the node on every page
// while the node lasts; a null node ends it.
#pragma once
#include <string>

#include "core/job.h"
#include "platform/win_types.h"

class IGCDBNode;
class KestScDirector;

class KestScEffect : public KestJob {
public:
    KestScEffect() = default;
    ~KestScEffect() override = default;

    // Keeps the command name and the owning director; always 0.
    virtual HRESULT Init(const char* command, KestScDirector* director);
    // Configures the effect from its node (the page being run may take page
    // settings). Null ends the effect in the class's own way.
    virtual void SetCommand(IGCDBNode* command, IGCDBNode* page) = 0;

    const std::string& GetCommandName() const { return command_; }
    KestScDirector* GetDirector() const { return director_; }
    // The director is going while the effect may still be in the tree (its
    // base sprite leaves the root only at the root's next flush).
    void ForgetDirector() { director_ = nullptr; }

protected:
    // The page the director's player presents now; null without a
    // director, a player or a page.
    IGCDBNode* PlayerPage() const;
    // That page's continual-effect node of id, or null.
    IGCDBNode* FindContinualNode(const std::string& id) const;

private:
    std::string command_;
    // Not counted: the director outlives its base sprite's children.
    KestScDirector* director_ = nullptr;
};
