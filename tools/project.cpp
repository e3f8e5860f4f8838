// brumetool check and tables: the player's two authoring aids run on a
// project folder, headless. A project folder holds the data folders the
// program mounts ("scenario", "pic", "se", "voice", "music", "score").
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/avg_director.h"
#include "app/data_folders.h"
#include "app/icon_pictures.h"
#include "app/title_pictures.h"
#include "app/title_sounds.h"
#include "core/class_ids.h"
#include "core/config_info.h"
#include "core/counter.h"
#include "core/creation.h"
#include "core/diag.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/sjis.h"
#include "platform/sound_output.h"
#include "platform/text_codec.h"
#include "platform/window_system.h"
#include "scenario/scenario.h"
#include "scenario/script_check.h"
#include "scenario/table_source.h"
#include "sound/music_mng.h"
#include "sound/pcm_interfaces.h"
#include "sound/se_mng.h"
#include "sprite/font_maker.h"
#include "store/cdb_node.h"
#include "store/csv_read.h"
#include "store/stream.h"
#include "tools/data_io.h"
#include "tools/picture_readers.h"
#include "tools/verbs.h"

using namespace brumetool;

namespace {

namespace fs = std::filesystem;

const char kCheckUsage[] =
    "usage: brumetool check PROJECT_DIR\n"
    "\n"
    "Runs the script check on the project in PROJECT_DIR: every row of every\n"
    "scenario table (those of a macro body, between #macro_begin and\n"
    "#macro_end, only for the overlays and transition rules they name by\n"
    "themselves), the files the data tables and pages name, and the\n"
    "entries no page uses. The data folders and archives are those the\n"
    "[archive] section of PROJECT_DIR/config.cfg names, as the program mounts\n"
    "them (without it, the folders named for their kind; one that holds\n"
    "none of the story's settings is named on standard error). The report is\n"
    "written to PROJECT_DIR/debug.txt (Shift-JIS), each error in it is also\n"
    "printed on standard error, and the progress is printed. A folder with no\n"
    "scenario/_project table, or one listing no table, fails. Every listed\n"
    "table is read as far as it can be; one that the program does not load\n"
    "(missing, refused, or after a refused one, where the program's loader\n"
    "stops) is named at the end of the report. Exit status 1 when the project\n"
    "cannot be loaded, a listed table does not load, a table says something\n"
    "as it is read (a column it does not know, or knows only without the\n"
    "spaces around its name or written in half-width characters, or names\n"
    "twice; a data table's number cell that holds no number, and a %no%\n"
    "cell that holds no whole number unless it begins with # or //, a\n"
    "comment row;\n"
    "a byte that is not Shift-JIS before a comma), the report holds an error\n"
    "(a row that reported, such as a page's number cell that holds no\n"
    "number; a file not found; anything the program reported while the check\n"
    "set up and ran, such as an archive the settings name that is missing, or\n"
    "a title's own picture or sound it cannot read; an entry no page uses is\n"
    "none), or the report cannot be written; 0 when clean.\n";

const char kTablesUsage[] =
    "usage: brumetool tables PROJECT_DIR OUT\n"
    "\n"
    "Packs the project's table tree (the entry \"tabledata\") and every scenario\n"
    "table that \"project/files\" lists (read from PROJECT_DIR/scenario, one\n"
    "entry each in the packed table form) into the archive OUT. The program\n"
    "does not read this archive: it reads the tables from its scenario folder.\n"
    "Every listed table that does not load or cannot be read is named; then\n"
    "nothing is written and the exit status is 1. So it is when a table, a\n"
    "scenario table or a data table, has a byte that is not Shift-JIS before\n"
    "a comma, CR, LF or quote (read with it as one character, so a cell ends\n"
    "later than meant): the byte is named with its table and row, as brumetool\n"
    "check names it.\n";

// What became of one table that "project/files" lists, with what the
// player said reading it (Shift-JIS).
struct ListedTable {
    ScenarioTableOutcome outcome;
    std::vector<std::string> messages;
};

// A player on the project folder, with the player's message boxes answered
// instead of shown.
class ProjectScope {
public:
    // dir is a full path (UTF-8); `notes` takes what is said that is no
    // fault (standard error when the verb's OUT is its standard output).
    ProjectScope(const char* verb, const std::string& dir, FILE* notes = stdout)
        : verb_(verb), notes_(notes), folder_(dir) {
        // A box's text is on standard error already, said by the box itself.
        platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            if (capture_) capture_->push_back(r.text);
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

    // False when the player cannot be made, the data tables do not load
    // (their message is printed already), or the project holds no story:
    // then Fault() says why when there is more to say.
    bool Load() {
        if (FAILED(RegisterScenarioFactory())) return false;
        ref_ptr<IUnknown> made;
        if (FAILED(GetInterfaceManager()->CreateInstance(CLSID_KestScenario, made.out_ptr()))) return false;
        player_ = ref_ptr<KestScenario>(dynamic_cast<KestScenario*>(made.get()));
        if (!player_) return false;
        // The project's folder is the program's: the settings file there
        // names each data folder or archive relative to it, and without
        // one the folders are looked for there by their own names.
        std::error_code ec;
        fs::current_path(fs::path(folder_), ec);
        if (ec) return false;
        const ConfigInfo config(File("config.cfg").c_str());
        TellSettingsFile(config);
        ref_ptr<IGCDBNode> settings = NewCDBNode();
        {
            const MountWatch watch(this);
            ApplyDataFolders(config, settings.get());
            if (FAILED(player_->Initialize(settings.get(), false))) return false;
        }
        // A folder with no story in it is no project that passes: a build
        // pointed at the wrong folder must fail.
        std::string list;
        if (!OpenScenarioTable("_project", &list)) {
            fault_ = "it has no table list (" + list + ", or .bcs): is it a project folder?";
            return false;
        }
        if (player_->GetTableCDB()->GetStringArray("project/files")->GetCount() == 0) {
            fault_ = platform::SjisToUtf8(list) + " lists no scenario table";
            return false;
        }
        LoadTables();
        // As the program mounts them: after the story's tables are read.
        const MountWatch watch(this);
        MountExtraArchives(config.Read("archive/add"));
        return true;
    }
    // What the program said, not in a box, of the data folders and archives
    // as they were mounted (one missing, an extra archive without its
    // alias): the tables' own messages are told apart, as boxes.
    const std::vector<KestFault>& MountFaults() const { return mount_faults_; }
    KestScenario* player() { return player_.get(); }
    const std::string& Fault() const { return fault_; }
    const std::vector<ListedTable>& tables() const { return tables_; }
    // The listed tables that the program does not load.
    int Failures() const {
        return int(std::count_if(tables_.begin(), tables_.end(),
                                 [](const ListedTable& t) { return !t.outcome.LoadsInProgram(); }));
    }
    // A file of the project folder, in the system's spelling.
    std::string File(const char* name) const { return dir_ + name; }

private:
    // Keeps the faults said outside a box while it lives.
    class MountWatch {
    public:
        explicit MountWatch(ProjectScope* scope)
            : watch_([scope](const KestFault& f) {
                  if (!f.on_stderr) scope->mount_faults_.push_back(f);
              }) {}

    private:
        KestFaultWatch watch_;
    };

    // The settings file as the program judges it. A project needs none (the
    // folders named for their kind are read), but one that holds none of
    // the story's settings is named as the program names it.
    void TellSettingsFile(const ConfigInfo& config) const {
        std::string why;
        const SettingsFileState state = CheckSettingsFile(config, &why);
        const std::string named = platform::SjisToUtf8(config.Path());
        if (state == SettingsFileState::kMissing)
            std::fprintf(notes_,
                         "no config.cfg in %s: the data folders named for their kind are read, no archive is mounted\n",
                         folder_.c_str());
        else if (state != SettingsFileState::kSettings)
            std::fprintf(stderr,
                         "brumetool %s: %s %s: the story's settings are missing, so with no archive list the story's "
                         "archives are not mounted; the data folders named for their kind are read\n",
                         verb_, named.c_str(), SettingsFileFault(state, why).c_str());
    }

    // Every listed table, each read as far as it can be, so that one slip
    // hides nothing after it: the check sees every label and row. The
    // loader says beside each what the program makes of it.
    void LoadTables() {
        std::vector<std::vector<std::string>> messages(
            size_t(player_->GetTableCDB()->GetStringArray("project/files")->GetCount()));
        std::vector<ScenarioTableOutcome> outcomes =
            player_->LoadTableList(false, TableListReading::kEveryTable, [&](size_t i) {
                capture_ = i < messages.size() ? &messages[i] : nullptr;
            });
        capture_ = nullptr;
        for (size_t i = 0; i < outcomes.size(); ++i)
            tables_.push_back({std::move(outcomes[i]), i < messages.size() ? std::move(messages[i])
                                                                            : std::vector<std::string>()});
    }

    const char* verb_;
    FILE* notes_;
    std::string folder_;  // UTF-8
    std::string fault_;   // UTF-8
    std::string dir_;
    ref_ptr<IGCounter> clock_;
    ref_ptr<KestScenario> player_;
    std::vector<ListedTable> tables_;
    std::vector<std::string>* capture_ = nullptr;
    std::vector<KestFault> mount_faults_;
};

// The check's report's last part: the listed tables that did not load, and
// what the player said about any table while reading it (data_notes: of
// the data tables); "" when there is nothing to say.
std::string TablesSection(const std::vector<ListedTable>& tables, const std::vector<std::string>& data_notes) {
    using State = ScenarioTableOutcome::State;
    std::string text;
    for (const std::string& note : data_notes) text += KestFormat(SJIS("[テーブル読み込みエラー]:%s\n"), note.c_str());
    for (const ListedTable& t : tables) {
        const char* name = t.outcome.name.c_str();
        for (const std::string& message : t.messages)
            text += KestFormat(SJIS("[テーブル読み込みエラー]:%s:%s\n"), name, message.c_str());
        switch (t.outcome.state) {
            case State::kLoaded:
            case State::kNotRead:
                if (t.outcome.after_refusal) text += KestFormat(SJIS("[テーブル未読み込み]:%s\n"), name);
                break;
            case State::kMissing:
                text += KestFormat(SJIS("[テーブルが存在しない]:%s\n"), name);
                break;
            case State::kRefused:
                if (t.messages.empty()) text += KestFormat(SJIS("[テーブル読み込みエラー]:%s\n"), name);
                break;
        }
    }
    return text.empty() ? text : SJIS("\r\n\r\n§テーブル読み込みチェック\r\n") + text;
}

// One line on standard error for each listed table that did not load.
void NameFailedTables(const char* verb, const std::vector<ListedTable>& tables) {
    using State = ScenarioTableOutcome::State;
    for (const ListedTable& t : tables) {
        const std::string name = platform::SjisToUtf8(t.outcome.name);
        switch (t.outcome.state) {
            case State::kLoaded:
            case State::kNotRead:
                if (t.outcome.after_refusal)
                    std::fprintf(stderr,
                                 "brumetool %s: table (%s) is not loaded by the program: an earlier table was "
                                 "refused\n",
                                 verb, name.c_str());
                break;
            case State::kMissing:
                std::fprintf(stderr, "brumetool %s: table (%s) is listed but not in the scenario folder\n", verb,
                             name.c_str());
                break;
            case State::kRefused:
                std::fprintf(stderr, "brumetool %s: table (%s) was refused by the loader\n", verb, name.c_str());
                break;
        }
    }
}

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

// The sound objects as the program publishes them, on a device that plays
// and keeps nothing, so that the check's director registers its text tick
// as it does in play and the title's own sounds are opened as the program
// opens them: what the program says of a sound it cannot play is then said
// while the check listens.
class TitleSoundsScope {
public:
    TitleSoundsScope() {
        // No output device is opened: the mixer renders only when asked.
        platform::StartSoundCapture();
        device_ = NewById<IGPcmDevice>(CLSID_KestPcmDevice);
        se_ = NewById<IGSeMng>(CLSID_KestSeMng);
        music_ = NewById<IGMusicMng>(CLSID_KestMusicMng);
        if (!device_ || !se_ || !music_) return;
        device_->Init(nullptr);
        se_->Init(device_.get());
        music_->Init(device_.get());
        GetInterfaceManager()->SetInterface(KEY_PcmDevice, device_.get());
        GetInterfaceManager()->SetInterface(KEY_SeMng, se_.get());
        GetInterfaceManager()->SetInterface(KEY_MusicMng, music_.get());
        published_ = true;
    }
    ~TitleSoundsScope() {
        if (published_) {
            for (const GUID& key : {KEY_MusicMng, KEY_SeMng, KEY_PcmDevice})
                GetInterfaceManager()->SetInterface(key, nullptr);
            music_->Stop(0);
            se_->StopAll();
        }
        if (device_) device_->Term();
    }
    TitleSoundsScope(const TitleSoundsScope&) = delete;
    TitleSoundsScope& operator=(const TitleSoundsScope&) = delete;

