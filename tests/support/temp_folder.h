// A fresh folder under the temp folder ($TMPDIR), removed with the object,
// read-only parts and all: a test's scratch files never outlive it.
//
//     testfs::TempFolder dir("brume_csv");
//     ASSERT_TRUE(dir.Made());
//     std::ofstream(dir / "a.csv") << "...";
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testfs {

// Removes a folder and everything in it, giving back the owner's rights
// first where a test took them away (a folder made read-only).
inline void RemoveTree(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    if (dir.empty()) return;
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(dir, ec))) {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::remove_all(dir, ec);
}

class TempFolder {
public:
    // "<temp folder>/<stem>_XXXXXX", a new name each time (runs of other
    // checkouts and other test programs share the temp folder).
    explicit TempFolder(const std::string& stem = "brume") {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        std::string pattern = ((ec ? std::filesystem::path("/tmp") : base) / (stem + "_XXXXXX")).string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() { RemoveTree(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool Made() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace testfs
