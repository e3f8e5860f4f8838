// The effect cell of a page row: a list of <command param=value ...> tags.
#include "core/sjis.h"
#include "scenario/scenario.h"

HRESULT KestScenario::ParseEffectCell(const char* text, std::vector<TagInfo>& out) {
    KestTagError error = ParseTagList(text, out);
    if (error == KEST_TAG_OK) return S_OK;
    ReportScriptError(this, SJIS("コマンド書式エラー(%d)"), static_cast<int>(error));
    return E_FAIL;
}
