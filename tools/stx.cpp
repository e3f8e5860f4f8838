// brumetool stx: character-picture files made from an info tree and the
// layer pictures beside it, and shown with every face of every cloth
// composed by the engine's own reader.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "display/bg.h"
#include "display/bg_mng.h"
#include "platform/text_codec.h"
#include "platform/window_system.h"
#include "sprite/string_helpers.h"
#include "staging/stx_file.h"
#include "store/archive.h"
#include "store/cdb_node.h"
#include "store/stream.h"
#include "tools/archive_entries.h"
#include "tools/archive_writer.h"
#include "tools/data_io.h"
#include "tools/picture_readers.h"
#include "tools/verbs.h"

namespace fs = std::filesystem;
using namespace brumetool;

namespace {

const char kUsage[] =
    "usage: brumetool stx make DESC OUT.stx\n"
    "       brumetool stx info FILE.stx\n"
    "\n"
    "make: a character-picture file: an archive whose member \"info\" is the\n"
    "DESC tree (a CDBD file or the lossless text form of `brumetool cdb`) and\n"
    "whose other members are the layer pictures: every \"LayerInfo/<layer>/<n>\"\n"
    "node's \"filename\" names a picture file beside DESC, stored under that\n"
    "name. The tree needs \"StxInfo\" (\"rect\", \"face/<n>\" the base of face n,\n"
    "\"base/<b>/cloth/<cloth>\" the body layer, \"base/<b>/face/<n>\" the face\n"
    "layers); the file made is then read back and composed as info does.\n"
    "info: the character frame, the info tree, the members, every layer and\n"
    "every face of every cloth composed; fails when the file cannot be read,\n"
    "a layer's picture does not load or a face cannot be composed.\n"
    "\n"
    "Exit status: 0 done, 1 bad data, 2 bad usage.\n";

// The picture manager and its loaders, published while a verb runs; the
// engine's message boxes go to standard error.
class PictureScope {
public:
    // The readers are a member, so they are built before the handler is set, and the destructor
    // clears the handler before they go. The handler has no captures and answers OK to every box,
    // whatever buttons it asks for, so a run never waits for a user.
    PictureScope() {
        platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& r) {
            std::fprintf(stderr, "brumetool stx: %s\n", platform::SjisToUtf8(r.text).c_str());
            return IDOK;
        });
    }
    ~PictureScope() { platform::SetMessageBoxHandler(nullptr); }
    IGBgMng* get() const { return readers_.get(); }

private:
    PictureReaders readers_;
};

std::string Utf8(const std::string& sjis) { return platform::SjisToUtf8(sjis); }

std::string RectText(const RECT& r) {
    return FormatString("%d %d %d %d", int(r.left), int(r.top), int(r.right), int(r.bottom));
}

// Names of a node's children, in name order.
std::vector<std::string> ChildNames(IGCDBNode* node) {
    // A null node gives an empty list, which lets callers pass the result of a failed lookup
    // straight in. The iterator is handed back with EndChildren once the walk is done. Names sort
    // as text, so "10" comes before "2".
    std::vector<std::string> names;
    if (!node) return names;
    KestCDBIter* it = node->BeginChildren();
    while (IGCDBNode* child = node->NextChild(it)) names.push_back(child->GetName());
    node->EndChildren(it);
    std::sort(names.begin(), names.end());
    return names;
}

// Every layer with a picture file: layer name -> file name.
std::vector<std::pair<std::string, std::string>> LayerFiles(IGCDBNode* info) {
    // Walks LayerInfo two levels deep and joins the names: child "0" of layer "body" with filename
    // "b.png" gives {"body/0", "b.png"}. Numbered nodes without a filename are passed over.
    // Without a LayerInfo node the outer loop has no names to visit, so the null pointer is never
    // followed.
    std::vector<std::pair<std::string, std::string>> out;
    IGCDBNode* layers = info->FindNode("LayerInfo");
    for (const std::string& layer : ChildNames(layers)) {
        IGCDBNode* node = layers->FindChild(layer.c_str());
        for (const std::string& index : ChildNames(node)) {
            IGCDBDataString* file = node->FindChild(index.c_str())->FindDataString("filename");
            if (file) out.emplace_back(layer + "/" + index, file->GetValue());
        }
    }
    return out;
}

