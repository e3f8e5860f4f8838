#include "core/diag.h"
#include "core/stop_waits.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/class_ids.h"
#include "core/data_notice.h"
#include "core/diag_hooks.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/sjis.h"
#include "core/window.h"
#include "core/work_thread.h"
#include "platform/broken_pipes.h"
#include "platform/sound_output.h"
#include "platform/text_codec.h"
#include "platform/window_system.h"
#include "support/socket_file.h"
#include "support/stopped_fifo.h"
#include "support/threads_at_exit.h"

namespace fs = std::filesystem;

namespace {

// The UTF-8 form of a Shift-JIS text, as standard error shows it.
std::string U(const char* sjis) { return platform::SjisToUtf8(sjis); }

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LogFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("brume_diag_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const char* name) { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(LogFiles, EntriesAreTheTextAndALineFeedEach) {
    KestFileLog log("x.txt", false);
    log.SetFileName(Path("log_system.txt").c_str());
    EXPECT_FALSE(log.IsOpen());
    WriteLog(log, "%s", "a");
    WriteLog(log, "%c%d", 'b', 2);
    EXPECT_TRUE(log.IsOpen());
    // Flushed per entry: readable while the log stays open.
    EXPECT_EQ(ReadAll(dir_ / "log_system.txt"), "a\nb2\n");
    // Japanese text is read back as UTF-8, whatever the engine's Shift-JIS.
    WriteLog(log, "%s%d", SJIS("デバイスの作成に失敗しました"), 7);
    // (The source is UTF-8: a plain literal holds the bytes a reader sees.)
    EXPECT_EQ(ReadAll(dir_ / "log_system.txt"), "a\nb2\nデバイスの作成に失敗しました7\n");
}

TEST_F(LogFiles, ANewRunEmptiesTheFileAtItsFirstEntryOnly) {
    std::ofstream(dir_ / "log_device.txt") << "old run\n";
    {
        KestFileLog quiet("", false);
        quiet.SetFileName(Path("log_device.txt").c_str());
        // No entry: the file of the earlier run stays.
    }
    EXPECT_EQ(ReadAll(dir_ / "log_device.txt"), "old run\n");
    KestFileLog log("", false);
    log.SetFileName(Path("log_device.txt").c_str());
    WriteLog(log, "new");
    EXPECT_EQ(ReadAll(dir_ / "log_device.txt"), "new\n");
}

TEST_F(LogFiles, AnUncreatableFileDropsTheEntryAndIsTriedAgain) {
    KestFileLog log("", true);
    log.SetFileName(Path("missing/log.txt").c_str());
    std::vector<std::string> echoed;
    platform::SetDebugOutputHandler([&](const char* t) { echoed.push_back(t); });
    testing::internal::CaptureStderr();
    WriteLog(log, "lost");
    EXPECT_FALSE(log.IsOpen());
    fs::create_directories(dir_ / "missing");
    WriteLog(log, "kept");
    testing::internal::GetCapturedStderr();
    platform::SetDebugOutputHandler(nullptr);
    EXPECT_EQ(ReadAll(dir_ / "missing/log.txt"), "kept\n");
    // The echo goes out with or without the file, without a line end.
    EXPECT_EQ(echoed, (std::vector<std::string>{"lost", "kept"}));
}

// A log that cannot be made or written is named on standard error once,
// not once per entry (a reader would otherwise never learn why it is
// empty). Root writes anywhere, so the cases are ones root cannot write.
TEST_F(LogFiles, AnUnwritableLogIsNamedOnceOnStandardError) {
    std::ofstream(dir_ / "plain") << "a file, not a folder";
    fs::create_directories(dir_ / "folder.txt");
    ASSERT_EQ(::mkfifo(Path("log.pipe").c_str(), 0600), 0);
    ASSERT_TRUE(testfs::MakeSocketFile(dir_ / "log.socket"));
    struct Case {
        const char* name;
        std::string path;
        const char* reason;
    } cases[] = {
        {"a folder in the file's place", Path("folder.txt"), "Is a directory"},
        {"a path under a regular file", Path("plain/log.txt"), "Not a directory"},
        {"a missing folder", Path("missing/log.txt"), "No such file or directory"},
        {"a full disk", "/dev/full", "No space left on device"},
        // Not waited on for a reader; both named as every file of the
        // program's is, not with the system's "No such device or address".
        {"a pipe nobody reads", Path("log.pipe"), "nothing reads from it"},
        {"a socket", Path("log.socket"), "it is a socket"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KestFileLog log("", false);
        log.SetFileName(c.path.c_str());
        testing::internal::CaptureStderr();
        for (int i = 0; i < 3; ++i) WriteLog(log, "entry %d", i);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "brume: the log file \"" + c.path + "\" cannot be written (" + c.reason +
                           "); its entries are lost\n");
        // Another file is another log: named again when it fails too.
        log.SetFileName(c.path.c_str());
        testing::internal::CaptureStderr();
        WriteLog(log, "again");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), err);
    }
}

