/*
 * Keeps a tree of named nodes with typed values, addressed by paths whose components are separated
 * by "/" or "\". Resolve walks a path, creating nodes on request, and the value methods split off
 * the last component and look it up in the node reached. A node holds counted references to its
 * children while they point back through parent_, which is cleared when a child leaves its parent.
 * Returned nodes and values are borrowed pointers. Iteration runs over a snapshot that lives from
 * the Begin call to the End call.
 */
#include "store/cdb_node.h"

#include <string_view>

#include "core/builtin_factories.h"
#include "core/diag.h"
#include "core/instance_mng.h"
#include "core/sjis.h"
#include "platform/text_codec.h"
#include "store/buffer.h"
#include "store/cdb_node_impl.h"

KEST_BUILTIN_FACTORY(KestCDBNode);

namespace {

bool IsSeparator(unsigned char c) { return c == '/' || c == '\\'; }

// Splits off the first component of a path. Returns false for the empty
// path. A lead byte whose trail is the terminator ends the path; it is
// reported and marked malformed.
bool SplitFirst(std::string_view& rest, std::string_view& component, bool& malformed) {
    malformed = false;
    if (rest.empty()) return false;
    size_t i = 0;
    while (i < rest.size()) {
        const unsigned char c = static_cast<unsigned char>(rest[i]);
        if (platform::IsSjisLead(c)) {
            if (i + 1 >= rest.size()) {
                malformed = true;
                Trace(g_kest_trace, SJIS("パス名に異常 %s"), std::string(rest).c_str());
                component = rest;
                rest = {};
                return true;
            }
            // Both bytes are skipped together, because a trail byte can be 0x5C, the backslash,
            // and would be taken for a separator.
            i += 2;
            continue;
        }
        if (IsSeparator(c)) {
            // "a/b" gives "a" and leaves "b"; "/a" gives an empty component, which callers take as
            // the root; "a/" leaves nothing, so a trailing separator adds no component.
            component = rest.substr(0, i);
            rest = rest.substr(i + 1);
            return true;
        }
        ++i;
    }
    component = rest;
    rest = {};
    return true;
}

// Splits a value path at its last separator into directory (with the
// separator) and value name.
void SplitValuePath(std::string_view path, std::string_view& dir, std::string_view& name) {
    // "a/b/v" becomes "a/b/" and "v". The separator stays with the directory so that "/v" still
    // leads to the root; "v" alone has an empty directory, meaning the node itself.
    size_t cut = std::string_view::npos;
    for (size_t i = 0; i < path.size();) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (platform::IsSjisLead(c)) {
            i += 2;
            continue;
        }
        if (IsSeparator(c)) cut = i;
        ++i;
    }
    if (cut == std::string_view::npos) {
        dir = {};
        name = path;
    } else {
        dir = path.substr(0, cut + 1);
        name = path.substr(cut + 1);
    }
}

// A null path or name counts as an empty one.
std::string_view View(const char* s) { return s ? std::string_view(s) : std::string_view(); }

}  // namespace

// Text with a separator is reported and gives E_FAIL, with hash_ left as it was.
HRESULT keyName::assign(std::string_view text) {
    text_.assign(text);
    if (!IsValid(text)) {
        ReportInvalid(text);
        return E_FAIL;
    }
    hash_ = KestKeyHash(text);
    return S_OK;
}

// The empty text is valid; trail bytes are skipped so that one equal to a backslash does not count
// as a separator.
bool keyName::IsValid(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (platform::IsSjisLead(c))
            ++i;
        else if (IsSeparator(c))
            return false;
    }
    return true;
}

void keyName::ReportInvalid(std::string_view text) {
    // A view need not end in a zero byte, which "%s" relies on, hence the string.
    ShowErrorMessage(ErrorBox(), SJIS("キー名として異常です %s"), std::string(text).c_str());
}

// Iteration handles keep their own references, so an entry removed during a
// walk stays valid until the walk ends.
struct KestCDBIter {
    // BeginChildren fills this list and BeginData the next one; the other stays empty.
    std::vector<ref_ptr<KestCDBNode>> nodes;
    std::vector<ref_ptr<IGCDBData>> values;
    size_t pos = 0;
};

KestCDBNode::~KestCDBNode() {
    // Children die iteratively, so a deep chain of nodes cannot exhaust the
    // stack; a child somebody else holds becomes a root.
    std::vector<ref_ptr<KestCDBNode>> pending;
    children_.Drain([&](ChildTable::Entry& e) { pending.push_back(std::move(e.value)); });
    while (!pending.empty()) {
        ref_ptr<KestCDBNode> child = std::move(pending.back());
        pending.pop_back();
        KestCDBNode* c = child.get();
        if (!c) continue;
        c->parent_ = nullptr;
        // True when child holds the last reference, so the node dies at the end of this round. Its
        // children are moved to pending first, which leaves its own destructor nothing to descend
        // into.
        const bool last = child.block() && child.block()->strong == 1 && c->RefCount() == 1;
        if (last)
            c->children_.Drain([&](ChildTable::Entry& e) { pending.push_back(std::move(e.value)); });
    }
    parent_ = nullptr;
}

