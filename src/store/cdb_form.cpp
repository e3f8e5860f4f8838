// The "CDBD" form of a subtree, copying through it, and the text dump.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/diag.h"
#include "core/sjis.h"
#include "store/buffer.h"
#include "store/cdb_node_impl.h"
#include "store/stream.h"

namespace {

// The "CDBD" tag and three u32: the record count, the size of records plus names, and the size of
// the data block.
constexpr size_t kHeaderSize = 16;
// Six u32: name offset, a zero, parent index, type, data offset and data size.
constexpr size_t kRecordSize = 24;
// Marks a record as a node instead of a value; on disk it is 0xFFFFFFFF, and the cast to int32_t
// in Load turns it back into -1.
constexpr int32_t kNodeType = -1;

// Writes the low byte first whatever the host order, so 0x01020304 becomes 04 03 02 01, which
// GetLE32 reads back.
void AppendU32(std::string& out, uint32_t v) {
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    out.append(b, 4);
}

// These are the value types ReadValue can read back; a new type has to be added here, in
// EncodeValue, in ReadValue and in ValueText together.
bool IsKnownType(int32_t t) {
    return t == KEST_CDB_TYPE_NONE || t == KEST_CDB_TYPE_LONG || t == KEST_CDB_TYPE_LONG_ARRAY ||
           t == KEST_CDB_TYPE_STRING || t == KEST_CDB_TYPE_STRING_ARRAY || t == KEST_CDB_TYPE_BINARY;
}

// The encoding of one value in the data block.
std::string EncodeValue(IGCDBData* d, int32_t type) {
    // Strings and Binaries start with their byte count, arrays with their item count. The type
    // comes from the caller and not from the value, because BuildSaveIndex may have turned it into
    // NONE, which encodes to nothing.
    std::string out;
    switch (type) {
        case KEST_CDB_TYPE_LONG:
            AppendU32(out, uint32_t(dynamic_cast<IGCDBDataLong*>(d)->GetValue()));
            break;
        case KEST_CDB_TYPE_LONG_ARRAY: {
            auto* a = dynamic_cast<IGCDBDataLongArray*>(d);
            const int32_t n = a->GetCount();
            AppendU32(out, uint32_t(n));
            for (int32_t i = 0; i < n; ++i) AppendU32(out, uint32_t(a->GetValue(i)));
            break;
        }
        case KEST_CDB_TYPE_STRING: {
            const char* s = dynamic_cast<IGCDBDataString*>(d)->GetValue();
            const size_t len = std::strlen(s);
            // The length replaces a terminator: "abc" takes 7 bytes, 03 00 00 00 and the three
            // letters.
            AppendU32(out, uint32_t(len));
            out.append(s, len);
            break;
        }
        case KEST_CDB_TYPE_STRING_ARRAY: {
            auto* a = dynamic_cast<IGCDBDataStringArray*>(d);
            const int32_t n = a->GetCount();
            // The item count comes first, then a length and the text for each item: "a" and "bc"
            // take 4 + 5 + 6 = 15 bytes.
            AppendU32(out, uint32_t(n));
            for (int32_t i = 0; i < n; ++i) {
                const char* s = a->GetValue(i);
                const size_t len = std::strlen(s);
                AppendU32(out, uint32_t(len));
                out.append(s, len);
            }
            break;
        }
        case KEST_CDB_TYPE_BINARY: {
            auto* b = dynamic_cast<IGCDBDataBinary*>(d);
            const uint32_t size = b->GetSize();
            AppendU32(out, size);
            // An empty Binary is just its zero count, and its data pointer, which may be null, is
            // not touched.
            if (size) out.append(static_cast<const char*>(b->GetDataPtr()), size);
            break;
        }
        default:
            break;
    }
    return out;
}

// One entry of the save index.
struct SaveEntry {
    // Borrowed from the node or value it names, so the tree must not change until the save is
    // done.
    const char* name;
    // Position in the index of the node that holds this entry; -1 for the top node.
    int32_t parent;
    int32_t type;
    IGCDBData* value;  // null for a node
    uint32_t name_offset = 0;
    uint32_t data_offset = 0;
    uint32_t data_size = 0;
};

// A node is entered before anything that names it as parent, so parent indexes point backwards. A
// top node with value v and child c, which holds w, gives top (-1), v (0), c (0), w (2).
void BuildSaveIndex(KestCDBNode* top, std::vector<SaveEntry>& index) {
    // Pre-order without recursion: the node, its values, then each child's
    // subtree, all in table order.
    std::vector<std::pair<KestCDBNode*, int32_t>> stack{{top, -1}};
    while (!stack.empty()) {
        auto [node, parent] = stack.back();
        stack.pop_back();
        // Taken before the push, when the size equals the position this node is about to get.
        const int32_t self = int32_t(index.size());
        index.push_back({node->GetName(), parent, kNodeType, nullptr});
        node->Values().ForEach([&](const KestCDBNode::DataTable::Entry& e) {
            IGCDBData* d = e.value.get();
            int32_t type = d->GetType();
            if (!IsKnownType(type)) {
                // Stored without content so the file stays readable.
                Trace(g_kest_trace, SJIS("KestCDBNode::Save 存在してはいけないデータタイプ %08x"), unsigned(type));
                type = KEST_CDB_TYPE_NONE;
            }
            index.push_back({d->GetName(), self, type, d});
        });
        std::vector<KestCDBNode*> kids;
        node->Children().ForEach([&](const KestCDBNode::ChildTable::Entry& e) { kids.push_back(e.value.get()); });
        // Pushed in reverse, so the first child is popped first and its whole subtree is entered
        // before the next child.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, self});
    }
}

void WriteHeaderAndRecords(IGStream* s, const std::vector<SaveEntry>& index, uint32_t table_size,
                           uint32_t data_size) {
    // Save calls this twice over the same bytes. The length depends on the entry count alone, 16 +
    // 24 per entry, so the second call with the real sizes covers the first one exactly.
    std::string out("CDBD");
    AppendU32(out, uint32_t(index.size()));
    AppendU32(out, table_size);
    AppendU32(out, data_size);
    s->Write(out.data(), uint32_t(out.size()));
    for (const SaveEntry& e : index) {
        std::string rec;
        AppendU32(rec, e.name_offset);
        // Load does not read this field.
        AppendU32(rec, 0);
        AppendU32(rec, uint32_t(e.parent));
        AppendU32(rec, uint32_t(e.type));
        AppendU32(rec, e.data_offset);
        AppendU32(rec, e.data_size);
        s->Write(rec.data(), uint32_t(rec.size()));
    }
}

// The short text names the check that failed, which is the one hint the trace gives about where a
// load stopped.
void DataError(const char* what) { Trace(g_kest_trace, SJIS("KestCDBNode::Load データエラー(%s)"), what); }

// Reads a stream range; false when fewer bytes came.
bool ReadAt(IGStream* s, uint64_t pos, uint32_t count, std::vector<uint8_t>& out) {
    out.resize(count);
    s->Seek(uint32_t(pos));
    // A stream may stop a seek at its end, as KestArchiveStream2 does by clamping, so the position
    // is read back before the bytes are believed to come from pos.
    if (s->GetPos() != uint32_t(pos)) return false;
    return count == 0 || s->Read(out.data(), count) == count;
}

// Makes one value from its encoding; false, with nothing made, when the
// encoding does not fill exactly the bytes its record gives it or its type
// is unknown.
bool ReadValue(IGCDBNode* node, const char* name, int32_t type, const std::vector<uint8_t>& bytes) {
    const uint8_t* p = bytes.data();
    const uint64_t size = bytes.size();
    // The leading count, or 0 when there are too few bytes to hold one; the cases below test the
    // size themselves before they rely on it.
    const uint64_t head = size >= 4 ? GetLE32(p) : 0;
    switch (type) {
        case KEST_CDB_TYPE_NONE:
            return size == 0;
        case KEST_CDB_TYPE_LONG:
            if (size != 4) return false;
            node->GetLong(name)->SetValue(int32_t(head));
            return true;
        case KEST_CDB_TYPE_STRING: {
            // The size test comes first because size - 4 is unsigned and would wrap for anything
            // shorter. Seven bytes need a count of exactly 3.
            if (size < 4 || head != size - 4) return false;
            // The text ends at its first zero byte.
            const std::string text(reinterpret_cast<const char*>(p + 4), size_t(head));
            node->GetString(name)->SetValue(text.c_str());
            return true;
        }
        case KEST_CDB_TYPE_BINARY: {
            // A record without bytes gives a Binary that has no buffer set here, while a stored
            // count of 0 gives one with a buffer of size 0.
            if (size == 0) {
                node->GetBinary(name);
                return true;
            }
            if (size < 4 || head != size - 4) return false;
            IGCDBDataBinary* b = node->GetBinary(name);
            ref_ptr<IGBuffer> buf = NewBuffer();
            if (!buf) return false;
            buf->Alloc(uint32_t(head));
            if (head && !buf->GetData()) return false;
            if (head) std::memcpy(buf->GetData(), p + 4, size_t(head));
            b->SetBuffer(buf.get());
            return true;
        }
        case KEST_CDB_TYPE_LONG_ARRAY: {
            // The count is limited before it is multiplied, and the sum is 64-bit, so it cannot
            // wrap. Three numbers need 4 + 4 * 3 = 16 bytes.
            if (size < 4 || head > uint64_t(IGCDBDataLongArray::kMaxItems) || 4 + 4 * head != size) return false;
            IGCDBDataLongArray* a = node->GetLongArray(name);
            for (uint64_t k = 0; k < head; ++k) a->SetValue(int32_t(GetLE32(p + 4 + 4 * k)), int32_t(k));
            return true;
        }
        case KEST_CDB_TYPE_STRING_ARRAY: {
            // Each item takes at least its 4-byte length, which bounds the count.
            if (size < 4 || head > (size - 4) / 4 || head > uint64_t(IGCDBDataStringArray::kMaxItems)) return false;
            // Positions and lengths are collected first, and the value is made after the whole
            // layout has been checked, so a damaged array adds nothing to the node.
            std::vector<std::pair<uint64_t, uint64_t>> items;
            items.reserve(size_t(head));
            uint64_t at = 4;
            for (uint64_t k = 0; k < head; ++k) {
                // at never passes size, so this subtraction cannot wrap; comparing len with what
                // is left, and not at + len with size, keeps it that way.
                if (size - at < 4) return false;
                const uint64_t len = GetLE32(p + at);
                at += 4;
                if (len > size - at) return false;
                items.push_back({at, len});
                at += len;
            }
            // Bytes left over after the last item are an error as well.
            if (at != size) return false;
            IGCDBDataStringArray* a = node->GetStringArray(name);
            for (size_t k = 0; k < items.size(); ++k) {
                const std::string text(reinterpret_cast<const char*>(p + items[k].first), size_t(items[k].second));
                a->SetValue(text.c_str(), int32_t(k));
            }
            return true;
        }
        default:
            // An unknown type is a data error like any other.
            return false;
    }
}

}  // namespace