// A pipe whose reader leaves while the log is open (the program sets
// SIGPIPE aside, as here): named once, the stream dropped, later entries
// lost without a word; a reader who comes back gets the entries from then.
TEST_F(LogFiles, APipeWhoseReaderLeavesIsNamedOnceAndOpenedAgainForANewReader) {
    platform::IgnoreBrokenPipes();
    const std::string pipe = Path("log.pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto take = [](int fd) {
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, size_t(n)) : std::string();
    };
    KestFileLog log("", false);
    log.SetFileName(pipe.c_str());
    int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    testing::internal::CaptureStderr();
    WriteLog(log, "read");
    EXPECT_EQ(take(reader), "read\n");
    ::close(reader);
    for (int i = 0; i < 3; ++i) WriteLog(log, "lost %d", i);
    EXPECT_FALSE(log.IsOpen());
    reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    WriteLog(log, "again");
    EXPECT_EQ(take(reader), "again\n");
    ::close(reader);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "brume: the log file \"" + pipe + "\" cannot be written (nothing reads from it); its entries are lost\n");
}

// A writer that must not wait (the way out where no thread could be made)
// writes into a log only what its file takes at once: a file takes every
// line, what the log holds back too; a pipe whose reader holds it open
// and reads nothing loses them, without a word and without holding the
// writer, and takes the next line once it has room again.
TEST_F(LogFiles, AWriterThatMustNotWaitWritesOnlyWhatIsTakenAtOnce) {
    platform::IgnoreBrokenPipes();
    KestFileLog file("", false);
    file.SetFileName(Path("log.txt").c_str());
    file.WriteLineAtOnce("first");
    for (int i = 0; i < 4; ++i) WriteLog(file, "again");
    file.SayHeldRepeats(KestFileLog::kBriefLockMs, true);
    EXPECT_EQ(ReadAll(dir_ / "log.txt"),
              "first\nagain\nagain\nagain (came 2 more times; the repeats are not written)\n");

    const std::string pipe = Path("log.pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int reader = testfs::StoppedReader(pipe);
    ASSERT_GE(reader, 0);
    const auto take = [reader] {
        std::string taken;
        char buffer[4096];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) taken.append(buffer, size_t(n));
        return taken;
    };
    KestFileLog log("", false);
    log.SetFileName(pipe.c_str());
    for (int i = 0; i < 3; ++i) WriteLog(log, "held");
    EXPECT_EQ(take(), "held\nheld\n");
    ASSERT_TRUE(testfs::FillFifo(pipe));
    testing::internal::CaptureStderr();
    std::atomic<bool> done{false};
    std::thread writing([&] {
        log.WriteLineAtOnce("lost");
        log.SayHeldRepeats(KestFileLog::kBriefLockMs, true);
        done = true;
    });
    // A hang guard; a writer stuck in the pipe is let go by reading it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(done);
    std::string taken = take();
    writing.join();
    taken += take();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(taken.find_first_not_of('.'), std::string::npos) << taken;
    log.WriteLineAtOnce("taken");
    EXPECT_EQ(take(), "taken\n");
    ::close(reader);
}