// Children leave the table before they are released, and parent_ is cleared so that one still held
// elsewhere does not point to a node it no longer belongs to.
void KestCDBNode::Empty() {
    values_.Clear();
    std::vector<ref_ptr<KestCDBNode>> old;
    children_.Drain([&](ChildTable::Entry& e) { old.push_back(std::move(e.value)); });
    for (auto& c : old)
        if (c) c->parent_ = nullptr;
    // old dies here; each child's destructor takes care of its own subtree.
}

IGCDBNode* KestCDBNode::GetRoot() {
    IGCDBNode* n = this;
    while (IGCDBNode* p = n->GetParent()) n = p;
    return n;
}

// An empty path gives this node. An empty component jumps to the root wherever it stands, so
// "a//b" means "/b". Without create a missing node gives null. A malformed component gives null
// too, but nodes created for the components before it remain.
KestCDBNode* KestCDBNode::Resolve(const char* path, bool create) {
    std::string_view rest = View(path), comp;
    bool malformed = false;
    KestCDBNode* node = this;
    while (SplitFirst(rest, comp, malformed)) {
        if (malformed) {
            Trace(g_kest_trace, SJIS("パス名が異常%s"), path);
            return nullptr;
        }
        if (comp.empty()) {
            KestCDBNode* root = node;
            while (root->parent_) root = root->parent_;
            node = root;
            continue;
        }
        const keyName key(comp);
        ref_ptr<KestCDBNode>* child = node->children_.Find(key);
        if (child) {
            node = child->get();
            continue;
        }
        if (!create) return nullptr;
        ref_ptr<KestCDBNode> made(new KestCDBNode(std::string(comp).c_str()));
        made->parent_ = node;
        // Read before the move, which hands the reference to the table.
        KestCDBNode* raw = made.get();
        node->children_.Set(key, std::move(made));
        node = raw;
    }
    return node;
}

IGCDBNode* KestCDBNode::FindNode(const char* path) { return Resolve(path, false); }
IGCDBNode* KestCDBNode::CreateNode(const char* path) { return Resolve(path, true); }

// Removes the last component from the node before it. A missing component gives E_FAIL, while the
// empty path and a path ending at the root remove nothing and give S_OK.
HRESULT KestCDBNode::RemoveNode(const char* path) {
    std::string_view rest = View(path), comp;
    bool malformed = false;
    KestCDBNode* node = this;
    while (SplitFirst(rest, comp, malformed)) {
        if (malformed) {
            Trace(g_kest_trace, SJIS("パス名が異常%s"), path);
            return S_OK;
        }
        // Also true for "a/", which therefore removes "a".
        const bool last = rest.empty();
        if (comp.empty()) {
            if (last) return S_OK;
            while (node->parent_) node = node->parent_;
            continue;
        }
        const keyName key(comp);
        ref_ptr<KestCDBNode>* child = node->children_.Find(key);
        if (!child) return E_FAIL;
        if (last) return node->RemoveChild(std::string(comp).c_str());
        node = child->get();
    }
    return S_OK;
}

// Takes one name and not a path, so a separator in it is reported as an error.
IGCDBNode* KestCDBNode::FindChild(const char* name) {
    std::string_view text = View(name);
    if (!keyName::IsValid(text)) {
        keyName::ReportInvalid(text);
        return nullptr;
    }
    ref_ptr<KestCDBNode>* child = children_.Find(keyName(text));
    return child ? child->get() : nullptr;
}

IGCDBNode* KestCDBNode::CreateChild(const char* name) {
    std::string_view text = View(name);
    if (!keyName::IsValid(text)) {
        keyName::ReportInvalid(text);
        return nullptr;
    }
    const keyName key(text);
    // Unlike CreateNode, which returns a node that exists already, this refuses a duplicate.
    if (children_.Find(key)) return nullptr;
    ref_ptr<KestCDBNode> made(new KestCDBNode(std::string(text).c_str()));
    made->parent_ = this;
    KestCDBNode* raw = made.get();
    children_.Set(key, std::move(made));
    return raw;
}

HRESULT KestCDBNode::RemoveChild(const char* name) {
    std::string_view text = View(name);
    if (!keyName::IsValid(text)) {
        keyName::ReportInvalid(text);
        return S_OK;
    }
    // Keeps the child alive past the erase, so its parent_ can be cleared in case someone else
    // still holds it.
    ref_ptr<KestCDBNode> gone;
    if (children_.Erase(keyName(text), &gone) && gone) gone->parent_ = nullptr;
    return S_OK;
}

