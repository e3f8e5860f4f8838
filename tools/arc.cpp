// brumetool arc: packs a folder into an archive, lists and extracts one.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "platform/text_codec.h"
#include "store/archive.h"
#include "tools/archive_entries.h"
#include "tools/archive_writer.h"
#include "tools/data_io.h"
#include "tools/verbs.h"

namespace fs = std::filesystem;
using namespace brumetool;

namespace {

const char kUsage[] =
    "usage: brumetool arc pack [--alias MOUNT] DIR OUT\n"
    "                                      pack every file under DIR into the archive OUT;\n"
    "                                      --alias adds the member \"alias\" holding MOUNT,\n"
    "                                      the mount an extra archive's content joins\n"
    "       brumetool arc list ARC         list the entries of ARC (name, size, offset)\n"
    "       brumetool arc extract ARC DIR  write every entry of ARC under DIR\n"
    "\n"
    "Archives are \"KestArchiveData2.1\" files; entry names are stored in Shift-JIS\n"
    "and upper-cased (a-z only). Names on disk are UTF-8.\n";

// Shift-JIS form of a UTF-8 name; false when it has no exact one.
bool ToSjisName(const std::string& utf8, std::string& sjis) {
    // Converts there and back; only an unchanged result counts as exact. sjis is filled even when
    // the answer is false.
    sjis = platform::Utf8ToSjis(utf8);
    return platform::SjisToUtf8(sjis) == utf8;
}

// The second byte of a Shift-JIS character can be 0x5C, the code of a backslash, as in 0x95 0x5C.
// A plain search for the byte would refuse such names.
bool HasBareBackslash(const std::string& sjis) {
    for (size_t i = 0; i < sjis.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(sjis[i]);
        if (platform::IsSjisLead(c)) {
            // Steps over the second byte of the character, so it is not tested. A lead byte at the
            // very end simply ends the loop.
            ++i;
        } else if (c == '\\') {
            return true;
        }
    }
    return false;
}

// Shared by List and Extract. On false, why holds the text to report, and archive may already
// point to an object that failed to open, so callers use it only after true.
bool OpenArchiveFile(const std::string& path, ref_ptr<IGArchive>& archive, std::string& why) {
    ref_ptr<KestFileStream> file = OpenFile(path, "rb");
    if (!file) {
        why = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    archive = NewById<IGArchive>(CLSID_KestArchive2);
    if (!archive) {
        why = "the archive class is not available";
        return false;
    }
    if (FAILED(archive->Open(file.get()))) {
        why = path + " is not a readable archive (bad header or index)";
        return false;
    }
    return true;
}

// alias: the text of the member "alias" (UTF-8), or null for none.
int Pack(const std::string& dir, const std::string& out_path, const char* alias) {
    // Works in two passes: the walk collects and checks every name, then the archive is written
    // from the collected map. A name that cannot be stored, a clash or an oversized file thus ends
    // the run before any writing starts.
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return DataError("arc", "%s is not a folder", dir.c_str());

    // name inside the archive -> file on disk; the archive being written is
    // left out when it lies in the folder.
    std::map<std::string, fs::path> files;
    // Has the same keys as files and keeps each path as spelled on disk, for the clash message and
    // for the name passed to AddEntry.
    std::map<std::string, std::string> spelled;
    // Both paths are made canonical before they are compared, so ./x.arc and x.arc count as the
    // same file. The weak form also accepts an OUT that does not exist yet.
    fs::path out_canon = fs::weakly_canonical(out_path, ec);
    // With the error_code overloads a failed step ends the loop instead of throwing; the test of
    // ec after the loop tells that from a normal end.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        if (fs::weakly_canonical(it->path(), ec) == out_canon) continue;
        // Relative to dir and with forward slashes on every platform: packing the folder data
        // stores data/bg/a.png as bg/a.png.
        std::string rel = fs::relative(it->path(), dir, ec).generic_string();
        std::string sjis;
        if (!ToSjisName(rel, sjis)) return DataError("arc", "%s: the name has no Shift-JIS spelling", rel.c_str());
        if (HasBareBackslash(sjis)) return DataError("arc", "%s: a backslash in a name would split it", rel.c_str());
        std::string key = sjis;
        UpperCaseArchiveName(key);
        auto [pos, fresh] = files.emplace(key, it->path());
        // emplace keeps the first file when the key is taken, and spelled is set only after this
        // test, so it still holds the first path here. Both bg/a.png and BG/A.png give the key
        // BG/A.PNG.
        if (!fresh)
            return DataError("arc", "%s and %s differ only in case; the archive stores names upper-cased",
                             spelled[key].c_str(), rel.c_str());
        spelled[key] = rel;
        // Entry sizes are listed as 32-bit numbers; 4294967295 bytes is the largest file accepted.
        if (it->file_size(ec) > 0xFFFFFFFFull) return DataError("arc", "%s is larger than 4 GiB", rel.c_str());
    }
    if (ec) return DataError("arc", "cannot walk %s: %s", dir.c_str(), ec.message().c_str());
    // The program reads the whole member as the mount's name, so it holds
    // exactly the text: no line end.
    std::string alias_sjis;
    if (alias) {
        // ToSjisName also fills alias_sjis, the bytes stored as the member further down.
        if (!*alias || !ToSjisName(alias, alias_sjis))
            return DataError("arc", "the alias '%s' is empty or has no Shift-JIS spelling", alias);
        // Keys are upper-cased, so this one look-up catches alias, Alias and ALIAS at the top of
        // the folder. A file bg/alias has the key BG/ALIAS and does not clash.
        if (files.count("ALIAS")) return DataError("arc", "%s already holds a file named alias", dir.c_str());
    }

    // The lambda runs inside WriteOutArchive, between its begin and finish calls. Returning false
    // with failure set makes that text the reported error.
    const int status = WriteOutArchive("arc", out_path, [&](IGArchive* archive, std::string& failure) {
        // The map is sorted by key, so entries are added in name order, whatever order the folder
        // walk gave.
        for (const auto& [key, path] : files) {
            ref_ptr<KestFileStream> in = OpenFile(path.string(), "rb");
            if (!in) {
                failure = "cannot read " + path.string() + ": " + std::strerror(errno);
                return false;
            }
            std::string sjis;
            // The result needs no test: the walk accepted this same text before it was put in
            // spelled.
            ToSjisName(spelled[key], sjis);
            if (FAILED(archive->AddEntry(sjis.c_str(), in.get(), 0))) {
                failure = "writing " + path.string() + " into " + out_path + " failed";
                return false;
            }
        }
        // Only the text's own bytes are counted, so no closing zero goes into the member.
        if (alias && FAILED(archive->AddEntryFromMemory("alias", alias_sjis.data(), uint32_t(alias_sjis.size())))) {
            failure = "writing the alias into " + out_path + " failed";
            return false;
        }
        return true;
    });
    if (status != 0) return status;
    // The alias counts as an entry: three files and an alias print 4.
    std::fprintf(SummaryStream(out_path), "%zu entries packed into %s\n", files.size() + (alias ? 1 : 0),
                 out_path.c_str());
    return 0;
}

// Damaged records do not stop the listing: the readable entries are printed first, and the error
// status follows. Extract refuses such an archive before it writes a file.
int List(const std::string& arc_path) {
    ref_ptr<IGArchive> archive;
    std::string why;
    if (!OpenArchiveFile(arc_path, archive, why)) return DataError("arc", "%s", why.c_str());
    std::vector<ArchiveEntry> entries;
    bool damaged = false;
    if (!ListEntries(archive.get(), entries, damaged)) return DataError("arc", "%s has no index", arc_path.c_str());
    for (const ArchiveEntry& e : entries)
        std::printf("%10u  %10u  %s\n", e.size, e.offset, platform::SjisToUtf8(e.name).c_str());
    if (damaged) return DataError("arc", "%s has damaged entry records", arc_path.c_str());
    return 0;
}

// Cuts the name at each slash and refuses it if a part is empty, "." or "..": bg/a.png passes,
// while ../a and bg//a do not.
bool SafeRelative(const std::string& utf8) {
    if (utf8.empty() || utf8[0] == '/') return false;
    size_t start = 0;
    // The test is <= so that the part after a closing slash is seen too: for "bg/" start becomes
    // 3, equal to the size, and the empty last part is refused. For "bg" start becomes 3, past the
    // size of 2, and the loop ends.
    while (start <= utf8.size()) {
        size_t slash = utf8.find('/', start);
        if (slash == std::string::npos) slash = utf8.size();
        std::string part = utf8.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = slash + 1;
    }
    return true;
}

// Entries are checked and written one after another, so an error in a later entry leaves the
// earlier files on disk.
int Extract(const std::string& arc_path, const std::string& dir) {
    ref_ptr<IGArchive> archive;
    std::string why;
    if (!OpenArchiveFile(arc_path, archive, why)) return DataError("arc", "%s", why.c_str());
    std::vector<ArchiveEntry> entries;
    bool damaged = false;
    if (!ListEntries(archive.get(), entries, damaged)) return DataError("arc", "%s has no index", arc_path.c_str());
    if (damaged) return DataError("arc", "%s has damaged entry records", arc_path.c_str());
    std::error_code ec;
    fs::create_directories(dir, ec);
    // create_directories also returns false for a folder that already exists, so the test is
    // whether a folder is there now.
    if (!fs::is_directory(dir, ec)) return DataError("arc", "cannot make the folder %s", dir.c_str());
    std::vector<uint8_t> chunk(kKestArchiveBlockSize);
    for (const ArchiveEntry& e : entries) {
        std::string utf8 = platform::SjisToUtf8(e.name);
        // A name that changes on the way to UTF-8 and back would give a file whose name no longer
        // leads to its entry.
        if (platform::Utf8ToSjis(utf8) != e.name)
            return DataError("arc", "entry %s: the name is not valid Shift-JIS", utf8.c_str());
        if (!SafeRelative(utf8)) return DataError("arc", "entry %s: the name would leave the folder", utf8.c_str());
        ref_ptr<IGStream> in;
        // The archive is asked with the stored Shift-JIS name, while the path on disk is built
        // from the UTF-8 one.
        HRESULT opened = archive->OpenEntry(e.name.c_str(), in.out_ptr());
        if (FAILED(opened) || !in)
            return DataError("arc", "entry %s lies outside the archive or cannot be opened", utf8.c_str());
        fs::path target = fs::path(dir) / utf8;
        fs::create_directories(target.parent_path(), ec);
        std::string bytes;
        bytes.reserve(in->GetSize());
        uint32_t left = in->GetSize();
        while (left > 0) {
            // The minimum keeps the last read within the entry: with a chunk of 4 bytes, full
            // reads of a 10-byte entry would be 4, 4 and 2.
            uint32_t got = in->Read(chunk.data(), std::min<uint32_t>(left, uint32_t(chunk.size())));
            // Without this test a read that yields nothing would leave the count unchanged and the
            // loop would never end.
            if (got == 0) return DataError("arc", "entry %s: the archive ends early", utf8.c_str());
            bytes.append(reinterpret_cast<const char*>(chunk.data()), got);
            left -= got;
        }
        // A file already there is kept unless the whole entry is written.
        std::string why;
        if (!WriteOutFile(target.string(), bytes, &why))
            return DataError("arc", "cannot write %s: %s", target.c_str(), why.c_str());
    }
    std::printf("%zu entries extracted into %s\n", entries.size(), dir.c_str());
    return 0;
}

int RunArc(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) return UsageError(kUsage, "arc needs a sub-command");
    std::string sub = argv[1];
    // Has to be open before the sub-commands run, since they make their archive objects by class
    // id.
    RegistryScope registry;
    if (!registry.ok()) return DataError("arc", "the interface registry cannot start");
    if (sub == "pack") {
        // Six arguments are arc, pack, --alias, MOUNT, DIR and OUT; Pack takes the mount last. The
        // count is tested first, so strcmp is not given the null that ends argv.
        if (argc == 6 && !std::strcmp(argv[2], "--alias")) return Pack(argv[4], argv[5], argv[3]);
        if (argc != 4) return UsageError(kUsage, "arc pack takes [--alias MOUNT] DIR and OUT");
        return Pack(argv[2], argv[3], nullptr);
    }
    if (sub == "list") {
        if (argc != 3) return UsageError(kUsage, "arc list takes ARC");
        return List(argv[2]);
    }
    if (sub == "extract") {
        if (argc != 4) return UsageError(kUsage, "arc extract takes ARC and DIR");
        return Extract(argv[2], argv[3]);
    }
    return UsageError(kUsage, "unknown arc sub-command '%s'", sub.c_str());
}

}  // namespace

BRUMETOOL_VERB(arc, "arc", "pack a folder into an archive, list or extract one", RunArc);
