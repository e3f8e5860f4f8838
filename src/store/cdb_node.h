// The configuration database: trees of named nodes holding named typed
// values, addressed by paths separated by "/" or "\" (a trail byte 0x5C of a
// two-byte character is no separator; an empty component means the root).
//
// Nodes and values returned by the getters below are lent: they carry no new
// reference and stay valid while the tree holds them. Buffers handed out
// through an out pointer carry a reference that belongs to the receiver.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "platform/win_types.h"

class IGStream;
class IGBuffer;

// Type codes of the values (also stored in the "CDBD" form).
enum : int32_t {
    KEST_CDB_TYPE_NONE = 0,
    KEST_CDB_TYPE_LONG = 1,
    KEST_CDB_TYPE_LONG_ARRAY = 2,
    KEST_CDB_TYPE_STRING = 0x10,
    KEST_CDB_TYPE_STRING_ARRAY = 0x20,
    KEST_CDB_TYPE_BINARY = 0x100,
};

class IGCDBData : public IUnknown {
public:
    virtual const char* GetName() = 0;
    // 0, or E_FAIL for a name holding a separator.
    virtual HRESULT SetName(const char* name) = 0;
    virtual int32_t GetType() = 0;
};

class IGCDBDataLong : public IGCDBData {
public:
    virtual HRESULT SetValue(int32_t value) = 0;
    virtual int32_t GetValue() = 0;
    virtual ~IGCDBDataLong() = default;
};

class IGCDBDataString : public IGCDBData {
public:
    // Copies the text up to its first zero byte; null stores the empty text.
    virtual HRESULT SetValue(const char* text) = 0;
    // Owned by the value.
    virtual const char* GetValue() = 0;
    virtual ~IGCDBDataString() = default;
};

class IGCDBDataBinary : public IGCDBData {
public:
    // Shares the buffer (new reference); null clears.
    virtual HRESULT SetBuffer(IGBuffer* buffer) = 0;
    // Copies the bytes into a new buffer.
    virtual HRESULT SetData(const void* data, uint32_t size) = 0;
    // E_FAIL and null without a buffer.
    virtual HRESULT GetBuffer(IGBuffer** out) = 0;
    // E_FAIL with null and 0 without a buffer.
    virtual HRESULT GetData(void** data, uint32_t* size) = 0;
    virtual uint32_t GetSize() = 0;
    virtual void* GetDataPtr() = 0;
    virtual ~IGCDBDataBinary() = default;
};

// Array indexes start at 0. Reading or writing past the end grows the array
// (new items 0 or empty); a negative index or one at or beyond
// kMaxItems is refused (SetValue E_FAIL, GetValue 0 or the empty text).
class IGCDBDataLongArray : public IGCDBData {
public:
    static constexpr int32_t kMaxItems = 1 << 22;
    virtual HRESULT SetValue(int32_t value, int32_t index) = 0;
    virtual int32_t GetValue(int32_t index) = 0;
    virtual int32_t GetCount() = 0;
    virtual ~IGCDBDataLongArray() = default;
};

class IGCDBDataStringArray : public IGCDBData {
public:
    static constexpr int32_t kMaxItems = 1 << 22;
    virtual HRESULT SetValue(const char* text, int32_t index) = 0;
    virtual const char* GetValue(int32_t index) = 0;
    virtual int32_t GetCount() = 0;
    virtual ~IGCDBDataStringArray() = default;
};

// An open walk over a node's children or values (BeginChildren/BeginData).
struct KestCDBIter;

class IGCDBNode : public IUnknown {
public:
    virtual const char* GetName() = 0;
    virtual IGCDBNode* GetParent() = 0;
    // Never creates; the empty path is the node itself, "/" its root.
    virtual IGCDBNode* FindNode(const char* path) = 0;
    // Creates every missing node on the way.
    virtual IGCDBNode* CreateNode(const char* path) = 0;
    virtual IGCDBNode* GetRoot() = 0;
    // Detaches the node at the path; E_FAIL when a component is missing.
    virtual HRESULT RemoveNode(const char* path) = 0;
    // Deep copy of the other node's values and children; keeps own name
    // and parent.
    virtual HRESULT CopyFrom(IGCDBNode* other) = 0;
    virtual IGCDBData* FindData(const char* path) = 0;
    // Always 0.
    virtual HRESULT RemoveData(const char* path) = 0;
    // The value at the path, made (with its nodes) when missing or of
    // another type.
    virtual IGCDBDataLong* GetLong(const char* path) = 0;
    virtual IGCDBDataString* GetString(const char* path) = 0;
    virtual IGCDBDataBinary* GetBinary(const char* path) = 0;
    virtual IGCDBDataLongArray* GetLongArray(const char* path) = 0;
    virtual IGCDBDataStringArray* GetStringArray(const char* path) = 0;
    // Walks in the table's own order (see KestCDBNode); every Begin needs
    // its End.
    virtual KestCDBIter* BeginChildren() = 0;
    virtual IGCDBNode* NextChild(KestCDBIter* it) = 0;
    virtual HRESULT EndChildren(KestCDBIter* it) = 0;
    virtual KestCDBIter* BeginData() = 0;
    virtual IGCDBData* NextData(KestCDBIter* it) = 0;
    virtual HRESULT EndData(KestCDBIter* it) = 0;
    // The "CDBD" form. Save returns the bytes written; Load the bytes the
    // stored subtree occupies, or 0 when it cannot be read.
    virtual int SaveToBuffer(IGBuffer** out) = 0;
    virtual int Save(IGStream* stream) = 0;
    virtual int LoadFromBuffer(IGBuffer* buffer) = 0;
    virtual int Load(IGStream* stream) = 0;
    // Indented text of the subtree (depth 0 counts as 1).
    virtual void Dump(IGStream* stream, int depth) = 0;
    virtual ~IGCDBNode() = default;
    virtual IGCDBNode* FindChild(const char* name) = 0;
    // Null when the name is taken.
    virtual IGCDBNode* CreateChild(const char* name) = 0;
    virtual HRESULT RemoveChild(const char* name) = 0;

    // Typed lookups that make nothing: null unless the value at the path is
    // of that type.
    IGCDBDataLong* FindDataLong(const char* path);
    IGCDBDataString* FindDataString(const char* path);
};

// A new tree: a root node with the empty name, or empty on failure.
ref_ptr<IGCDBNode> NewCDBNode();
// A new empty byte buffer, or empty on failure.
ref_ptr<IGBuffer> NewBuffer();