    // The interface sounds of the start-up and the title screen's music.
    void OpenTitleSounds() {
        if (!published_) return;
        RegisterInterfaceSounds(se_.get());
        music_->PlayFile(kTitleMusicFile, true, 0, 0, 0);
        music_->Stop(0);
    }

private:
    ref_ptr<IGPcmDevice> device_;
    ref_ptr<IGSeMng> se_;
    ref_ptr<IGMusicMng> music_;
    bool published_ = false;
};

bool IsFolder(const char* path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// The path made full against the current folder, which the verbs change.
std::string FullPath(const char* path) {
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    return ec ? std::string(path) : full.string();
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
    ProjectScope project("check", FullPath(argv[1]));
    if (!project.Load()) {
        if (!project.Fault().empty()) return DataError("check", "%s: %s", argv[1], project.Fault().c_str());
        return DataError("check", "the project in %s cannot be loaded", argv[1]);
    }

    // From here on, whatever any part of the program reports is the
    // check's, the set-up below included.
    KestScriptCheck check(project.player());
    for (const KestFault& fault : project.MountFaults()) check.AddFault(fault);
    TitleSoundsScope sounds;
    sounds.OpenTitleSounds();
    // The pictures are read as the program reads them from here on: the
    // pages' own, the text window's frame, whose layers are the boxes a
    // page's text and name must fit (read as the director opens), and the
    // gaiji sheets the page font takes its kana from (read as it takes the
    // player). Without them every page would fit.
    PictureReaders pictures;
    // The logo's and the title screen's pictures, opened as the program
    // opens them before the story starts.
    for (const char* title_picture : kTitlePictures) LoadBgByName(title_picture, kPictureCacheTag);
    // And the window's icons, which the program sets as it opens its window.
    for (const char* icon : kIconPictures) LoadBgByName(icon, kPictureCacheTag);
    // The title's director in its check mode, as the program runs the check;
    // its message window's text needs a font maker with the sets the program
    // registers: the engine's defaults here, the director's own as it takes
    // the player.
    ref_ptr<KestFontMaker> fonts(new KestFontMaker);
    RegisterDefaultFontSets(fonts.get());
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
    // Where an author looks, in the terminal's encoding.
    options.finding = [](const std::string& line) {
        std::fprintf(stderr, "brumetool check: %s\n", platform::SjisToUtf8(line).c_str());
    };
    // Written with the check's own part, in one write: a pipe's reader gets
    // the whole report.
    options.closing = [&] { return TablesSection(project.tables(), project.player()->DataTableNotes()); };
    const HRESULT hr = check.Run(director.get(), options);
    director->ClearPlayer();
    director->Close();
    const std::string where = platform::SjisToUtf8(report);
    const std::vector<std::string>& data_notes = project.player()->DataTableNotes();
    // Named with the cause, as every verb names a file it cannot write.
    const std::string& why = check.ReportFault();
    if (FAILED(hr))
        return DataError("check", "cannot write %s: %s", where.c_str(),
                         why.empty() ? "the report could not be made" : why.c_str());
    std::fputs(platform::SjisToUtf8(check.Progress()).c_str(), stdout);
    std::printf("report written to %s\n", where.c_str());
    // A check of part of the project is no pass.
    int status = 0;
    if (const int failed = project.Failures()) {
        NameFailedTables("check", project.tables());
        status = DataError("check", "%d of %zu listed tables are not loaded by the program; see %s", failed, project.tables().size(),
                           where.c_str());
    }
    // A table the program loads but says something of as it reads it (a
    // column it does not know, a label on a row without a line number, a
    // byte that takes the comma after it): the program shows that to its
    // reader.
    int told = int(data_notes.size());
    for (const ListedTable& t : project.tables())
        if (t.outcome.state == ScenarioTableOutcome::State::kLoaded) told += int(t.messages.size());
    if (told)
        status = DataError("check", "reading the tables gave %d message%s; see %s", told, told == 1 ? "" : "s",
                           where.c_str());
    // So that a build stops on a script error.
    if (const int errors = check.Errors())
        status = DataError("check", "the report holds %d error%s; see %s", errors, errors == 1 ? "" : "s",
                           where.c_str());
    return status;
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
    // Taken before the project's folder becomes the current one.
    const std::string out = FullPath(argv[2]);
    ProjectScope project("tables", FullPath(argv[1]), SummaryStream(out));
    if (!project.Load()) {
        if (!project.Fault().empty()) return DataError("tables", "%s: %s", argv[1], project.Fault().c_str());
        return DataError("tables", "the project in %s cannot be loaded", argv[1]);
    }
    // The archive must not hold a table the program refuses.
    if (const int failed = project.Failures()) {
        NameFailedTables("tables", project.tables());
        return DataError("tables", "%d of %zu listed tables are not loaded by the program; %s was not written", failed,
                         project.tables().size(), argv[2]);
    }
    // Nor cells a lead byte moved, which the loader named as it read them.
    int misread = project.player()->DataTablesWithStrayLeads();
    for (const auto& [number, file] : project.player()->Files())
        if (file->reader && !file->reader->StrayLeads().empty()) ++misread;
    if (misread)
        return DataError("tables",
                         "%d table%s a byte that is not Shift-JIS before a comma, CR, LF or quote (named above); %s "
                         "was not written",
                         misread, misread == 1 ? " has" : "s have", argv[2]);
    if (FAILED(project.player()->CompileTables(platform::Utf8ToSjis(out).c_str())))
        return DataError("tables", "%s was not written", argv[2]);
    std::fprintf(SummaryStream(out), "tables written to %s\n", argv[2]);
    return 0;
}

}  // namespace

BRUMETOOL_VERB(check, "check", "run the script check on a project, writing debug.txt", RunCheck);
BRUMETOOL_VERB(tables, "tables", "pack a project's tables into one archive", RunTables);
