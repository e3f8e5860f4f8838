/*
 * Converts a stored configuration tree to readable text and back. Bytes go through LoadFile into a
 * KestCDBNode tree, which is then either dumped or written by WriteText as one line per node or
 * value. ParseText reads that line form with LineReader and rebuilds a tree, which is saved as
 * bytes again. The tree holds Shift-JIS while the text is UTF-8, so Quote and LineReader::Quoted
 * must stay exact inverses, and the indentation written must match what the parser divides by.
 * Failures return false with a message in the error parameter.
 */
#include "store/cdb_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/text_codec.h"
#include "store/buffer.h"
#include "store/cdb_node_impl.h"
#include "store/stream.h"

namespace {

// Rewinds first, so the position the writer left the stream at does not matter.
std::string ReadAll(KestMemStream* m) {
    std::string out(m->GetSize(), '\0');
    m->Seek(0);
    if (!out.empty()) m->Read(out.data(), uint32_t(out.size()));
    return out;
}

// Little-endian whatever the host: bytes 2C 01 00 00 give 300. There is no bounds check, so the
// caller must know that four bytes exist at the offset.
uint32_t U32At(const std::string& s, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Loads a whole file; the name of the saved node (record 0), which Load
// does not use, is taken from the bytes.
bool LoadFile(const std::string& cdbd, ref_ptr<KestCDBNode>& root, std::string& error) {
    // The stream is given a writable pointer, so it works on a copy and not on the caller's const
    // bytes. The copy is declared before the stream and therefore outlives it.
    std::string copy = cdbd;
    // The stream takes a 32-bit size; without this limit the cast below would wrap, and a file of
    // 4 GiB plus 10 bytes would be read as 10 bytes.
    if (copy.size() > 0xFFFFFFF0u) {
        error = "file too large";
        return false;
    }
    ref_ptr<KestMemStream> in(new KestMemStream(copy.data(), uint32_t(copy.size())));
    ref_ptr<KestCDBNode> probe(new KestCDBNode());
    const int used = probe->Load(in.get());
    if (used <= 0) {
        error = "not a readable CDBD file";
        return false;
    }
    // A positive result from Load does not rule out a damaged value, so the flag is asked
    // separately; otherwise a partly read tree would be converted as if it were whole.
    if (probe->HadDataError()) {
        error = "damaged value data";
        return false;
    }
    if (size_t(used) != cdbd.size()) {
        error = "trailing bytes after the stored tree";
        return false;
    }
    std::string name;
    // The record count is at offset 4, 24-byte records start at 16, and the names follow them.
    // With 2 records the names start at 16 + 48 = 64, and the first field of record 0 is added to
    // that. Without records the name stays empty.
    const uint32_t n = U32At(cdbd, 4);
    if (n > 0) {
        const size_t names = 16 + size_t(n) * 24;
        const size_t at = names + U32At(cdbd, 16);
        name.assign(cdbd.c_str() + at);  // Load checked that it ends inside the block
    }
    // A node takes its name only when constructed, and CopyFrom keeps the target's own, so the
    // contents are copied into a new node that has the right name.
    root = ref_ptr<KestCDBNode>(new KestCDBNode(name.c_str()));
    root->CopyFrom(probe.get());
    return true;
}

// Two Shift-JIS codes can map to the same Unicode character, and converting back yields just one
// of them. Comparing the bytes catches this, and the caller then writes hex escapes instead.
bool CharRoundTrips(std::string_view sjis, std::string& utf8) {
    utf8 = platform::SjisToUtf8(sjis);
    return !utf8.empty() && platform::Utf8ToSjis(utf8) == sjis;
}

void Hex(std::string& out, unsigned char c) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
}

// Steps by character, not by byte: a pair is consumed whole, so the trail byte of 83 5C never
// reaches the backslash case. If a pair does not convert back exactly, its lead byte is written as
// hex and the next byte is judged on its own, which still restores the same two bytes.
std::string Quote(std::string_view s) {
    std::string out = "\"", u;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else if (platform::IsSjisLead(c) && i + 1 < s.size() && CharRoundTrips(s.substr(i, 2), u)) {
            out += u;
            ++i;
        } else if (c >= 0xA1 && c <= 0xDF && CharRoundTrips(s.substr(i, 1), u)) {
            out += u;
        } else {
            Hex(out, c);
        }
    }
    return out + "\"";
}

