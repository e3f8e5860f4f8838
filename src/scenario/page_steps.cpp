// The page steps of the run loop: starting a new page from the last one,
// writing the row into it, presenting it and ageing its continual effects.
// The row is written with its text, speaker and position; the picture,
// music, voice, stand and effect columns are not read yet.
#include "scenario/scenario.h"

void KestScenario::CarryOverPage() {
    if (!page_) return;
    prev_page_ = NewCDBNode();
    if (prev_page_) prev_page_->CopyFrom(page_.get());
    for (const char* path : {"info", "sequence", "effect/line", "text", "page_setting", "plane/cg"})
        page_->RemoveNode(path);
    IGCDBNode* stand = page_->CreateNode("plane/stand");
    page_->RemoveNode("plane/last_stand");
    page_->CreateNode("plane/last_stand")->CopyFrom(stand);
    page_->RemoveNode("plane/stand");
    page_->RemoveNode("plane/overlap");
    if (page_setting_defaults_) page_->CreateNode("page_setting")->CopyFrom(page_setting_defaults_.get());
}

HRESULT KestScenario::PreparePage() {
    CarryOverPage();
    return BuildPage(page_.get(), page_.get());
}

HRESULT KestScenario::BuildPage(IGCDBNode* source, IGCDBNode* page) {
    if (!page) return S_OK;
    if (source && source != page) page->CopyFrom(source);
    const SequenceFrame* frame = CurrentFrame();
    if (!frame || !frame->file) return S_OK;
    const ScenarioFile& file = *frame->file;
    const int32_t row = frame->row;
    if (file.columns[KEST_SC_COL_TEXT] != kScNoColumn)
        page->GetString("text/text")->SetValue(file.Text(KEST_SC_COL_TEXT, row).c_str());
    if (file.columns[KEST_SC_COL_NAME] != kScNoColumn)
        page->GetString("text/name")->SetValue(file.Text(KEST_SC_COL_NAME, row).c_str());
    if (file.columns[KEST_SC_COL_TRUENAME] != kScNoColumn)
        page->GetString("text/true_name")->SetValue(file.Text(KEST_SC_COL_TRUENAME, row).c_str());
    page->GetString("exec_ptr/label")->SetValue(frame->label.key.c_str());
    page->GetLong("exec_ptr/lineno")->SetValue(frame->line);
    return S_OK;
}

KEST_SC_SEQ_RESULT KestScenario::PresentPage() {
    IGScDirector* director = director_.get();
    return director ? director->RunPage() : KEST_SC_SEQ_CONTINUE;
}

void KestScenario::AgeContinualEffects() {
    if (!page_) return;
    IGCDBNode* effects = page_->CreateNode("effect/continual");
    KestCDBIter* it = effects->BeginChildren();
    while (IGCDBNode* effect = effects->NextChild(it)) {
        IGCDBDataLong* life = effect->GetLong("sys/lifetime");
        life->SetValue(life->GetValue() + 1);
    }
    effects->EndChildren(it);
}