// A signal's handler (the way out's alarm without a thread) writes its
// line into the log's file between the log's own entries, and never into
// a descriptor the log has closed, whatever file comes to have its number.
TEST_F(LogFiles, AHandlersLineGoesIntoTheOpenFileBetweenEntriesOnly) {
    KestFileLog log("", false);
    EXPECT_FALSE(log.HandlerFile().WriteLine("before the file"));
    log.SetFileName(Path("log_system.txt").c_str());
    log.WriteLine("first");
    EXPECT_TRUE(log.HandlerFile().WriteLine("the handler's"));
    log.WriteLine("second");
    log.SetFileName(Path("log_other.txt").c_str());
    const int other = ::open(Path("other.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    EXPECT_FALSE(log.HandlerFile().WriteLine("after the close"));
    ::close(other);
    EXPECT_EQ(ReadAll(dir_ / "log_system.txt"), "first\nthe handler's\nsecond\n");
    EXPECT_EQ(ReadAll(dir_ / "other.txt"), "");
}

// Missing or damaged data the program goes on without: one line to the
// system log and standard error, however often the same thing is met.
TEST_F(LogFiles, ADataProblemIsToldOncePerRunInTheLogAndOnStandardError) {
    const std::string before = SystemLog().FileName();
    SystemLog().SetFileName(Path("log_system.txt").c_str());
    ForgetDataProblems();
    EXPECT_FALSE(NoteDataProblem("brume: not told unless the program asks"));
    EnableDataProblemNotes(true);
    testing::internal::CaptureStderr();
    const std::string table = std::string("brume: ") + SJIS("表") + " \"scenario/a.csv\" is missing";
    EXPECT_TRUE(NoteDataProblem(table));
    EXPECT_FALSE(NoteDataProblem(table));
    EXPECT_TRUE(NoteDataProblem("brume: no folder \"se\""));
    EXPECT_FALSE(NoteDataProblem(table));
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string want = "brume: 表 \"scenario/a.csv\" is missing\nbrume: no folder \"se\"\n";
    EXPECT_EQ(err, want);
    EXPECT_EQ(ReadAll(dir_ / "log_system.txt"), want);
    EnableDataProblemNotes(false);
    ForgetDataProblems();
    SystemLog().SetFileName(before.c_str());
}

TEST(DiagChannels, TheProcessWideChannelsCarryTheirNamesAndCaption) {
    EXPECT_EQ(SystemLog().FileName(), "log_system.txt");
    EXPECT_EQ(DeviceLog().FileName(), "log_device.txt");
    EXPECT_FALSE(SystemLog().Echo());
    EXPECT_FALSE(DeviceLog().Echo());
    EXPECT_EQ(ErrorBox().caption, SJIS("エラー"));
    EXPECT_TRUE(ErrorBox().enabled);
    EXPECT_TRUE(DebugOut().enabled);
}

TEST(DiagFormat, LongReportsAreNeverCut) {
    std::string big(5000, 'x');
    big[4999] = 'z';
    EXPECT_EQ(KestFormat("[%s]", big.c_str()), "[" + big + "]");
    EXPECT_EQ(KestFormat("%d-%s", 12, ""), "12-");
    EXPECT_EQ(KestFormat("%s", ""), "");

    std::vector<platform::MessageBoxRequest> boxes;
    platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& r) {
        boxes.push_back(r);
        return IDOK;
    });
    KestMessageBoxChannel channel{true, "cap"};
    EXPECT_EQ(ShowErrorMessage(channel, "%s", big.c_str()), IDOK);
    platform::SetMessageBoxHandler(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, big);
    EXPECT_EQ(boxes[0].type, MB_OK);
}

TEST(DiagMessageBox, ADisabledChannelShowsNothing) {
    int shown = 0;
    platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest&) {
        ++shown;
        return IDOK;
    });
    KestMessageBoxChannel off{false, "cap"};
    EXPECT_EQ(ShowErrorMessage(off, "x"), 0);
    KestDebugChannel debug_off{false};
    std::vector<std::string> out;
    platform::SetDebugOutputHandler([&](const char* t) { out.push_back(t); });
    DebugPrint(debug_off, "y");
    Trace(g_kest_trace, "%s", "dropped");
    platform::SetDebugOutputHandler(nullptr);
    platform::SetMessageBoxHandler(nullptr);
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(out.empty());
}

TEST(DiagMessageBox, TheMainWindowOwnsTheBox) {
    // The window getter resolves once; an earlier box in this process may
    // have resolved it before any window existed.
    KestIfSingleton<IGWindow>::Holder().reset();
    ASSERT_EQ(CreateInterfaceManager(), S_OK);
    {
        ref_ptr<IGWindow> window;
        ASSERT_EQ(GetInterfaceManager()->CreateInstance(CLSID_KestWindow, window.out_ptr()), S_OK);
        window->Create("main", WS_CAPTION, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        GetInterfaceManager()->SetInterface(KEY_Window, window.get());
        std::vector<platform::MessageBoxRequest> boxes;
        platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& r) {
            boxes.push_back(r);
            return IDOK;
        });
        ShowErrorMessage(ErrorBox(), "%s:%d", "file", 3);
        platform::SetMessageBoxHandler(nullptr);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].owner, window->GetHWND());
        EXPECT_TRUE(boxes[0].owner);
        EXPECT_EQ(boxes[0].text, "file:3");
        EXPECT_EQ(boxes[0].caption, SJIS("エラー"));
    }
    ReleaseInterfaceManager();
    platform::ShutdownWindowSystem();
}

