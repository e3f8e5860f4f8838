// The save folder: listing its saves by title, and the automatic saves
// with their rotation. Saves beyond a kind's limit go to the user's trash,
// never straight to deletion, so a reader can still get one back.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/data_notice.h"
#include "core/diag.h"
#include "core/diag_hooks.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/local_time.h"
#include "platform/path.h"
#include "platform/trash.h"
#include "scenario/sjis_text.h"
#include "scenario/scenario.h"
#include "store/file_replace.h"

namespace {

// "ss" and the fifteen digits of an automatic save's time stamp, then
// ".sav.tmp": the temporary file of an automatic save whose write was
// interrupted. Each automatic save has a new name, so no later write goes
// over it; nothing else in the folder has this name.
bool IsAutoSaveTemporary(const std::string& name) {
    static constexpr char kTail[] = ".sav.tmp";
    constexpr size_t kDigits = 15;
    if (name.size() != 2 + kDigits + sizeof kTail - 1 || name.compare(0, 2, "ss") != 0) return false;
    for (size_t i = 2; i < 2 + kDigits; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return name.compare(2 + kDigits, std::string::npos, kTail) == 0;
}

}  // namespace

HRESULT KestScenario::SetSaveTitle(const char* title) {
    if (save_folder_.empty()) return S_OK;
    save_title_.clear();
    if (title) save_title_ = title;
    return S_OK;
}

bool KestScenario::FindNextSaveFile(SaveFileInfo* out) {
    if (!out) return false;
    if (!save_search_open_) {
        std::vector<platform::FoundFile> entries;
        if (!platform::ListFilesWithSuffix(save_folder_, ".sav", &entries) || entries.empty()) return false;
        save_search_entries_ = std::move(entries);
        save_search_next_ = 0;
        save_search_open_ = true;
    }
    while (save_search_next_ < save_search_entries_.size()) {
        const platform::FoundFile& found = save_search_entries_[save_search_next_++];
        const std::string path = save_folder_ + found.name;
        if (path.size() + 1 > sizeof out->path) continue;
        ref_ptr<KestFileStream> file(new KestFileStream());
        if (!file->Open(path.c_str(), "rb")) continue;
        SaveHeader header;
        if (FAILED(ReadSaveHeader(file.get(), &header))) continue;
        if (!save_title_.empty() && SaveHeaderText(header.title) != save_title_) continue;
        std::memcpy(out->path, path.c_str(), path.size() + 1);
        out->last_write_low = static_cast<uint32_t>(found.last_write);
        out->last_write_high = static_cast<uint32_t>(found.last_write >> 32);
        return true;
    }
    return false;
}

HRESULT KestScenario::EndFindSaveFile() {
    save_search_open_ = false;
    save_search_entries_.clear();
    save_search_next_ = 0;
    return S_OK;
}

int KestScenario::AutoSave(const char* kind) {
    if (save_folder_.empty() || !kind) return 0;
    IGCDBDataString* limit_value =
        global_ ? global_->FindDataString(KestFormat("/config/system/max_save/%s", kind).c_str()) : nullptr;
    const std::string limit_text = limit_value ? limit_value->GetValue() : "";
    const bool infinite = limit_text == "infinite";
    const int limit = infinite ? 0 : ReadLeadingInt(limit_text);

    if (infinite || limit >= 1) {
        // Made before any name is taken: with nothing to save no empty file
        // is left behind.
        SaveImage image;
        if (SUCCEEDED(MakeSaveImage(kind, &image))) {
            platform::RemoveStaleTemporaries(platform::ResolveLinuxPath(save_folder_), IsAutoSaveTemporary);
            const platform::LocalTime t = platform::GetLocalTime();
            bool written = false;
            std::string failed, reason;
            for (int n = 0; n < 10 && !written; ++n) {
                const std::string name =
                    save_folder_ + KestFormat("ss%04d%02d%02d%02d%02d%02d%01d.sav", t.year, t.month, t.day, t.hour,
                                              t.minute, t.second, n);
                if (platform::FindPath(name) != platform::PathKind::kMissing) continue;
                platform::Sleep(1);
                const platform::WriteOutcome outcome = ReplaceFileWith(
                    name.c_str(), [&](IGStream* file) { return SUCCEEDED(WriteSaveImage(file, image)); });
                written = outcome.ok;
                if (!written && failed.empty()) failed = name, reason = outcome.reason;
            }
            // Ten names taken in one second is no failure of the disk.
            if (!written && !failed.empty()) NoteWriteFailure(failed, reason);
            if (!written) return 0;
        }
    }
    if (infinite) return 0;

    // Only valid saves titled with the kind count; their fixed-width time
    // stamps sort the oldest first.
    EndFindSaveFile();
    SetSaveTitle(kind);
    std::vector<std::string> paths;
    SaveFileInfo info;
    while (FindNextSaveFile(&info)) paths.push_back(info.path);
    EndFindSaveFile();
    std::sort(paths.begin(), paths.end());
    size_t drop = 0;
    while (paths.size() - drop > static_cast<uint32_t>(limit)) {
        if (!platform::MoveToTrash(paths[drop]))
            KestDebugOutput(KestFormat("auto save %s could not be moved to the trash; kept\n", paths[drop].c_str())
                                .c_str());
        ++drop;
    }
    return 0;
}
