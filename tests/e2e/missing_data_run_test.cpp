// The real program on the demo with pieces of its data taken away or
// damaged, as a new user might leave them: each absence or damage is named
// by its path (a file, a folder, an archive, a table and its row), once per
// run, on standard error and in the system log, while the program goes on
// where it can.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/support/program_run.h"
#include "platform/text_codec.h"

namespace {

namespace fs = std::filesystem;

class MissingDataRun : public e2e::ProgramRun {
protected:
    // The demo's folder `name` (a path inside a folder made the run's own
    // before it) as a folder of the run's own whose entries point at the
    // built ones, so single files can be replaced or removed.
    void OwnFolder(const std::string& name) {
        fs::remove(dir_ / name);
        fs::create_directory(dir_ / name);
        for (const auto& e : fs::directory_iterator(e2e::ProgramDir() / name)) {
            if (e.is_directory()) fs::create_directory_symlink(e.path(), dir_ / name / e.path().filename());
            else fs::create_symlink(e.path(), dir_ / name / e.path().filename());
        }
    }
    // The built file replaced by its first `keep` bytes.
    void Cut(const fs::path& relative, size_t keep) {
        std::string bytes = ReadText(e2e::ProgramDir() / relative);
        bytes.resize(std::min(bytes.size(), keep));
        fs::remove(dir_ / relative);
        WriteText(dir_ / relative, bytes);
    }
    // Starts the game from the title and reads on for a few pages.
    int PlayAWhile() {
        return Run("0 clock hand 20\n520 key Return down\n520 key Return up\n"
                   "900 key Return down\n900 key Return up\n1000 key Return down\n1000 key Return up\n"
                   "1200 close\n",
                   240);
    }
};

// Missing, or emptied (as a crash can leave it): one line names the
// settings file, and the program runs on its defaults, its module beside it,
// then writes its settings back.
TEST_F(MissingDataRun, WithoutSettingsTheFileIsNamedOnceAndTheDefaultsRun) {
    // The story is there: without it the program would end after its logos.
    UseDemoData();
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty" : "missing");
        fs::remove(dir_ / "config.cfg");
        if (empty) WriteText(dir_ / "config.cfg", "");
        fs::remove(dir_ / "log_system.txt");
        const int rc = Run("0 clock hand 20\n100 close\n", 60);
        EXPECT_EQ(rc, 0);
        const std::string err = ReadText(dir_ / "stderr.txt");
        const std::string log = ReadText(dir_ / "log_system.txt");
        const std::string line = empty ? "config.cfg\" holds no settings; running on the defaults"
                                       : "the settings file \"config.cfg\" is in neither";
        EXPECT_EQ(Count(err, line), 1) << err;
        EXPECT_EQ(Count(log, line), 1) << log;
        EXPECT_EQ(Count(err, "必要モジュールの呼び出しに失敗しました"), 0) << err;
        EXPECT_NE(ReadText(dir_ / "config.cfg").find("screen=window"), std::string::npos);
    }
}

TEST_F(MissingDataRun, MissingFoldersArchiveAndTablesAreNamedOnce) {
    UseDemoData();
    UseDemoConfig();
    for (const char* gone : {"se", "music", "extra.arc"}) fs::remove(dir_ / gone);
    OwnFolder("scenario");
    fs::remove(dir_ / "scenario" / "slope.csv");
    fs::remove(dir_ / "scenario" / "lighthouse.csv");
    WriteText(dir_ / "scenario" / "lighthouse.csv", std::string("\x01\x02garbage,\x7f\r\n\xff\xfe,,\r\n", 20));
    // Without its tables the story cannot be played: the program ends after
    // its logos.
    EXPECT_EQ(Run("0 clock hand 20\n", 240), 1) << ReadText(dir_ / "stderr.txt");
    ExpectToldOnce({"no folder or archive \"se\" for the se data", "no folder or archive \"music\" for the music data",
                    "the extra archive \"extra.arc\" (archive/add) is missing",
                    "the scenario table \"scenario/slope.csv\" (or .bcs) listed in _project is missing",
                    // The damaged table: the file, what is wrong, and what goes with it.
                    "the scenario table \"scenario/lighthouse.csv\" is refused (its first row names no \"%seq%\"",
                    "it and the 2 tables listed after it in _project are not loaded",
                    "the story could not be loaded (see above); the program ends"});
    const std::string err = ReadText(dir_ / "stderr.txt");
    // The damaged table's message names it and the row.
    EXPECT_GE(Count(err, "[lighthouse(0)] lineは必須です"), 1) << err;
    // What is there is not reported.
    EXPECT_EQ(Count(err, "\"voice\""), 0) << err;
    EXPECT_EQ(Count(err, "scenario/opening.csv"), 0) << err;
}

TEST_F(MissingDataRun, WithoutTheScenarioFolderTheFolderAndTheProjectAreNamed) {
    UseDemoData();
    UseDemoConfig();
    fs::remove(dir_ / "scenario");
    EXPECT_EQ(Run("0 clock hand 20\n", 240), 1) << ReadText(dir_ / "stderr.txt");
    ExpectToldOnce({"no folder or archive \"scenario\" for the scenario data",
                    "the project table \"scenario/_project.csv\" (or .bcs) is missing",
                    "the story could not be loaded (see above); the program ends"});
}

