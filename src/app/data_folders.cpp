#include "app/data_folders.h"

#include <vector>

#include "core/config_info.h"
#include "core/data_notice.h"
#include "core/diag.h"
#include "store/cdb_node.h"
#include "store/stream_mng.h"

void ApplyDataFolders(const ConfigInfo& config, IGCDBNode* settings) {
    const std::string pic = config.Read("archive/pic");
    // Without a "pic" the pictures are read from the folder of that name,
    // and so are the parts under it (not from "/parts/").
    const std::string parts = (pic.empty() ? std::string("pic") : pic) + "/parts/";
    if (IGStreamMng* streams = GetStreamMng()) {
        streams->SetMount("pic", pic.c_str());
        streams->SetMount("parts", parts.c_str());
    }
    if (!settings) return;
    for (const char* kind : {"scenario", "pic", "se", "voice", "music", "score"})
        settings->GetString((std::string("folder/") + kind).c_str())
            ->SetValue(config.Read((std::string("archive/") + kind).c_str()).c_str());
    settings->GetString("folder/parts")->SetValue(parts.c_str());
}

void MountExtraArchives(const std::string& list) {
    IGStreamMng* streams = GetStreamMng();
    std::string rest = list;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string entry = rest.substr(0, comma);
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        ref_ptr<IGStream> alias = OpenStream((entry + "/alias").c_str());
        if (!alias && !entry.empty()) {
            const char* what = MountPathMissing(entry) ? "is missing" : "has no \"alias\" member";
            NoteDataProblem(
                KestFormat("brume: the extra archive \"%s\" (archive/add) %s; not mounted", entry.c_str(), what));
        }
        if (!alias || !streams) continue;
        // The alias text names the mount as it stands, spaces and line ends
        // included; only the text before a zero byte counts.
        std::vector<char> text(size_t(alias->GetSize()) + 1, '\0');
        alias->Seek(0);
        alias->Read(text.data(), alias->GetSize());
        streams->AddMount(text.data(), entry.c_str());
    }
}