// Loads every layer and composes every face of every cloth of its base;
// with print, says what it made. False when anything failed.
bool ComposeAll(KestStxFile& stx, bool print) {
    // A failure is noted and the loop goes on, so one run names every layer and face that is
    // wrong. Errors go to standard error even when print is false.
    bool ok = true;
    IGCDBNode* info = stx.GetInfo();
    if (print) std::printf("layers:\n");
    for (const auto& [path, file] : LayerFiles(info)) {
        // Undoes the join made by LayerFiles. The split is at the last slash, so "body/3" gives
        // layer "body" and index 3.
        const size_t slash = path.rfind('/');
        const std::string layer = path.substr(0, slash);
        const int32_t index = std::atoi(path.c_str() + slash + 1);
        ref_ptr<IGBg> picture;
        RECT rect{};
        const HRESULT hr = stx.LoadBg(layer.c_str(), index, &picture, &rect);
        // Two different failures meet here: a failed result is reported as a missing member, while
        // success with a null picture means the member is there but did not load as one.
        if (FAILED(hr) || !picture) {
            std::fprintf(stderr, "brumetool stx: layer %s: member %s %s\n", Utf8(path).c_str(), Utf8(file).c_str(),
                         FAILED(hr) ? "is missing" : "is no picture");
            ok = false;
            continue;
        }
        if (print)
            std::printf("  %s: %s, %d x %d at %s\n", Utf8(path).c_str(), Utf8(file).c_str(),
                        int(picture->GetExtent()->cx), int(picture->GetExtent()->cy), RectText(rect).c_str());
    }
    if (print) std::printf("faces:\n");
    for (const StxStandName& stand : stx.ListStands()) {
        const char* cloth = stand.cloth.c_str();
        StxStandData data;
        if (FAILED(stx.GetData(cloth, stand.face, &data))) {
            std::fprintf(stderr, "brumetool stx: cloth %s face %d cannot be composed\n", Utf8(cloth).c_str(),
                         int(stand.face));
            ok = false;
            continue;
        }
        if (!print) continue;
        // A stand may be composed without a base picture; it is then listed as 0 x 0 instead of
        // following a null pointer.
        const SIZE none{0, 0};
        const SIZE* size = data.base ? data.base->GetExtent() : &none;
        std::printf("  cloth %s face %d: base %d x %d at %s", Utf8(cloth).c_str(), int(stand.face), int(size->cx),
                    int(size->cy), RectText(data.baseRect).c_str());
        if (!data.faces.empty()) std::printf(", %zu frames", data.faces.size());
        if (!data.option.empty()) std::printf(", option \"%s\"", Utf8(data.option).c_str());
        std::printf("\n");
    }
    return ok;
}

bool OpenStx(const std::string& path, KestStxFile& stx, std::string& why) {
    // The caller owns stx and gives it in unopened; on false, why holds the full message to print.
    ref_ptr<KestFileStream> file = OpenFile(path, "rb");
    if (!file) {
        why = "cannot open " + path;
        return false;
    }
    const HRESULT hr = stx.Open(file.get());
    if (FAILED(hr)) {
        why = FormatString("%s is not a readable character-picture file (%08x)", path.c_str(), unsigned(hr));
        return false;
    }
    return true;
}