// Every table ended by LF alone, as Linux editors write them: the story is
// found and plays as with the CR LF the tools write.
TEST_F(MissingDataRun, TablesWithLfLineEndsPlay) {
    UseDemoData();
    UseDemoConfig();
    OwnFolder("scenario");
    for (const auto& e : fs::directory_iterator(e2e::ProgramDir() / "scenario")) {
        if (e.path().extension() != ".csv") continue;
        std::string text = ReadText(e.path());
        std::erase(text, '\r');
        fs::remove(dir_ / "scenario" / e.path().filename());
        WriteText(dir_ / "scenario" / e.path().filename(), text);
    }
    ASSERT_EQ(PlayAWhile(), 0) << ReadText(dir_ / "stderr.txt");
    const std::string err = ReadText(dir_ / "stderr.txt");
    EXPECT_EQ(Count(err, "指定ラベルが見つからない"), 0) << err;
    EXPECT_EQ(Count(err, "table"), 0) << err;
}

// The story's first table left in UTF-8, with a byte order mark, or with a
// quote never closed: named for what it is (not for the columns it would
// lack), and the story, which cannot be played, ends the program after its
// logos with status 1.
TEST_F(MissingDataRun, AStoryTableThatDoesNotReadIsNamedAndTheProgramEnds) {
    UseDemoData();
    UseDemoConfig();
    OwnFolder("scenario");
    const std::string opening = ReadText(e2e::ProgramDir() / "scenario" / "opening.csv");
    int rows = 0;
    for (size_t at = opening.find("\r\n"); at != std::string::npos; at = opening.find("\r\n", at + 1)) ++rows;
    const std::string quote_row = std::to_string(rows);
    const struct {
        std::string text;
        std::string box;
        std::string fault;
    } cases[] = {
        {platform::SjisToUtf8(opening),
         "[opening(0)] the table is UTF-8, not Shift-JIS; brumetool sjis writes it as Shift-JIS",
         "is refused (it is UTF-8, not Shift-JIS"},
        {"\xEF\xBB\xBF" + opening, "[opening(0)] the table begins with a UTF-8 byte order mark",
         "is refused (it begins with a UTF-8 byte order mark"},
        {opening + "99,,\"open,\r\n",
         "[opening(" + quote_row + ")] the table has a quote opened in row " + quote_row + " that is never closed",
         "is refused (it has a quote opened in row " + quote_row + " that is never closed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        fs::remove(dir_ / "scenario" / "opening.csv");
        WriteText(dir_ / "scenario" / "opening.csv", c.text);
        fs::remove(dir_ / "log_system.txt");
        EXPECT_EQ(Run("0 clock hand 20\n", 240), 1) << ReadText(dir_ / "stderr.txt");
        const std::string err = ReadText(dir_ / "stderr.txt");
        EXPECT_GE(Count(err, c.box), 1) << err;
        EXPECT_EQ(Count(err, "は必須です"), 0) << err;
        ExpectToldOnce({"the scenario table \"scenario/opening.csv\" " + c.fault,
                        "the story could not be loaded (see above); the program ends"});
    }
}

TEST_F(MissingDataRun, ADamagedPictureAndSoundAreNamed) {
    UseDemoData();
    UseDemoConfig();
    OwnFolder("pic");
    OwnFolder("pic/bg");
    Cut(fs::path("pic") / "bg" / "bg01.pgx", 300);
    OwnFolder("voice");
    Cut(fs::path("voice") / "nagi_001.wav", 30);
    ASSERT_EQ(PlayAWhile(), 0) << ReadText(dir_ / "stderr.txt");
    const std::string err = ReadText(dir_ / "stderr.txt");
    EXPECT_GE(Count(err, "ロード失敗 Load (8004a001) (pic/bg/bg01.pgx)"), 1) << err;
    ExpectToldOnce({"the sound file \"voice/nagi_001.wav\" could not be read"});
}

// Files cut short, as an interrupted copy leaves them: the stand of the
// story's first speaker and her first voice. Each is named with what is
// wrong while the story plays on without them.
TEST_F(MissingDataRun, ACutStandFileAndACutVoiceAreNamed) {
    UseDemoData();
    UseDemoConfig();
    OwnFolder("pic");
    OwnFolder("pic/st");
    Cut(fs::path("pic") / "st" / "nagi.stx", 5000);
    OwnFolder("voice");
    Cut(fs::path("voice") / "nagi_001.wav", 100);
    ASSERT_EQ(PlayAWhile(), 0) << ReadText(dir_ / "stderr.txt");
    ExpectToldOnce({"the stand file \"pic/st/nagi.stx\" is damaged",
                    "the sound file \"voice/nagi_001.wav\" is cut short (100 bytes of the"});
    // The files that are whole are not named.
    const std::string err = ReadText(dir_ / "stderr.txt");
    EXPECT_EQ(Count(err, "nagi_002.wav"), 0) << err;
    EXPECT_EQ(Count(err, "mio.stx"), 0) << err;
}

// A data table that is no table stops the story from loading: the file and
// what is wrong are named at once, the program says it ends, and its status
// is not the one of a normal end.
TEST_F(MissingDataRun, AGarbageDataTableIsNamedAndTheProgramEndsWithStatusOne) {
    UseDemoData();
    UseDemoConfig();
    OwnFolder("scenario");
    fs::remove(dir_ / "scenario" / "_bg.csv");
    WriteText(dir_ / "scenario" / "_bg.csv", std::string("\x01\x02garbage,\x7f\r\n\xff\xfe,,\r\n", 20));
    // Nothing is pressed: the program ends by itself after its logos.
    EXPECT_EQ(Run("0 clock hand 20\n", 240), 1) << ReadText(dir_ / "stderr.txt");
    ExpectToldOnce({"the data table \"scenario/_bg.csv\" has no \"%no%\" column in its first row; the story cannot be "
                    "loaded",
                    "the story could not be loaded (see above); the program ends"});
}

}  // namespace