// Writes from the stream's current position and returns the number of bytes, 0 for a null stream.
// The stream must be able to seek back, because sizes and offsets are known only after names and
// data are out. Offsets count from the start of their own block, so the form can sit anywhere in a
// larger stream. A lone node with an empty name takes 16 + 24 + 1 = 41 bytes.
int KestCDBNode::Save(IGStream* stream) {
    if (!stream) return 0;
    const uint32_t start = stream->GetPos();
    std::vector<SaveEntry> index;
    BuildSaveIndex(this, index);
    // Reserves the room for header and records; the offsets in it are still 0 and get replaced
    // below.
    WriteHeaderAndRecords(stream, index, 0, 0);
    // The table size in the header counts what follows the 16 header bytes, records and names
    // together.
    const uint32_t after_header = start + uint32_t(kHeaderSize);

    uint32_t names_total = 0;
    for (SaveEntry& e : index) {
        // The terminator is stored and counted, since Load finds the end of a name by it: "" and
        // "ab" get offsets 0 and 1 and take 4 bytes in total.
        e.name_offset = names_total;
        const size_t len = std::strlen(e.name);
        stream->Write(e.name, uint32_t(len + 1));
        names_total += uint32_t(len + 1);
    }
    const uint32_t after_names = stream->GetPos();

    uint32_t data_total = 0;
    for (SaveEntry& e : index) {
        // Nodes and NONE values have no bytes in the data block and keep offset 0 and size 0.
        if (!e.value || e.type == KEST_CDB_TYPE_NONE) continue;
        const std::string enc = EncodeValue(e.value, e.type);
        e.data_offset = data_total;
        e.data_size = uint32_t(enc.size());
        stream->Write(enc.data(), uint32_t(enc.size()));
        data_total += uint32_t(enc.size());
    }
    const uint32_t end = stream->GetPos();

    // Offsets and block sizes are known now, so header and records are written again over the
    // reserved room.
    stream->Seek(start);
    WriteHeaderAndRecords(stream, index, after_names - after_header, end - after_names);
    // Back behind the data, so the caller can go on writing after the form.
    stream->Seek(end);
    return int(end - start);
}