int Make(const std::string& desc, const std::string& out_path) {
    // The same CDBD bytes are parsed here for the layer names and later stored unchanged as the
    // member "info", so the file carries exactly the tree that was checked, whichever form DESC
    // had.
    std::vector<uint8_t> cdbd;
    std::string error;
    if (!ReadTreeFile(desc, cdbd, error)) return DataError("stx", "%s", error.c_str());
    ref_ptr<IGCDBNode> info = NewCDBNode();
    ref_ptr<KestMemStream> tree(new KestMemStream(cdbd.data(), uint32_t(cdbd.size())));
    if (!info || info->Load(tree.get()) == 0) return DataError("stx", "%s: the tree cannot be read", desc.c_str());
    if (!info->FindNode("StxInfo")) return DataError("stx", "%s: the tree has no \"StxInfo\" node", desc.c_str());

    // Has to live until the end of the function: the callback below loads pictures through it, and
    // the composing after the write needs the manager published too.
    PictureScope pictures;
    // Member name as stored (upper-cased) -> the name the tree gives.
    std::map<std::string, std::string> members;
    // Layers may share a picture. The upper-cased key makes "a.png" and "A.PNG" one member, and
    // emplace keeps the first spelling met. INFO is refused in any case because it would clash
    // with the tree's own member.
    for (const auto& [layer, file] : LayerFiles(info.get())) {
        std::string key = file;
        UpperCaseArchiveName(key);
        if (key == "INFO") return DataError("stx", "layer %s: a picture may not be named info", Utf8(layer).c_str());
        members.emplace(key, file);
    }
    // For a DESC given without a folder this is empty, and the pictures are then looked for in the
    // current directory.
    const fs::path folder = fs::path(desc).parent_path();
    const int status = WriteOutArchive("stx", out_path, [&](IGArchive* archive, std::string& failure) {
        if (FAILED(archive->AddEntryFromMemory("info", cdbd.data(), uint32_t(cdbd.size())))) {
            failure = "writing " + out_path + " failed";
            return false;
        }
        for (const auto& [key, file] : members) {
            // Names in the tree are Shift-JIS. The UTF-8 form is for the disk path and the
            // messages; the archive gets the name as the tree spells it.
            const std::string utf8 = Utf8(file);
            std::string bytes;
            if (!ReadWholeFile((folder / utf8).string(), bytes)) {
                failure = utf8 + ": cannot be read beside " + desc;
                return false;
            }
            // A trial load only: the decoded picture is dropped and the file's own bytes are
            // packed. It stops a file the loaders cannot read before it gets into the archive.
            ref_ptr<KestMemStream> picture_bytes(new KestMemStream(bytes.data(), uint32_t(bytes.size())));
            ref_ptr<IGBg> picture;
            if (!pictures.get() ||
                FAILED(pictures.get()->LoadFromStreamNoCache(picture_bytes.get(), picture.out_ptr()))) {
                failure = utf8 + ": not a picture the loaders read";
                return false;
            }
            if (FAILED(archive->AddEntryFromMemory(file.c_str(), bytes.data(), uint32_t(bytes.size())))) {
                failure = "writing " + utf8 + " into " + out_path + " failed";
                return false;
            }
        }
        return true;
    });
    // A non-zero status is already the exit status, so it is passed on as it is.
    if (status != 0) return status;

    // OUT has been written by now, so a failure from here on gives status 1 but leaves the new
    // file in place. Composing needs what the packing did not check, such as the face and cloth
    // nodes under StxInfo.
    KestStxFile made;
    if (!OpenStx(out_path, made, error)) return DataError("stx", "%s", error.c_str());
    if (!ComposeAll(made, false)) return DataError("stx", "%s: not every face composes", out_path.c_str());
    std::printf("%zu pictures packed into %s\n", members.size(), out_path.c_str());
    return 0;
}

int Info(const std::string& path) {
    PictureScope pictures;
    KestStxFile stx;
    std::string why;
    if (!OpenStx(path, stx, why)) return DataError("stx", "%s", why.c_str());
    std::printf("frame %s\n", RectText(stx.GetFrame()).c_str());
    std::printf("info:\n");
    // The tree dumps itself into a stream, so it goes to memory first, is read back from the start
    // and turned from Shift-JIS to UTF-8 for the terminal.
    ref_ptr<KestMemStream> dump(new KestMemStream());
    stx.GetInfo()->Dump(dump.get(), 0);
    std::string text(dump->GetSize(), '\0');
    dump->Seek(0);
    dump->Read(text.data(), uint32_t(text.size()));
    std::fputs(Utf8(text).c_str(), stdout);
    std::vector<ArchiveEntry> entries;
    bool damaged = false;
    // The list can come back with the damaged flag set, so both results are tested before any
    // member is printed.
    if (!ListEntries(stx.GetArchive(), entries, damaged) || damaged)
        return DataError("stx", "%s has a damaged index", path.c_str());
    std::printf("members:\n");
    for (const ArchiveEntry& e : entries) std::printf("  %10u  %s\n", e.size, Utf8(e.name).c_str());
    return ComposeAll(stx, true) ? 0 : DataError("stx", "%s: not every layer loads and every face composes", path.c_str());
}

int RunStx(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) return UsageError(kUsage, "stx needs a sub-command");
    const std::string sub = argv[1];
    // Comes after the help and the argument count, which need no registry, and before the
    // sub-commands, whose streams, nodes and pictures are all gone by the time it ends.
    RegistryScope registry;
    if (!registry.ok()) return DataError("stx", "the interface registry cannot start");
    if (sub == "make") {
        if (argc != 4) return UsageError(kUsage, "stx make takes DESC and OUT");
        return Make(argv[2], argv[3]);
    }
    if (sub == "info") {
        if (argc != 3) return UsageError(kUsage, "stx info takes FILE");
        return Info(argv[2]);
    }
    return UsageError(kUsage, "unknown stx sub-command '%s'", sub.c_str());
}

}  // namespace

BRUMETOOL_VERB(stx, "stx", "character-picture files: make from an info tree and its pictures, show", RunStx);
