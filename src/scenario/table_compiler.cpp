// The table compiler: the table tree and every scenario table of the
// project packed into one archive, an authoring aid (the program reads
// the tables themselves, not this archive). A table that cannot be read
// or an archive that cannot be written is reported and fails the
// compile: the archive must not hold an empty table in its place.
#include <string>
#include <utility>
#include <vector>

#include "core/class_ids.h"
#include "core/diag.h"
#include "core/instance_mng.h"
#include "core/sjis.h"
#include "platform/text_codec.h"
#include "scenario/scenario.h"
#include "scenario/table_source.h"
#include "store/archive.h"
#include "store/csv_read.h"
#include "store/file_replace.h"

HRESULT KestScenario::CompileTables(const char* archive_file_name) {
    bool ok = true;
    ref_ptr<KestMemStream> tree(new KestMemStream());
    if (table_) {
        table_->Save(tree.get());
    } else {
        NewCDBNode()->Save(tree.get());
    }

    // Read as the player reads them: the ".csv" in the "scenario" folder,
    // else the compiled ".bcs".
    std::vector<std::pair<std::string, ref_ptr<KestMemStream>>> tables;
    auto* files = table_ ? dynamic_cast<IGCDBDataStringArray*>(table_->FindData("project/files")) : nullptr;
    if (files && files->GetType() == KEST_CDB_TYPE_STRING_ARRAY) {
        for (int32_t i = 0; i < files->GetCount(); ++i) {
            const std::string name = files->GetValue(i) ? files->GetValue(i) : "";
            ref_ptr<KestCsvRead> table(new KestCsvRead());
            const ref_ptr<IGStream> source = OpenScenarioTable(name, nullptr);
            if (!source || !table->Load(source.get())) {
                ShowScriptMessage(SJIS("テーブルが読み込めません(%s)"), name.c_str());
                ok = false;
            }
            ref_ptr<KestMemStream> bcs(new KestMemStream());
            table->SaveBcs(bcs.get());
            tables.emplace_back(name, bcs);
        }
    }

    // Nothing is written over an earlier archive unless every table read.
    if (!ok) return E_FAIL;
    ref_ptr<IGArchive> archive = NewById<IGArchive>(CLSID_KestArchive2);
    const char* target = archive_file_name ? archive_file_name : "";
    platform::WriteOutcome outcome;
    outcome.reason = "the archive class is not available";
    if (archive) outcome = ReplaceFileWith(target, [&](IGStream* file) {
        if (FAILED(archive->BeginCreateOnStream(file))) return false;
        tree->Seek(0);
        bool added = SUCCEEDED(archive->AddEntry("tabledata", tree.get(), 0));
        for (auto& [name, bcs] : tables) {
            bcs->Seek(0);
            added = SUCCEEDED(archive->AddEntry(name.c_str(), bcs.get(), 0)) && added;
        }
        return SUCCEEDED(archive->FinishCreate()) && added;
    });
    if (!outcome.ok) {
        // With its cause, as every file the program cannot write is named.
        ShowScriptMessage(SJIS("アーカイブが作成できません(%s: %s)"), target,
                          platform::Utf8ToSjis(outcome.reason).c_str());
        return E_FAIL;
    }
    return S_OK;
}
