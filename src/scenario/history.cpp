// The text history of the pages shown and the save point: a snapshot of
// the game at the start of each new line of text, which a save writes.
#include "core/diag.h"
#include "scenario/scenario.h"

HRESULT KestScenario::SetHistoryLimits(int capacity, int kept) {
    history_capacity_ = capacity;
    save_point_.kept_history = kept;
    return ClearHistory();
}

HRESULT KestScenario::ClearHistory() {
    history_.clear();
    save_point_.history.clear();
    join_next_ = false;
    return S_OK;
}

HRESULT KestScenario::AddHistory(IGCDBNode* page, bool closes_entry) {
    ref_ptr<IGCDBNode> entry = NewCDBNode();
    if (entry && page) entry->CopyFrom(page);
    if (!history_.empty() && join_next_) {
        // The joined entry is a new tree in place of the newest one: a save
        // point may share the old tree and must keep it as it was.
        IGCDBDataString* earlier = history_.front()->FindDataString("text/text");
        std::string text = earlier ? earlier->GetValue() : "";
        IGCDBDataString* added = page ? page->FindDataString("text/text") : nullptr;
        text += added ? added->GetValue() : "";
        if (entry) entry->GetString("text/text")->SetValue(text.c_str());
        history_.front() = entry;
    } else {
        history_.push_front(entry);
    }
    join_next_ = !closes_entry;
    if (history_capacity_ != 0)
        while (history_.size() > static_cast<size_t>(history_capacity_)) history_.pop_back();
    return S_OK;
}

int KestScenario::GetHistoryCount() { return static_cast<int>(history_.size()); }

IGCDBNode* KestScenario::GetHistory(int index) {
    if (index < 0 || static_cast<size_t>(index) >= history_.size()) return nullptr;
    return history_[static_cast<size_t>(index)].get();
}

HRESULT KestScenario::TakeSavePoint() {
    if (!save_points_enabled_) return S_OK;
    save_point_.page = NewCDBNode();
    if (save_point_.page && page_) save_point_.page->CopyFrom(page_.get());

    save_point_.local = ref_ptr<KestMemStream>(new KestMemStream());
    if (local_) local_->Save(save_point_.local.get());

    // The stack tree stays from one save point to the next: a page deep in
    // calls (up to the depth bound) would otherwise rebuild every frame.
    std::vector<std::pair<int32_t, std::string>>& kept = save_point_.stack_frames;
    if (!save_point_.stack) {
        save_point_.stack = NewCDBNode();
        kept.clear();
    }
    if (IGCDBNode* stack = save_point_.stack.get()) {
        size_t i = 0;
        for (const SequenceFrame& frame : frames_) {
            if (i < kept.size() && kept[i].first == frame.line && kept[i].second == frame.label.key) {
                ++i;
                continue;
            }
            IGCDBNode* child = stack->CreateNode(KestFormat("%d", int(i)).c_str());
            child->GetLong("lineno")->SetValue(frame.line);
            child->GetString("label")->SetValue(frame.label.key.c_str());
            if (i < kept.size()) kept[i] = {frame.line, frame.label.key};
            else kept.emplace_back(frame.line, frame.label.key);
            ++i;
        }
        for (size_t gone = i; gone < kept.size(); ++gone) stack->RemoveNode(KestFormat("%d", int(gone)).c_str());
        kept.resize(i);
    }

    save_point_.history.clear();
    for (const ref_ptr<IGCDBNode>& entry : history_) {
        if (save_point_.kept_history != 0 &&
            save_point_.history.size() >= static_cast<size_t>(save_point_.kept_history))
            break;
        save_point_.history.push_back(entry);
    }
    save_point_.thumbnail_pending = true;
    return S_OK;
}
