// What the program tells its reader on standard error and in the system
// log, captured for a test: while a ToldLines lives, the data-problem lines
// are on (as in the program), the system log goes to the given file and
// standard error is captured.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/data_notice.h"
#include "core/diag.h"
#include "support/file_bytes.h"

class ToldLines {
public:
    explicit ToldLines(const std::filesystem::path& log) : before_(SystemLog().FileName()), log_(log) {
        SystemLog().SetFileName(log_.c_str());
        ForgetDataProblems();
        EnableDataProblemNotes(true);
        testing::internal::CaptureStderr();
    }
    ~ToldLines() {
        Stderr();
        EnableDataProblemNotes(false);
        ForgetDataProblems();
        SystemLog().SetFileName(before_.c_str());
    }
    ToldLines(const ToldLines&) = delete;
    ToldLines& operator=(const ToldLines&) = delete;

    // Standard error since the start; the capture ends at the first call.
    const std::string& Stderr() {
        if (!taken_) err_ = testing::internal::GetCapturedStderr();
        taken_ = true;
        return err_;
    }
    std::string Log() const { return FileBytes(log_); }

    // How often `what` occurs in the text.
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

private:
    std::string before_;
    std::filesystem::path log_;
    std::string err_;
    bool taken_ = false;
};