// Replaces what this node holds, but not its name, with the form at the stream's position. A bad
// header or table returns 0 and leaves the node empty. A bad value is reported differently: the
// full size is returned, what was loaded so far stays, and data_error_ is set.
int KestCDBNode::Load(IGStream* stream) {
    Empty();
    data_error_ = true;  // until the load gets through
    if (!stream) return 0;
    const uint32_t start = stream->GetPos();
    uint8_t header[kHeaderSize];
    if (stream->Read(header, kHeaderSize) != kHeaderSize) {
        DataError("0");
        return 0;
    }
    if (std::memcmp(header, "CDBD", 4) != 0) {
        DataError("0-1");
        return 0;
    }
    // Held in 64 bits so that the products and sums below cannot wrap, whatever the u32 fields
    // contain.
    const uint64_t n = GetLE32(header + 4);
    const uint64_t table_size = GetLE32(header + 8);
    const uint64_t data_size = GetLE32(header + 12);
    const uint32_t stream_size = stream->GetSize();
    // The guard keeps the unsigned subtraction from wrapping when the position is at or past the
    // end.
    const uint64_t available = stream_size > start ? uint64_t(stream_size - start) : 0;
    // Every size is checked against what the stream holds before anything
    // is allocated.
    if (kHeaderSize + table_size > available || n * kRecordSize > table_size) {
        DataError("1");
        return 0;
    }
    if (kHeaderSize + table_size + data_size > available) {
        DataError("2");
        return 0;
    }
    std::vector<uint8_t> table;
    if (!ReadAt(stream, start + kHeaderSize, uint32_t(table_size), table)) {
        DataError("1");
        return 0;
    }

    // Records: names inside their block, parents in range and naming a
    // node, and no cycle among the nodes.
    struct Record {
        std::string name;
        int32_t parent;
        int32_t type;
        uint32_t data_offset;
        uint32_t data_size;
    };
    // Names follow the last record; with 2 records and a table of 60 bytes they start at 48 and
    // take 12.
    const uint8_t* names = table.data() + n * kRecordSize;
    const uint64_t names_size = table_size - n * kRecordSize;
    std::vector<Record> records(n);
    for (uint64_t i = 0; i < n; ++i) {
        const uint8_t* r = table.data() + i * kRecordSize;
        Record& rec = records[i];
        const uint32_t name_offset = GetLE32(r);
        rec.parent = int32_t(GetLE32(r + 8));
        rec.type = int32_t(GetLE32(r + 12));
        rec.data_offset = GetLE32(r + 16);
        rec.data_size = GetLE32(r + 20);
        // A name must start inside the block and meet a zero byte before the block ends, so
        // reading it cannot run past the table.
        const uint8_t* end =
            name_offset < names_size
                ? static_cast<const uint8_t*>(std::memchr(names + name_offset, 0, names_size - name_offset))
                : nullptr;
        if (!end) {
            DataError("name");
            return 0;
        }
        rec.name.assign(reinterpret_cast<const char*>(names + name_offset), end - (names + name_offset));
        // -1 stands for the node being loaded; other values must be the index of a record, before
        // or after this one.
        if (rec.parent < -1 || (rec.parent >= 0 && uint64_t(rec.parent) >= n)) {
            DataError("parent");
            return 0;
        }
    }
    // Needs its own pass, because a parent may come later in the table and its type is not known
    // until the records have been read.
    for (const Record& rec : records) {
        if (rec.parent >= 0 && records[rec.parent].type != kNodeType) {
            DataError("parent");
            return 0;
        }
    }
    // 0 unvisited, 1 on the current chain, 2 done.
    std::vector<uint8_t> state(n, 0);
    std::vector<uint32_t> chain;
    // Climbs from each unfinished node towards the top. Meeting a 1 means the climb has come back
    // to a node of its own chain. Finished chains are marked 2 and not climbed again, so the work
    // stays proportional to the record count.
    for (uint64_t i = 0; i < n; ++i) {
        if (records[i].type != kNodeType || state[i] == 2) continue;
        chain.clear();
        int64_t j = int64_t(i);
        while (j >= 0 && state[j] != 2) {
            if (state[j] == 1) {
                DataError("cycle");
                return 0;
            }
            state[j] = 1;
            chain.push_back(uint32_t(j));
            j = records[j].parent;
        }
        for (uint32_t k : chain) state[k] = 2;
    }

    // Nodes, parents first; a node whose name cannot be made is null and so
    // are the nodes below it.
    std::vector<IGCDBNode*> node_of(n, nullptr);
    std::vector<uint8_t> made(n, 0);
    // Saved files list parents first, but the format does not demand it, so the missing ancestors
    // of a node are gathered before it is made.
    for (uint64_t i = 0; i < n; ++i) {
        if (records[i].type != kNodeType || made[i]) continue;
        chain.clear();
        int64_t j = int64_t(i);
        // Ends at the top or at an ancestor already made; the cycle check above guarantees that it
        // ends at all.
        while (j >= 0 && !made[j]) {
            chain.push_back(uint32_t(j));
            j = records[j].parent;
        }
        IGCDBNode* above = j >= 0 ? node_of[j] : this;
        // The chain runs from child to ancestor, so it is walked backwards to have each parent
        // ready for its child.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Record& rec = records[*it];
            IGCDBNode* node;
            // A top record stands for this node itself and its stored name is not used; if there
            // are several, their contents meet here.
            if (rec.parent < 0)
                node = this;
            else
                node = above ? above->CreateNode(rec.name.c_str()) : nullptr;
            node_of[*it] = node;
            made[*it] = 1;
            above = node;
        }
    }

    // Values.
    const uint64_t data_start = uint64_t(start) + kHeaderSize + table_size;
    std::vector<uint8_t> bytes;
    bool value_error = false;
    for (uint64_t i = 0; i < n; ++i) {
        const Record& rec = records[i];
        if (rec.type == kNodeType) continue;
        IGCDBNode* node = rec.parent < 0 ? this : node_of[rec.parent];
        if (!node) {
            // Skips this value and goes on, as the values of other nodes are not affected.
            value_error = true;  // its node's name could not be made
            continue;
        }
        // The 64-bit sum keeps an offset near the u32 limit from wrapping back into the block.
        if (uint64_t(rec.data_offset) + rec.data_size > data_size ||
            !ReadAt(stream, data_start + rec.data_offset, rec.data_size, bytes)) {
            Trace(g_kest_trace, SJIS("データエラー発生 :at %s"), rec.name.c_str());
            value_error = true;
            // A damaged value ends the loop: the values before it stay, those after it are not
            // read.
            break;
        }
        if (!ReadValue(node, rec.name.c_str(), rec.type, bytes)) {
            Trace(g_kest_trace, SJIS("データエラー発生 :at %s"), rec.name.c_str());
            value_error = true;
            break;
        }
    }
    data_error_ = value_error;

    const uint64_t total = kHeaderSize + table_size + data_size;
    // Moves behind the whole form even after a value error, so a caller can read what follows it.
    stream->Seek(uint32_t(start + total));
    return int(total);
}