// Whoever answers a box (the window, a handler, the headless default), its
// caption and text are said once on standard error and once in the log.
TEST_F(LogFiles, EveryBoxIsSaidOnceOnStandardErrorAndInTheSystemLog) {
    const std::string before = SystemLog().FileName();
    SystemLog().SetFileName(Path("log_system.txt").c_str());
    int shown = 0;
    platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest&) {
        ++shown;
        return IDCANCEL;
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowErrorMessage(ErrorBox(), "%s(%d)", SJIS("読めません"), 7), IDCANCEL);
    EXPECT_EQ(KestShowMessageBox(SJIS("異常です"), SJIS("異常"), MB_OKCANCEL), IDCANCEL);
    const std::string err = testing::internal::GetCapturedStderr();
    platform::SetMessageBoxHandler(nullptr);
    const std::string logged = ReadAll(dir_ / "log_system.txt");
    SystemLog().SetFileName(before.c_str());
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(err, "[エラー] 読めません(7)\n[異常] 異常です\n");
    EXPECT_EQ(logged, "[エラー] 読めません(7)\n[異常] 異常です\n");
}

// A watch hears every fault as it is reported, with whether the report put
// it on standard error: boxes of the error channel and of
// KestShowMessageBox (a handled one is not said), system log entries, and
// data notes said or unsaid. Device events and a question asked in a box
// are no faults; nothing is heard once the watch ends.
TEST_F(LogFiles, AWatchHearsEveryFaultAsItIsReported) {
    const std::string before = SystemLog().FileName();
    const std::string device_before = DeviceLog().FileName();
    SystemLog().SetFileName(Path("log_system.txt").c_str());
    DeviceLog().SetFileName(Path("log_device.txt").c_str());
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return IDOK; });
    testing::internal::CaptureStderr();
    std::vector<std::pair<std::string, bool>> heard;
    {
        KestFaultWatch watch([&](const KestFault& f) { heard.emplace_back(f.text, f.on_stderr); });
        ShowErrorMessage(ErrorBox(), "%s(%d)", "box", 1);
        KestShowMessageBox("plain box", "cap", MB_OK);
        GetDiagHooks().message_box = [](const char*, const char*, unsigned) { return IDOK; };
        KestShowMessageBox("handled box", "cap", MB_OK);
        GetDiagHooks().message_box = nullptr;
        WriteLog(SystemLog(), "%s", "system entry");
        WriteLog(DeviceLog(), "%s", "device event");
        ShowLoggedMessageBox(nullptr, "quit?", "cap", MB_OKCANCEL);
        NoteDataProblem("brume: unsaid");
        EnableDataProblemNotes(true);
        NoteDataProblem("brume: said");
        NoteDataProblem("brume: said");
        EnableDataProblemNotes(false);
    }
    ShowErrorMessage(ErrorBox(), "%s", "after");
    NoteDataProblem("brume: after");
    testing::internal::GetCapturedStderr();
    platform::SetMessageBoxHandler(nullptr);
    ForgetDataProblems();
    SystemLog().SetFileName(before.c_str());
    DeviceLog().SetFileName(device_before.c_str());
    const std::vector<std::pair<std::string, bool>> want = {
        {"box(1)", true},         {"plain box", true},       {"handled box", false}, {"system entry", false},
        {"brume: unsaid", false}, {"brume: said", true}, {"brume: said", false},
    };
    EXPECT_EQ(heard, want);
}

TEST(DiagDebugger, DebugPrintAddsALineEnd) {
    std::vector<std::string> out;
    platform::SetDebugOutputHandler([&](const char* t) { out.push_back(t); });
    DebugPrint(DebugOut(), "%s %d", SJIS("ウインドウ"), 1);
    platform::SetDebugOutputHandler(nullptr);
    EXPECT_EQ(out, (std::vector<std::string>{std::string(SJIS("ウインドウ")) + " 1", "\n"}));
}

TEST(DiagDebugger, WithoutAHandlerTheTextGoesToStandardErrorInUtf8) {
    testing::internal::CaptureStderr();
    KestDebugOutput(SJIS("異常"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), U(SJIS("異常")));
}

