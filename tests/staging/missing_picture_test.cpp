// A plane picture whose file cannot be loaded: the plane shows nothing and
// the file's name goes to the system log once for the whole run, however
// often pages and transitions load it again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/data_notice.h"
#include "core/diag.h"
#include "core/sjis.h"
#include "platform/text_codec.h"
#include "staging/missing_picture_log.h"
#include "staging/support/page_stage.h"

using namespace director_stage;

namespace {

class LogFile {
public:
    LogFile() : path_(::testing::TempDir() + "missing_log_" + std::to_string(::getpid()) + ".txt") {
        std::remove(path_.c_str());
        SystemLog().SetFileName(path_.c_str());
    }
    ~LogFile() {
        SystemLog().SetFileName("log_system.txt");
        std::remove(path_.c_str());
    }
    std::string Text() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    int Count(const std::string& what) const {
        const std::string text = Text();
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

private:
    std::string path_;
};

TEST(MissingPictureLog, EachNameOnce) {
    LogFile log;
    MissingPictureLog names;
    EXPECT_TRUE(names.Note("pic/bg/a.pgx", ""));
    EXPECT_FALSE(names.Note("pic/bg/a.pgx", "elsewhere "));
    EXPECT_TRUE(names.Note("pic/bg/b.pgx", ""));
    EXPECT_EQ(log.Count("[PictureNotLoaded:pic/bg/a.pgx]"), 1);
    EXPECT_EQ(log.Count("[PictureNotLoaded:pic/bg/b.pgx]"), 1);
}

class MissingBackground : public PageStage {
protected:
    static ref_ptr<IGCDBNode> BgPage(int bg) {
        ref_ptr<IGCDBNode> p = NewCDBNode();
        p->GetLong("plane/bg/no")->SetValue(bg);
        return p;
    }
};

TEST_F(MissingBackground, ThePlaneShowsNothingAndTheLogNamesTheFileOnce) {
    LogFile log;
    AddPicture("bg", 3, 0xFF204060);
    // The run-wide list outlives a test: a name of this process and this
    // repetition alone (--gtest_repeat runs the test again in the process).
    static int repetition = 0;
    const std::string file =
        "bg/gone_" + std::to_string(::getpid()) + "_" + std::to_string(++repetition) + ".pgx";
    player->GetTableCDB()->GetString("bg/7/filename")->SetValue(file.c_str());
    const std::string line = "[PictureNotLoaded:pic/" + file + "]";

    ref_ptr<IGCDBNode> gone = BgPage(7);
    director->UpdatePlanes(gone.get(), nullptr, 0);
    EXPECT_EQ(Shown("bg"), nullptr);
    EXPECT_EQ(log.Count(line), 1) << log.Text();

    // Away to a picture that loads, then back, and the zoom mode's blurred
    // load of the same file: still the one line.
    ref_ptr<IGCDBNode> shown = BgPage(3);
    director->UpdatePlanes(shown.get(), gone.get(), 0);
    EXPECT_EQ(Shown("bg"), pictures->files["pic/bg/3.png"].get());
    director->UpdatePlanes(gone.get(), shown.get(), 0);
    EXPECT_EQ(Shown("bg"), nullptr);
    ref_ptr<IGCDBNode> zoomed = BgPage(7);
    zoomed->GetLong("plane/zoom/mode")->SetValue(1);
    director->UpdatePlanes(zoomed.get(), gone.get(), 0);
    EXPECT_EQ(log.Count(line), 1) << log.Text();
    EXPECT_EQ(log.Count("PictureNotLoaded"), 1) << log.Text();
}

// A number no table defines: the plane shows nothing, and the log (and
// standard error) says so once, on the row that first shows it, in the
// words of the script check.
TEST_F(MissingBackground, ANumberNoTableDefinesIsNamedOnceInTheChecksWords) {
    LogFile log;
    EnableDataProblemNotes(true);
    // The run-wide list outlives a test: a number of this repetition alone.
    static int repetition = 0;
    const int number = 9000 + ++repetition;
    const std::string line = platform::SjisToUtf8(SJIS("未定義のＢＧが使用されている:")) + std::to_string(number);

    ref_ptr<IGCDBNode> undefined = BgPage(number);
    director->UpdatePlanes(undefined.get(), nullptr, 0);
    EXPECT_EQ(Shown("bg"), nullptr);
    AddPicture("bg", 3, 0xFF204060);
    ref_ptr<IGCDBNode> shown = BgPage(3);
    director->UpdatePlanes(shown.get(), undefined.get(), 0);
    director->UpdatePlanes(undefined.get(), shown.get(), 0);
    EXPECT_EQ(Shown("bg"), nullptr);
    EnableDataProblemNotes(false);
    EXPECT_EQ(log.Count(line), 1) << log.Text();
    EXPECT_EQ(log.Count("PictureNotLoaded"), 0) << log.Text();
}

}  // namespace
