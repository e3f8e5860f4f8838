#include "scenario/scenario.h"

#include <utility>

#include "core/config_info.h"
#include "core/class_ids.h"
#include "core/data_notice.h"
#include "core/diag.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "platform/file_find.h"
#include "platform/path.h"
#include "platform/text_codec.h"
#include "store/cdb_node.h"
#include "store/stream.h"
#include "store/stream_mng.h"

HRESULT RegisterScenarioFactory() {
    IGInterfaceMng* mng = GetInterfaceManager();
    if (!mng) return E_FAIL;
    // Held here so a factory the registry turns away (the first one wins)
    // is freed again.
    ref_ptr<IGFactory> factory(new KestFactory<KestScenario>());
    mng->RegisterFactory(CLSID_KestScenario, factory.get());
    return S_OK;
}

KestScenario::KestScenario() = default;

KestScenario::~KestScenario() {
    Terminate();
    // Even when Initialize failed half way the job is in the tree; it must
    // never run against a freed player.
    if (ObserveJob* job = observe_job_.get()) {
        job->ForgetPlayer();
        job->Detach();
    }
}

HRESULT KestScenario::Initialize(IGCDBNode* settings, bool load_scenarios) {
    if (!settings) return E_FAIL;
    files_.clear();
    next_file_number_ = 0;
    system_ = ref_ptr<IGCDBNode>(settings);

    if (IGCDBNode* folders = settings->CreateNode("folder")) {
        IGStreamMng* streams = GetStreamMng();
        KestCDBIter* it = folders->BeginData();
        while (IGCDBData* data = folders->NextData(it)) {
            if (data->GetType() != KEST_CDB_TYPE_STRING || !streams) continue;
            auto* text = static_cast<IGCDBDataString*>(data);
            streams->SetMount(data->GetName(), NormalizeFolderPath(text->GetValue()).c_str());
            // What it would hold is then missed file by file: the folder is
            // named once. Nothing is read from the score's.
            const std::string kind = data->GetName();
            const bool read = kind == "scenario" || kind == "pic" || kind == "se" || kind == "voice" || kind == "music";
            if (read && text->GetValue() && *text->GetValue() && MountPathMissing(text->GetValue()))
                NoteDataProblem(KestFormat("brume: no folder or archive \"%s\" for the %s data; what it would "
                                           "hold is skipped",
                                           text->GetValue(), data->GetName()));
        }
        folders->EndData(it);
    }

    settings->GetLong("avg/skip_to_menu/enable")->SetValue(1);
    settings->GetLong("avg/auto_play/enable")->SetValue(1);

    std::string save_path = settings->GetString("savestream/path")->GetValue();
    save_folder_.clear();
    // Archive tools and version control drop empty folders: a missing save
    // folder is made, or the automatic saves would be lost for good.
    std::string no_folder;
    if (!save_path.empty() && platform::FindPath(save_path) != platform::PathKind::kFolder &&
        !platform::MakeFolder(platform::ResolveLinuxPath(save_path), &no_folder))
        NoteDataProblem(KestFormat("brume: the save folder \"%s\" is missing and could not be made (%s); no "
                                   "automatic saves are kept",
                                   save_path.c_str(), platform::Utf8ToSjis(no_folder).c_str()));
    if (!save_path.empty() && platform::FindPath(save_path) == platform::PathKind::kFolder) {
        save_folder_ = save_path;
        AppendPathSeparator(save_folder_);
    }

    ResetPageTrees();

    if (observe_job_) {
        observe_job_->ForgetPlayer();
        observe_job_->Detach();
    }
    observe_job_ = ref_ptr<ObserveJob>(new ObserveJob(this));
    if (KestRootJob* root = KestIfSingleton<KestRootJob>::GetSingleton(KEY_RootJob))
        root->AddChild(observe_job_.get(), 0);

    HRESULT hr = LoadDataTables();
    if (FAILED(hr)) return hr;

    SetHistoryLimits(200, 10);
    InitConfigDefaults();
    InitVariables();
    BindInputActions();

    if (load_scenarios) LoadScenarioFiles(false);

    initialized_ = true;
    return S_OK;
}

HRESULT KestScenario::Terminate() {
    if (!initialized_) return S_OK;
    SaveGlobalData();
    FinishGlobalDataWrites();
    if (observe_job_) observe_job_->Detach();
    system_.reset();
    table_.reset();
    global_.reset();
    local_defaults_.reset();
    local_.reset();
    ClearScenarioFiles();
    initialized_ = false;
    return S_OK;
}

HRESULT KestScenario::Reset(const char* start_label) {
    ResetPageTrees();
    local_ = NewCDBNode();
    ResetLocalVariables();
    ClearHistory();
    frames_.clear();
    // A block the last game left open must not be closed by this one.
    condition_scopes_.clear();
    save_point_ = SavePoint();
    SetVariable("%memory%", 0);
    if (start_label) return Go(start_label);
    return S_OK;
}

void KestScenario::SetLoadRequest(IGStream* stream) {
    load_request_.reset();
    if (stream) load_request_ = ref_ptr<IGStream>(stream);
}

HRESULT KestScenario::GetLoadRequest(IGStream** out) {
    if (!load_request_ || !out) return E_FAIL;
    load_request_->AddRef();
    *out = load_request_.get();
    return S_OK;
}
