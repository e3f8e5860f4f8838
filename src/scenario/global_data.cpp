// The global save data: the player's global tree (settings, global
// variables, the application's name) kept in one sealed file.
#include <cstring>
#include <utility>

#include "core/data_notice.h"
#include "platform/path.h"
#include "scenario/scenario.h"
#include "store/cdb_node.h"
#include "store/seal_stream.h"

namespace {

// The system tree's "global_savedata/filename", "" for none.
std::string GlobalDataFile(IGCDBNode* system) {
    IGCDBDataString* name = system ? system->FindDataString("global_savedata/filename") : nullptr;
    return name ? name->GetValue() : "";
}

// Makes the folder of the file (a system path) when missing.
bool MakeFolderOf(const std::string& file, std::string* reason) {
    const std::string folder = platform::ParentFolder(platform::ResolveLinuxPath(file));
    return folder == "." || folder == "/" || platform::MakeFolder(folder, reason);
}

std::string AppName(IGCDBNode* tree) {
    IGCDBDataString* name = tree ? tree->FindDataString("app/name") : nullptr;
    return name ? name->GetValue() : "";
}

}  // namespace

HRESULT KestScenario::SaveGlobalData() {
    global_writer_.ReportFailures();
    const std::string file = GlobalDataFile(system_.get());
    if (file.empty() || !global_) return S_OK;
    ref_ptr<KestSealStream> seal(new KestSealStream());
    global_->Save(seal.get());
    seal->DrawHeaderRandom();
    // Its folder may have been dropped with the other empty ones; making it
    // is cheap and its failure is told at once.
    std::string reason;
    if (!MakeFolderOf(file, &reason)) {
        NoteWriteFailure(file, "its folder could not be made: " + reason);
        return E_FAIL;
    }
    // Written beside the old file and renamed over it, off the frame: the
    // writes sync the disk, which can hold up a frame for tens of ms. A
    // failed write keeps the last good data; data unchanged since the last
    // write (a run begun and ended without a setting changed) are not
    // written again.
    global_writer_.Write(std::move(seal), file);
    return S_OK;
}

void KestScenario::FinishGlobalDataWrites() { global_writer_.Finish(); }

HRESULT KestScenario::LoadGlobalData() {
    // What is read is what was last handed over.
    global_writer_.Finish();
    const std::string file = GlobalDataFile(system_.get());
    if (file.empty() || !global_) return E_FAIL;
    ref_ptr<IGCDBNode> loaded = NewCDBNode();
    ref_ptr<KestSealStream> seal(new KestSealStream());
    if (!loaded || !seal->Open(file.c_str(), true)) return E_FAIL;
    seal->Seek(0);
    // A seal around something that is not a tree must not pass the name
    // check as an empty tree and wipe the settings.
    if (loaded->Load(seal.get()) <= 0) return E_FAIL;
    if (AppName(loaded.get()) != AppName(system_.get())) return E_FAIL;
    global_->CopyFrom(loaded.get());
    return S_OK;
}
