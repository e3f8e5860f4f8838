// Requests: named actions posted at one moment and run at a safe point of
// the run. At most one is pending and at most one runs.
#include "core/diag_hooks.h"
#include "core/sjis.h"
#include "scenario/scenario.h"

HRESULT KestScenario::RegisterRequest(const char* name, KestScRequestProc* callback) {
    const std::string key = name ? name : "";
    if (!callback) {
        requests_.erase(key);
        return S_OK;
    }
    RequestEntry entry;
    entry.callback = ref_ptr<KestScRequestProc>(callback);
    requests_[key] = entry;
    return S_OK;
}

HRESULT KestScenario::SetRequestDisabled(const char* name, bool disabled) {
    auto it = requests_.find(name ? name : "");
    if (it == requests_.end()) return E_FAIL;
    it->second.disabled = disabled;
    return S_OK;
}

bool KestScenario::IsRequestDisabled(const char* name) {
    auto it = requests_.find(name ? name : "");
    return it != requests_.end() && it->second.disabled;
}

HRESULT KestScenario::EnableRequests(bool enabled) {
    requests_enabled_ = enabled;
    return S_OK;
}

HRESULT KestScenario::PostRequest(const char* name, const char* parameter) {
    if (!requests_enabled_ || IsRequestDisabled(name)) return S_OK;
    pending_request_ = name ? name : "";
    pending_request_param_ = parameter ? parameter : "";
    // Pending from now on, not only from the observer's next pass: a job
    // that posts after this frame's pass (the skip key's) would have its
    // request run by the page wait in the same turn, against the level from
    // before the post, and so lost without ending the page.
    if (running_request_.empty()) skip_level_ = 3;
    return S_OK;
}

const char* KestScenario::GetPendingRequest() {
    if (pending_request_.empty() || !running_request_.empty()) return nullptr;
    return pending_request_.c_str();
}

HRESULT KestScenario::ClearPendingRequest() {
    pending_request_.clear();
    pending_request_param_.clear();
    return S_OK;
}

bool KestScenario::IsRequestRunning() { return !running_request_.empty(); }

KEST_SC_SEQ_RESULT KestScenario::RunPendingRequest() {
    if (save_point_.thumbnail_pending) CaptureSaveThumbnail();
    if (run_level_ != 1 || !GetPendingRequest()) return KEST_SC_SEQ_CONTINUE;
    running_request_.swap(pending_request_);
    running_request_param_.swap(pending_request_param_);
    ClearPendingRequest();
    KEST_SC_SEQ_RESULT result = KEST_SC_SEQ_ERROR;
    auto it = requests_.find(running_request_);
    if (it == requests_.end()) {
        KestTrace(SJIS("未定義のリクエストがコールされました（%s :%s）"), running_request_.c_str(),
                  running_request_param_.c_str());
    } else {
        // Held here: the callback may register requests again and so drop
        // the entry's own reference while it runs.
        ref_ptr<KestScRequestProc> callback = it->second.callback;
        const std::string name = running_request_;
        const std::string parameter = running_request_param_;
        result = callback->Invoke(name.c_str(), parameter.c_str(), this);
    }
    running_request_.clear();
    running_request_param_.clear();
    return result;
}