// With a null out it just returns the size the form would take. The caller receives its own
// reference to the buffer.
int KestCDBNode::SaveToBuffer(IGBuffer** out) {
    if (out) *out = nullptr;
    ref_ptr<KestMemStream> mem(new KestMemStream());
    const int written = Save(mem.get());
    if (!out) return written;
    ref_ptr<IGBuffer> buf = NewBuffer();
    if (!buf) return written;
    const uint32_t size = mem->GetSize();
    buf->Alloc(size);
    // Save leaves the position at the end, and reading has to start at the first byte.
    mem->Seek(0);
    if (size) mem->Read(buf->GetData(), size);
    buf.copy_to(out);
    return written;
}

int KestCDBNode::LoadFromBuffer(IGBuffer* buffer) {
    // Goes through Load even without a buffer, so the node is emptied and data_error_ is set as
    // for any failed load.
    if (!buffer) return Load(nullptr);
    ref_ptr<KestMemStream> mem(new KestMemStream(buffer->GetData(), buffer->GetSize()));
    return Load(mem.get());
}

HRESULT KestCDBNode::CopyFrom(IGCDBNode* other) {
    if (!other) return E_FAIL;
    ref_ptr<KestMemStream> mem(new KestMemStream());
    // Saved in full before Load empties this node, so other may be this node itself or one below
    // it.
    const int written = other->Save(mem.get());
    int read = 0;
    if (written > 0) {
        mem->Seek(0);
        read = Load(mem.get());
    }
    // Compares byte counts; a value that could not be read does not change them and shows in
    // data_error_ instead.
    return read == written ? S_OK : E_FAIL;
}