void Indent(std::string& out, int level) { out.append(size_t(level) * 6, ' '); }

// Walks depth first with its own stack, so deep trees do not deepen the call stack. Values and
// children are sorted by the bytes of their names because table order depends on the hash buckets;
// the lines of a node's values come before its children.
void WriteText(KestCDBNode* top, const std::string& top_name, std::string& out) {
    std::vector<std::pair<KestCDBNode*, int>> stack{{top, 0}};
    while (!stack.empty()) {
        auto [node, level] = stack.back();
        stack.pop_back();
        Indent(out, level);
        out += "+ " + Quote(node == top ? top_name : std::string(node->GetName())) + "\n";
        std::vector<std::pair<std::string, IGCDBData*>> values;
        node->Values().ForEach([&](const KestCDBNode::DataTable::Entry& e) {
            values.push_back({e.key.str(), e.value.get()});
        });
        std::sort(values.begin(), values.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [name, v] : values) {
            Indent(out, level + 1);
            const std::string q = Quote(name);
            // The longest use is a space, the 11 characters of -2147483648 and the final zero, 13
            // bytes in all.
            char num[16];
            switch (v->GetType()) {
                case KEST_CDB_TYPE_LONG:
                    std::snprintf(num, sizeof num, "%d", dynamic_cast<IGCDBDataLong*>(v)->GetValue());
                    out += "long " + q + " " + num;
                    break;
                case KEST_CDB_TYPE_LONG_ARRAY: {
                    auto* a = dynamic_cast<IGCDBDataLongArray*>(v);
                    out += "longs " + q;
                    // Reading past the end would grow the array, so the loop stops at the count
                    // taken beforehand.
                    for (int32_t i = 0, n = a->GetCount(); i < n; ++i) {
                        std::snprintf(num, sizeof num, " %d", a->GetValue(i));
                        out += num;
                    }
                    break;
                }
                case KEST_CDB_TYPE_STRING:
                    out += "string " + q + " " + Quote(dynamic_cast<IGCDBDataString*>(v)->GetValue());
                    break;
                case KEST_CDB_TYPE_STRING_ARRAY: {
                    auto* a = dynamic_cast<IGCDBDataStringArray*>(v);
                    out += "strings " + q;
                    for (int32_t i = 0, n = a->GetCount(); i < n; ++i) {
                        out += ' ';
                        out += Quote(a->GetValue(i));
                    }
                    break;
                }
                case KEST_CDB_TYPE_BINARY: {
                    auto* b = dynamic_cast<IGCDBDataBinary*>(v);
                    out += "binary " + q;
                    const auto* p = static_cast<const unsigned char*>(b->GetDataPtr());
                    // The separating space is written only when digits follow, so an empty binary
                    // is just its kind and name.
                    if (p && b->GetSize()) out += ' ';
                    for (uint32_t i = 0, n = p ? b->GetSize() : 0; i < n; ++i) {
                        std::snprintf(num, sizeof num, "%02x", p[i]);
                        out += num;
                    }
                    break;
                }
                default:
                    break;
            }
            out += '\n';
        }
        std::vector<std::pair<std::string, KestCDBNode*>> kids;
        node->Children().ForEach([&](const KestCDBNode::ChildTable::Entry& e) {
            kids.push_back({e.key.str(), e.value.get()});
        });
        std::sort(kids.begin(), kids.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Pushed in reverse because the last one pushed is popped first; the children thus come
        // out in ascending order, each followed by its own subtree.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({it->second, level + 1});
    }
}

// A reader of one line of the lossless form.
class LineReader {
public:
    // Borrows the line, which must outlive the reader. The position only moves forward, so the
    // fields have to be asked for in the order they are written.
    explicit LineReader(std::string_view line) : s_(line) {}

    void SkipSpaces() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    }
    bool AtEnd() {
        SkipSpaces();
        return i_ >= s_.size();
    }
    // Only a blank ends a word, so a kind written directly against its quoted name is read as one
    // word. At the end of the line the result is empty.
    std::string Word() {
        SkipSpaces();
        size_t start = i_;
        while (i_ < s_.size() && s_[i_] != ' ' && s_[i_] != '\t') ++i_;
        return std::string(s_.substr(start, i_ - start));
    }
    // A quoted text, as Shift-JIS bytes.
    bool Quoted(std::string& out, std::string& error) {
        SkipSpaces();
        out.clear();
        if (i_ >= s_.size() || s_[i_] != '"') {
            error = "expected a quoted text";
            return false;
        }
        ++i_;
        // Plain characters are gathered and converted together, since a UTF-8 character spans
        // several bytes. Escapes bypass the conversion and go to the output as raw bytes, which is
        // how bytes without a Unicode form get through.
        std::string run;
        auto flush = [&]() -> bool {
            if (run.empty()) return true;
            const std::string sjis = platform::Utf8ToSjis(run);
            // A surplus question mark after conversion means that a character was replaced by one.
            // Question marks already in the text count on both sides, so "a?b" passes. The byte 3F
            // is never a Shift-JIS trail byte, so pairs do not disturb the count.
            if (std::count(sjis.begin(), sjis.end(), '?') != std::count(run.begin(), run.end(), '?')) {
                error = "a character has no Shift-JIS form (write it as \\xHH bytes)";
                return false;
            }
            out += sjis;
            run.clear();
            return true;
        };
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') return flush();
            if (c != '\\') {
                run += c;
                continue;
            }
            // The pending run must be written before the escaped byte, or the two would change
            // places.
            if (!flush()) return false;
            if (i_ >= s_.size()) break;
            const char e = s_[i_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'x': {
                    // Exactly two digits are taken: \x411 is the byte 41 followed by the character
                    // 1. A missing digit counts as -1 and is refused.
                    int hi = i_ < s_.size() ? HexDigit(s_[i_]) : -1;
                    int lo = i_ + 1 < s_.size() ? HexDigit(s_[i_ + 1]) : -1;
                    if (hi < 0 || lo < 0) {
                        error = "bad \\x escape";
                        return false;
                    }
                    out += char(hi * 16 + lo);
                    i_ += 2;
                    break;
                }
                default:
                    error = "unknown escape";
                    return false;
            }
        }
        error = "unterminated quoted text";
        return false;
    }
    bool Long(int32_t& v, std::string& error) {
        const std::string w = Word();
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old value would
        // look like a failure. The end pointer refuses "12x", the range test refuses 2147483648,
        // and the empty word needs its own test because it would parse as 0.
        errno = 0;
        const long long x = std::strtoll(w.c_str(), &end, 10);
        if (w.empty() || *end || errno || x < INT32_MIN || x > INT32_MAX) {
            error = "bad number '" + w + "'";
            return false;
        }
        v = int32_t(x);
        return true;
    }
    // Takes the rest of the line, so no check for trailing text is needed afterwards. hi holds the
    // first digit of a pair, or -1 between pairs: "0a ff" gives two bytes, "0af" fails with a
    // digit left over.
    bool HexBytes(std::string& out, std::string& error) {
        out.clear();
        int hi = -1;
        for (; i_ < s_.size(); ++i_) {
            const char c = s_[i_];
            if (c == ' ' || c == '\t') continue;
            const int d = HexDigit(c);
            if (d < 0) {
                error = "bad hex digit";
                return false;
            }
            if (hi < 0) {
                hi = d;
            } else {
                out += char(hi * 16 + d);
                hi = -1;
            }
        }
        if (hi >= 0) {
            error = "odd number of hex digits";
            return false;
        }
        return true;
    }