// Null when the node or the value is missing; nothing is created.
IGCDBData* KestCDBNode::FindData(const char* path) {
    std::string_view dir, name;
    SplitValuePath(View(path), dir, name);
    KestCDBNode* node = Resolve(std::string(dir).c_str(), false);
    if (!node) return nullptr;
    ref_ptr<IGCDBData>* v = node->values_.Find(keyName(name));
    return v ? v->get() : nullptr;
}

HRESULT KestCDBNode::RemoveData(const char* path) {
    std::string_view dir, name;
    SplitValuePath(View(path), dir, name);
    KestCDBNode* node = Resolve(std::string(dir).c_str(), false);
    if (!node) return S_OK;
    ref_ptr<IGCDBData> gone;
    node->values_.Erase(keyName(name), &gone);
    return S_OK;
}

// Finds the value or makes it, together with missing nodes on the way. A value of another type is
// replaced: GetLong on a String "n" puts a new Long under "n", and a borrowed pointer to the old
// value may then dangle. Null comes back when the directory part is malformed.
template <class T, class I>
I* KestCDBNode::GetTyped(const char* path, int32_t code) {
    if (IGCDBData* found = FindData(path)) {
        if (found->GetType() == code) return dynamic_cast<I*>(found);
    }
    std::string_view dir, name;
    SplitValuePath(View(path), dir, name);
    KestCDBNode* node = Resolve(std::string(dir).c_str(), true);
    if (!node) return nullptr;
    ref_ptr<T> made(new T);
    const std::string value_name(name);
    made->SetName(value_name.c_str());
    I* raw = made.get();
    // Holds the value that was pushed out until the function returns, when the table already has
    // the new one.
    ref_ptr<IGCDBData> replaced = node->values_.Set(keyName(name), ref_ptr<IGCDBData>(made));
    return raw;
}

IGCDBDataLong* KestCDBNode::GetLong(const char* path) {
    return GetTyped<KestCDBDataLong, IGCDBDataLong>(path, KEST_CDB_TYPE_LONG);
}
IGCDBDataString* KestCDBNode::GetString(const char* path) {
    return GetTyped<KestCDBDataString, IGCDBDataString>(path, KEST_CDB_TYPE_STRING);
}
IGCDBDataBinary* KestCDBNode::GetBinary(const char* path) {
    return GetTyped<KestCDBDataBinary, IGCDBDataBinary>(path, KEST_CDB_TYPE_BINARY);
}
IGCDBDataLongArray* KestCDBNode::GetLongArray(const char* path) {
    return GetTyped<KestCDBDataLongArray, IGCDBDataLongArray>(path, KEST_CDB_TYPE_LONG_ARRAY);
}
IGCDBDataStringArray* KestCDBNode::GetStringArray(const char* path) {
    return GetTyped<KestCDBDataStringArray, IGCDBDataStringArray>(path, KEST_CDB_TYPE_STRING_ARRAY);
}

// Copies the references, so nodes added or removed during the walk do not change it. The handle
// must go to EndChildren, which deletes it.
KestCDBIter* KestCDBNode::BeginChildren() {
    auto* it = new KestCDBIter;
    children_.ForEach([&](const ChildTable::Entry& e) { it->nodes.push_back(e.value); });
    return it;
}

IGCDBNode* KestCDBNode::NextChild(KestCDBIter* it) {
    if (!it || it->pos >= it->nodes.size()) return nullptr;
    // The handle keeps this reference; take one of your own to use the node after EndChildren.
    return it->nodes[it->pos++].get();
}

HRESULT KestCDBNode::EndChildren(KestCDBIter* it) {
    delete it;
    return S_OK;
}

KestCDBIter* KestCDBNode::BeginData() {
    auto* it = new KestCDBIter;
    values_.ForEach([&](const DataTable::Entry& e) { it->values.push_back(e.value); });
    return it;
}

IGCDBData* KestCDBNode::NextData(KestCDBIter* it) {
    // Null at the end and for a null handle.
    if (!it || it->pos >= it->values.size()) return nullptr;
    return it->values[it->pos++].get();
}

HRESULT KestCDBNode::EndData(KestCDBIter* it) {
    delete it;
    return S_OK;
}

// Gives null for a missing value or another type, where GetLong would create or replace it.
IGCDBDataLong* IGCDBNode::FindDataLong(const char* path) {
    IGCDBData* d = FindData(path);
    return (d && d->GetType() == KEST_CDB_TYPE_LONG) ? dynamic_cast<IGCDBDataLong*>(d) : nullptr;
}

IGCDBDataString* IGCDBNode::FindDataString(const char* path) {
    IGCDBData* d = FindData(path);
    return (d && d->GetType() == KEST_CDB_TYPE_STRING) ? dynamic_cast<IGCDBDataString*>(d) : nullptr;
}

ref_ptr<IGCDBNode> NewCDBNode() { return NewById<IGCDBNode>(CLSID_KestCDBNode); }

// The result can be null, which SetData, ReadValue and SaveToBuffer test before using it.
ref_ptr<IGBuffer> NewBuffer() { return NewById<IGBuffer>(CLSID_KestBuffer); }