namespace {

std::string ValueText(IGCDBData* d) {
    // The longest text put here is ",-2147483648", 12 characters and the terminator.
    char num[16];
    std::string out;
    switch (d->GetType()) {
        case KEST_CDB_TYPE_NONE:
            return "NULL";
        case KEST_CDB_TYPE_LONG:
            std::snprintf(num, sizeof num, "%d", dynamic_cast<IGCDBDataLong*>(d)->GetValue());
            return num;
        case KEST_CDB_TYPE_STRING:
            return std::string("\"") + dynamic_cast<IGCDBDataString*>(d)->GetValue() + "\"";
        case KEST_CDB_TYPE_BINARY: {
            auto* b = dynamic_cast<IGCDBDataBinary*>(d);
            const auto* p = static_cast<const uint8_t*>(b->GetDataPtr());
            // A Binary without data counts as 0 bytes and gives an empty text; the bytes 0A FF
            // give "0a ff " with a space after each.
            for (uint32_t i = 0, n = p ? b->GetSize() : 0; i < n; ++i) {
                std::snprintf(num, sizeof num, "%02x ", p[i]);
                out += num;
            }
            return out;
        }
        case KEST_CDB_TYPE_LONG_ARRAY: {
            auto* a = dynamic_cast<IGCDBDataLongArray*>(d);
            for (int32_t i = 0, n = a->GetCount(); i < n; ++i) {
                // The comma goes in front of every item but the first, giving "1,2,3".
                std::snprintf(num, sizeof num, i ? ",%d" : "%d", a->GetValue(i));
                out += num;
            }
            return out;
        }
        case KEST_CDB_TYPE_STRING_ARRAY: {
            auto* a = dynamic_cast<IGCDBDataStringArray*>(d);
            for (int32_t i = 0, n = a->GetCount(); i < n; ++i) {
                if (i) out += ',';
                out += '"';
                out += a->GetValue(i);
                out += '"';
            }
            return out;
        }
        default:
            return out;
    }
}

}  // namespace