private:
    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    std::string_view s_;
    size_t i_ = 0;
};

// A name a stored tree gives back unchanged.
bool NameRoundTrips(const std::string& name, bool node, std::string& error) {
    // Names are passed on as C strings, so a zero byte would cut them short and "a", zero, "b"
    // would land on the entry "a".
    if (name.find('\0') != std::string::npos) {
        error = "a name may not hold a zero byte";
        return false;
    }
    if (!keyName::IsValid(name)) {
        error = "a name may not hold / or \\ outside a two-byte character";
        return false;
    }
    // Skips the trail byte of each pair, since it may itself lie in the lead range: 83 83 is one
    // complete character, while 83 83 83 ends inside a second one.
    for (size_t i = 0; i < name.size(); ++i) {
        if (platform::IsSjisLead(static_cast<unsigned char>(name[i]))) {
            if (i + 1 >= name.size()) {
                error = "a name may not end inside a two-byte character";
                return false;
            }
            ++i;
        }
    }
    // An empty path component means the root, so a child with an empty name could not be reached
    // by path. Values are exempt from this test.
    if (node && name.empty()) {
        error = "a child node needs a name";
        return false;
    }
    return true;
}

bool ParseText(const std::string& text, ref_ptr<KestCDBNode>& root, std::string& error) {
    // Holds the chain from the top node to the latest one, so its size is the deepest level open
    // plus one. The pointers are not owned: root keeps the top node, and the tree keeps the
    // others. The caller must pass root in empty, as that marks the first node line.
    std::vector<KestCDBNode*> open;  // open[i]: the node at level i
    size_t line_no = 0, pos = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(line_no) + ": " + why;
        return false;
    };
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        // A last line without a newline ends at the text's end; pos then passes the size and the
        // loop stops.
        if (eol == std::string::npos) eol = text.size();
        std::string_view line(text.data() + pos, eol - pos);
        pos = eol + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t spaces = 0;
        while (spaces < line.size() && line[spaces] == ' ') ++spaces;
        // Tested before the indentation, so blank lines and # lines may be indented freely.
        if (spaces == line.size() || line[spaces] == '#') continue;
        if (spaces % 6) return fail("indentation is not a multiple of six spaces");
        const size_t level = spaces / 6;
        LineReader r(line);
        const std::string kind = r.Word();
        std::string name, why;
        // Each kind is followed by a quoted name, so the name is read before the kind is looked
        // at.
        if (!r.Quoted(name, why)) return fail(why);
        if (kind == "+") {
            if (!r.AtEnd()) return fail("text after the node name");
            if (!root) {
                if (level != 0) return fail("the first node is not indented");
                if (name.find('\0') != std::string::npos) return fail("a name may not hold a zero byte");
                root = ref_ptr<KestCDBNode>(new KestCDBNode(name.c_str()));
                open.assign(1, root.get());
                continue;
            }
            if (level == 0) return fail("only one top node");
            // The parent must be open at level - 1. With levels 0 and 1 open, a node at level 2 is
            // accepted and one at level 3 is not.
            if (level > open.size()) return fail("node indented too deep");
            if (!NameRoundTrips(name, true, why)) return fail(why);
            // Closes the nodes at this level and deeper, which leaves the parent last.
            open.resize(level);
            IGCDBNode* parent = open.back();
            // A repeated name continues the existing child, as CreateChild returns null for a
            // taken name. The cast below holds because the child table stores only KestCDBNode.
            IGCDBNode* child = parent->FindChild(name.c_str());
            if (!child) child = parent->CreateChild(name.c_str());
            open.push_back(static_cast<KestCDBNode*>(child));
            continue;
        }
        if (!root) return fail("a value before the first node");
        if (level == 0 || level > open.size()) return fail("value indented wrongly");
        if (!NameRoundTrips(name, false, why)) return fail(why);
        // A value at level 1 belongs to the node at level 0. Deeper nodes are closed here, so a
        // child node after the value must start at the value's own level or further left.
        open.resize(level);
        KestCDBNode* node = open.back();
        if (kind == "long") {
            int32_t v = 0;
            if (!r.Long(v, why)) return fail(why);
            if (!r.AtEnd()) return fail("text after the value");
            // The name has been checked to hold no separator, so this path stays within the node.
            // When a name occurs twice the later line wins, even if its type differs.
            node->GetLong(name.c_str())->SetValue(v);
        } else if (kind == "longs") {
            // An earlier array of this name is dropped first; otherwise items 1 2 3 followed by a
            // line with just 9 would leave 9 2 3. The array is made even when no items follow, so
            // empty ones are kept.
            node->RemoveData(name.c_str());
            IGCDBDataLongArray* a = node->GetLongArray(name.c_str());
            for (int32_t i = 0; !r.AtEnd(); ++i) {
                int32_t v = 0;
                if (!r.Long(v, why)) return fail(why);
                if (a->SetValue(v, i) != S_OK) return fail("too many items");
            }
        } else if (kind == "string") {
            std::string v;
            if (!r.Quoted(v, why)) return fail(why);
            if (!r.AtEnd()) return fail("text after the value");
            // SetValue copies up to the first zero byte, so the rest of the text would be lost
            // silently.
            if (v.find('\0') != std::string::npos) return fail("a text may not hold a zero byte");
            node->GetString(name.c_str())->SetValue(v.c_str());
        } else if (kind == "strings") {
            node->RemoveData(name.c_str());
            IGCDBDataStringArray* a = node->GetStringArray(name.c_str());
            for (int32_t i = 0; !r.AtEnd(); ++i) {
                std::string v;
                if (!r.Quoted(v, why)) return fail(why);
                if (v.find('\0') != std::string::npos) return fail("a text may not hold a zero byte");
                if (a->SetValue(v.c_str(), i) != S_OK) return fail("too many items");
            }
        } else if (kind == "binary") {
            std::string v;
            if (!r.HexBytes(v, why)) return fail(why);
            if (node->GetBinary(name.c_str())->SetData(v.data(), uint32_t(v.size())) != S_OK)
                return fail("no buffer could be made");
        } else {
            return fail("unknown kind '" + kind + "'");
        }
    }
    if (!root) {
        error = "no node";
        return false;
    }
    return true;
}

}  // namespace

// One-way form: the parser here reads the output of CdbFileToText, not this one. On failure the
// dump string is left as it was.
bool CdbFileToDump(const std::string& cdbd, std::string& dump, std::string& error) {
    ref_ptr<KestCDBNode> root;
    if (!LoadFile(cdbd, root, error)) return false;
    ref_ptr<KestMemStream> out(new KestMemStream());
    root->Dump(out.get(), 0);
    dump = ReadAll(out.get());
    return true;
}

bool CdbFileToText(const std::string& cdbd, std::string& text, std::string& error) {
    ref_ptr<KestCDBNode> root;
    if (!LoadFile(cdbd, root, error)) return false;
    // The parser skips this line because it starts with #.
    text = "# brume cdb text\n";
    WriteText(root.get(), root->GetName(), text);
    return true;
}

// The output is assigned only after the whole text has parsed, so a bad line leaves cdbd unchanged
// and reports its number in the error.
bool CdbTextToFile(const std::string& text, std::string& cdbd, std::string& error) {
    ref_ptr<KestCDBNode> root;
    if (!ParseText(text, root, error)) return false;
    ref_ptr<KestMemStream> out(new KestMemStream());
    root->Save(out.get());
    cdbd = ReadAll(out.get());
    return true;
}