TEST(DiagFatal, ShowsTwoBoxesAndEndsWithExitCodeMinusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Without a display the boxes go to standard error, in order.
    const std::string caption = U(SJIS("システムエラー"));
    const std::string expected = "\\[" + caption + "\\] " + U(SJIS("必要モジュールの呼び出しに失敗しました")) +
                                 "\\(3\\)\n\\[" + caption + "\\] " + U(SJIS("システムを終了します"));
    EXPECT_EXIT(FatalError(g_kest_fatal, "%s(%d)", SJIS("必要モジュールの呼び出しに失敗しました"), 3),
                ::testing::ExitedWithCode(255), expected);
}

TEST(DiagFatal, BoxesAreShownInOrderToAHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& r) {
                std::fprintf(stderr, "box:%s|%s|%u\n", platform::SjisToUtf8(r.caption).c_str(),
                             platform::SjisToUtf8(r.text).c_str(), r.type);
                return IDOK;
            });
            FatalError(g_kest_fatal, "x");
        },
        ::testing::ExitedWithCode(255),
        // Each box is said on standard error before it is shown.
        "\\[" + U(SJIS("システムエラー")) + "\\] x\nbox:" + U(SJIS("システムエラー")) + "\\|x\\|0\n\\[" +
            U(SJIS("システムエラー")) + "\\] " + U(SJIS("システムを終了します")) + "\nbox:" + U(SJIS("システムエラー")) +
            "\\|" + U(SJIS("システムを終了します")) + "\\|0");
}

// Work handed to a thread of its own is waited for before the process
// ends: every wait held then runs, after the boxes; one let go does not.
TEST(DiagFatal, TheWaitsHeldRunBeforeTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return IDOK; });
            KestStopWait first([] { std::fprintf(stderr, "first waited\n"); });
            { KestStopWait gone([] { std::fprintf(stderr, "gone waited\n"); }); }
            KestStopWait second([] { std::fprintf(stderr, "second waited\n"); });
            FatalError(g_kest_fatal, "x");
        },
        ::testing::ExitedWithCode(255),
        U(SJIS("システムを終了します")) + "\nfirst waited\nsecond waited\n$");
}

// The fatal stop leaves no thread as the process ends: the work handed to
// a thread of its own is finished and the thread joined, and SDL's sound
// device thread is ended with SDL.
TEST(DiagFatal, NoThreadIsLeftAsTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testthreads::SayThreadsAtExit();
            platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return IDOK; });
            platform::InitWindowSystem();
            IDirectSound* sound = nullptr;
            if (platform::DirectSoundCreate(&sound) != S_OK) std::_Exit(3);
            KestWorkThread worker;
            worker.Post([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
            FatalError(g_kest_fatal, "x");
        },
        ::testing::ExitedWithCode(255), "threads at exit: none\n$");
}

// The fatal stop is said where it lasts and on a terminal too, whether or
// not its boxes can be seen (or read) on the display.
TEST(DiagFatal, TheTextAlsoGoesToStandardErrorAndTheSystemLog) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The re-started test program that runs the statement finds the log's
    // name here.
    if (!std::getenv("BRUME_TEST_FATAL_LOG"))
        ::setenv("BRUME_TEST_FATAL_LOG",
                 (fs::temp_directory_path() / ("brume_fatal_log_" + std::to_string(::getpid()))).c_str(), 1);
    const fs::path log = std::getenv("BRUME_TEST_FATAL_LOG");
    EXPECT_EXIT(
        {
            platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return IDOK; });
            SystemLog().SetFileName(std::getenv("BRUME_TEST_FATAL_LOG"));
            FatalError(g_kest_fatal, "%s (loader.so)", SJIS("必要モジュールの呼び出しに失敗しました(3)"));
        },
        ::testing::ExitedWithCode(255),
        U(SJIS("必要モジュールの呼び出しに失敗しました")) + "\\(3\\) \\(loader.so\\)\n");
    const std::string logged = ReadAll(log);
    const std::string text = U(SJIS("必要モジュールの呼び出しに失敗しました(3) (loader.so)")) + "\n";
    EXPECT_NE(logged.find(text), std::string::npos) << logged;
    EXPECT_EQ(logged.find(text), logged.rfind(text)) << "said once: " << logged;
    fs::remove(log);
    ::unsetenv("BRUME_TEST_FATAL_LOG");
}

}  // namespace
