// Character-picture files made in memory: an info tree saved in the CDBD
// form and layer pictures in the PGX form, packed by the engine's archive
// writer. Free of the test framework, so the fuzz targets use it too.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "modules/loader/pgx_format.h"
#include "store/archive.h"
#include "store/cdb_node.h"
#include "store/stream.h"

namespace stx_test {

using Bytes = std::vector<uint8_t>;
using Member = std::pair<std::string, Bytes>;

// A PGX picture of one colour (0xAARRGGBB), with alpha.
inline Bytes SolidPgx(uint32_t width, uint32_t height, uint32_t argb) {
    std::vector<uint32_t> pixels(size_t(width) * height, argb);
    Bytes out;
    std::string error;
    WritePgx(width, height, true, pixels.data(), {}, false, out, error);
    return out;
}

inline Bytes StreamBytes(IGStream* stream) {
    Bytes out(stream->GetSize());
    stream->Seek(0);
    if (!out.empty()) stream->Read(out.data(), uint32_t(out.size()));
    return out;
}

// The tree in the CDBD form.
inline Bytes TreeBytes(IGCDBNode* tree) {
    ref_ptr<KestMemStream> saved(new KestMemStream());
    tree->Save(saved.get());
    return StreamBytes(saved.get());
}

// An archive of the members, in order.
inline Bytes ArchiveBytes(const std::vector<Member>& members) {
    ref_ptr<KestMemStream> out(new KestMemStream());
    ref_ptr<IGArchive> archive = NewById<IGArchive>(CLSID_KestArchive2);
    if (!archive || FAILED(archive->BeginCreateOnStream(out.get()))) return {};
    for (const Member& m : members) archive->AddEntryFromMemory(m.first.c_str(), m.second.data(), uint32_t(m.second.size()));
    archive->FinishCreate();
    return StreamBytes(out.get());
}

// A character-picture file: "info" holding the tree, then the pictures.
inline Bytes StxBytes(IGCDBNode* info, std::vector<Member> pictures) {
    pictures.insert(pictures.begin(), Member("info", TreeBytes(info)));
    return ArchiveBytes(pictures);
}

// "LayerInfo/<name>/0" with a picture file and a rect.
inline void AddLayer(IGCDBNode* info, const std::string& name, const char* file, int32_t l, int32_t t, int32_t r,
                     int32_t b) {
    IGCDBNode* node = info->CreateNode(("LayerInfo/" + name + "/0").c_str());
    if (file) node->GetString("filename")->SetValue(file);
    IGCDBDataLongArray* rect = node->GetLongArray("rect");
    const int32_t v[4] = {l, t, r, b};
    for (int32_t i = 0; i < 4; ++i) rect->SetValue(v[i], i);
}

// "StxInfo/base/<b>/cloth/<cloth>" or ".../face/<n>": the layer names.
inline void SetLayers(IGCDBNode* info, const std::string& path, const std::vector<std::string>& layers) {
    IGCDBDataStringArray* list = info->GetStringArray(("StxInfo/base/" + path).c_str());
    for (size_t i = 0; i < layers.size(); ++i) list->SetValue(layers[i].c_str(), int32_t(i));
}

// A memory stream over bytes that must outlive it.
inline ref_ptr<IGStream> Over(Bytes& bytes) {
    return ref_ptr<IGStream>(new KestMemStream(bytes.data(), uint32_t(bytes.size())));
}

}  // namespace stx_test