void KestCDBNode::Dump(IGStream* stream, int depth) {
    if (!stream) return;
    // A depth below 1 is raised to 1, since d - 1 is turned into an unsigned count of spaces. At
    // depth 2 the node line is indented by 6 and its values by 12.
    std::vector<std::pair<KestCDBNode*, int>> stack{{this, depth < 1 ? 1 : depth}};
    while (!stack.empty()) {
        auto [node, d] = stack.back();
        stack.pop_back();
        std::string text(size_t(d - 1) * 6, ' ');
        text += "+/";
        text += node->GetName();
        text += '\n';
        std::vector<IGCDBData*> values;
        node->Values().ForEach([&](const DataTable::Entry& e) { values.push_back(e.value.get()); });
        // Sorted by name bytes, so the text does not depend on the order of the hash-keyed table.
        std::sort(values.begin(), values.end(), [](IGCDBData* a, IGCDBData* b) {
            return std::strcmp(a->GetName(), b->GetName()) < 0;
        });
        for (IGCDBData* v : values) {
            if (!IsKnownType(v->GetType())) continue;
            text.append(size_t(d) * 6, ' ');
            text += "- ";
            text += v->GetName();
            text += '=';
            text += ValueText(v);
            text += '\n';
        }
        stream->Write(text.data(), uint32_t(text.size()));
        std::vector<std::pair<std::string, KestCDBNode*>> kids;
        node->Children().ForEach(
            [&](const ChildTable::Entry& e) { kids.push_back({e.key.str(), e.value.get()}); });
        std::sort(kids.begin(), kids.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        // Reversed for the stack: the lowest name is popped first and its subtree is written
        // before its next sibling.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({it->second, d + 1});
    }
}
