// brumetool check and tables: the player's two authoring aids run on a
// project folder, headless. A project folder holds the data folders the
// program mounts ("scenario", "pic", "se", "voice", "music", "score").
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/avg_director.h"
#include "core/class_ids.h"
#include "core/counter.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "platform/text_codec.h"
#include "platform/window_system.h"
#include "scenario/scenario.h"
#include "sprite/font_maker.h"
#include "store/cdb_node.h"
#include "tools/data_io.h"
#include "tools/verbs.h"

using namespace brumetool;

namespace {

namespace fs = std::filesystem;

const char kCheckUsage[] =
    "usage: brumetool check PROJECT_DIR\n"
    "\n"
    "Runs the script check on the project in PROJECT_DIR: every row of every\n"
    "scenario table, the files the data tables name, and the entries no page\n"
    "uses. The report is written to PROJECT_DIR/debug.txt (Shift-JIS) and the\n"
    "progress is printed. Exit status 1 when the project cannot be loaded or\n"
    "the report cannot be written.\n";

const char kTablesUsage[] =
    "usage: brumetool tables PROJECT_DIR OUT\n"
    "\n"
    "Packs the project's table tree and every scenario table that\n"
    "\"project/files\" lists (read from PROJECT_DIR/scenario) into the archive\n"
    "OUT, as a release carries them. Every table that cannot be read is\n"
    "named; then nothing is written and the exit status is 1.\n";

// The data folders a project mounts, as the program's settings name them.
const char* const kDataFolders[] = {"scenario", "pic", "se", "voice", "music", "score"};

// A player on the project folder, with the player's message boxes printed
// as lines of the verb (standard error) instead of shown.
class ProjectScope {
public:
    ProjectScope(const char* verb, const std::string& dir) : verb_(verb) {
        platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            std::fprintf(stderr, "brumetool %s: %s\n", verb_, platform::SjisToUtf8(r.text).c_str());
            return platform::DefaultMessageBoxAnswer(r.type);
        });
        dir_ = platform::Utf8ToSjis(dir);
        if (!dir_.empty() && dir_.back() != '/') dir_ += '/';
        // The time base the director's layers and stands measure against.
        clock_ = NewById<IGCounter>(CLSID_KestCounter);
        if (clock_) {
            clock_->Reset(0);
            GetInterfaceManager()->SetInterface(KEY_Counter, clock_.get());
        }
    }
    ~ProjectScope() {
        if (player_) player_->Terminate();
        player_.reset();
        if (clock_) GetInterfaceManager()->SetInterface(KEY_Counter, nullptr);
        platform::SetMessageBoxHandler(nullptr);
    }
    ProjectScope(const ProjectScope&) = delete;
    ProjectScope& operator=(const ProjectScope&) = delete;

    // False when the player cannot be made or the data tables do not load
    // (their message is printed already).
    bool Load() {
        if (FAILED(RegisterScenarioFactory())) return false;
        ref_ptr<IUnknown> made;
        if (FAILED(GetInterfaceManager()->CreateInstance(CLSID_KestScenario, made.out_ptr()))) return false;
        player_ = ref_ptr<KestScenario>(dynamic_cast<KestScenario*>(made.get()));
        if (!player_) return false;
        ref_ptr<IGCDBNode> settings = NewCDBNode();
        for (const char* folder : kDataFolders)
            settings->GetString((std::string("folder/") + folder).c_str())->SetValue((dir_ + folder + "/").c_str());
        settings->GetString("folder/parts")->SetValue((dir_ + "pic/parts/").c_str());
        return SUCCEEDED(player_->Initialize(settings.get(), true));
    }
    KestScenario* player() { return player_.get(); }
    // A file of the project folder, in the system's spelling.
    std::string File(const char* name) const { return dir_ + name; }

private:
    const char* verb_;
    std::string dir_;
    ref_ptr<IGCounter> clock_;
    ref_ptr<KestScenario> player_;
};

// An object published under a key for the scope's life.
class PublishedScope {
public:
    PublishedScope(const GUID& key, IUnknown* object) : key_(key) { GetInterfaceManager()->SetInterface(key, object); }
    ~PublishedScope() { GetInterfaceManager()->SetInterface(key_, nullptr); }
    PublishedScope(const PublishedScope&) = delete;
    PublishedScope& operator=(const PublishedScope&) = delete;

private:
    GUID key_;
};

bool IsFolder(const char* path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

int RunCheck(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::fputs(kCheckUsage, stdout);
        return 0;
    }
    if (argc != 2) return UsageError(kCheckUsage, "check takes PROJECT_DIR");
    if (!IsFolder(argv[1])) return DataError("check", "%s is not a folder", argv[1]);
    RegistryScope registry;
    if (!registry.ok()) return DataError("check", "the interface registry cannot start");
    ProjectScope project("check", argv[1]);
    if (!project.Load()) return DataError("check", "the project in %s cannot be loaded", argv[1]);

    // The title's director in its check mode, as the program runs the check;
    // its message window's text needs a font maker.
    ref_ptr<KestFontMaker> fonts(new KestFontMaker);
    PublishedScope text_fonts(KEY_FontMakerText, fonts.get());
    PublishedScope director_fonts(KEY_FontMaker, fonts.get());
    ref_ptr<AvgDirector> director(new AvgDirector(1));
    director->Open();
    director->SetPlayer(project.player());
    ScriptCheckOptions options;
    const std::string report = project.File("debug.txt");
    options.report_path = report.c_str();
    options.retry_open = false;
    options.wait_for_key = false;
    const HRESULT hr = project.player()->RunScriptCheck(director.get(), options);
    director->ClearPlayer();
    director->Close();
    const std::string where = platform::SjisToUtf8(report);
    if (FAILED(hr)) return DataError("check", "cannot write %s", where.c_str());
    std::fputs(platform::SjisToUtf8(project.player()->CheckProgress()).c_str(), stdout);
    std::printf("report written to %s\n", where.c_str());
    return 0;
}

int RunTables(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::fputs(kTablesUsage, stdout);
        return 0;
    }
    if (argc != 3) return UsageError(kTablesUsage, "tables takes PROJECT_DIR and OUT");
    if (!IsFolder(argv[1])) return DataError("tables", "%s is not a folder", argv[1]);
    RegistryScope registry;
    if (!registry.ok()) return DataError("tables", "the interface registry cannot start");
    ProjectScope project("tables", argv[1]);
    if (!project.Load()) return DataError("tables", "the project in %s cannot be loaded", argv[1]);
    if (FAILED(project.player()->CompileTables(platform::Utf8ToSjis(argv[2]).c_str())))
        return DataError("tables", "%s was not written", argv[2]);
    std::printf("tables written to %s\n", argv[2]);
    return 0;
}

}  // namespace

BRUMETOOL_VERB(check, "check", "run the script check on a project, writing debug.txt", RunCheck);
BRUMETOOL_VERB(tables, "tables", "pack a project's tables into one archive", RunTables);
