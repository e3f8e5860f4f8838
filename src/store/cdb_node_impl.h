// The engine's configuration-database node and its five value classes.
#pragma once
#include <string>
#include <vector>

#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "store/cdb_node.h"
#include "store/cdb_table.h"
#include "store/key_name.h"

// Common part of the values: the value's own name and its type code.
template <class Iface, int32_t Code>
class KestCDBDataBase : public kest_unknown<Iface> {
public:
    const char* GetName() override { return name_.c_str(); }
    HRESULT SetName(const char* name) override { return name_.assign(name ? name : ""); }
    int32_t GetType() override { return Code; }

private:
    keyName name_;
};

class KestCDBDataLong final : public KestCDBDataBase<IGCDBDataLong, KEST_CDB_TYPE_LONG> {
public:
    HRESULT SetValue(int32_t value) override {
        value_ = value;
        return S_OK;
    }
    int32_t GetValue() override { return value_; }

private:
    int32_t value_ = 0;
};

class KestCDBDataString final : public KestCDBDataBase<IGCDBDataString, KEST_CDB_TYPE_STRING> {
public:
    HRESULT SetValue(const char* text) override {
        value_ = text ? text : "";
        return S_OK;
    }
    const char* GetValue() override { return value_.c_str(); }

private:
    std::string value_;
};

class KestCDBDataBinary final : public KestCDBDataBase<IGCDBDataBinary, KEST_CDB_TYPE_BINARY> {
public:
    HRESULT SetBuffer(IGBuffer* buffer) override;
    HRESULT SetData(const void* data, uint32_t size) override;
    HRESULT GetBuffer(IGBuffer** out) override;
    HRESULT GetData(void** data, uint32_t* size) override;
    uint32_t GetSize() override;
    void* GetDataPtr() override;

private:
    ref_ptr<IGBuffer> buffer_;
};

class KestCDBDataLongArray final : public KestCDBDataBase<IGCDBDataLongArray, KEST_CDB_TYPE_LONG_ARRAY> {
public:
    KestCDBDataLongArray() { items_.reserve(10); }
    HRESULT SetValue(int32_t value, int32_t index) override;
    int32_t GetValue(int32_t index) override;
    int32_t GetCount() override { return static_cast<int32_t>(items_.size()); }

private:
    std::vector<int32_t> items_;
};

class KestCDBDataStringArray final
    : public KestCDBDataBase<IGCDBDataStringArray, KEST_CDB_TYPE_STRING_ARRAY> {
public:
    KestCDBDataStringArray() { items_.reserve(10); }
    HRESULT SetValue(const char* text, int32_t index) override;
    const char* GetValue(int32_t index) override;
    int32_t GetCount() override { return static_cast<int32_t>(items_.size()); }

private:
    std::vector<std::string> items_;
};

class KestCDBNode final : public kest_unknown<IGCDBNode> {
public:
    KestCDBNode() = default;
    explicit KestCDBNode(const char* name) : name_(name ? name : "") {}
    ~KestCDBNode() override;

    const char* GetName() override { return name_.c_str(); }
    IGCDBNode* GetParent() override { return parent_; }
    IGCDBNode* FindNode(const char* path) override;
    IGCDBNode* CreateNode(const char* path) override;
    IGCDBNode* GetRoot() override;
    HRESULT RemoveNode(const char* path) override;
    HRESULT CopyFrom(IGCDBNode* other) override;
    IGCDBData* FindData(const char* path) override;
    HRESULT RemoveData(const char* path) override;
    IGCDBDataLong* GetLong(const char* path) override;
    IGCDBDataString* GetString(const char* path) override;
    IGCDBDataBinary* GetBinary(const char* path) override;
    IGCDBDataLongArray* GetLongArray(const char* path) override;
    IGCDBDataStringArray* GetStringArray(const char* path) override;
    KestCDBIter* BeginChildren() override;
    IGCDBNode* NextChild(KestCDBIter* it) override;
    HRESULT EndChildren(KestCDBIter* it) override;
    KestCDBIter* BeginData() override;
    IGCDBData* NextData(KestCDBIter* it) override;
    HRESULT EndData(KestCDBIter* it) override;
    int SaveToBuffer(IGBuffer** out) override;
    int Save(IGStream* stream) override;
    int LoadFromBuffer(IGBuffer* buffer) override;
    int Load(IGStream* stream) override;
    void Dump(IGStream* stream, int depth) override;
    IGCDBNode* FindChild(const char* name) override;
    IGCDBNode* CreateChild(const char* name) override;
    HRESULT RemoveChild(const char* name) override;

    // Tables, for the "CDBD" writer and the dump.
    using ChildTable = KestCDBTable<ref_ptr<KestCDBNode>>;
    using DataTable = KestCDBTable<ref_ptr<IGCDBData>>;
    const ChildTable& Children() const { return children_; }
    const DataTable& Values() const { return values_; }
    // Whether the latest Load met damaged data (header, records or values);
    // Load itself reports success after a damaged value, as callers expect.
    bool HadDataError() const { return data_error_; }

private:
    // Resolves the path from this node; null when a node is missing (and
    // create is false) or the path is malformed.
    KestCDBNode* Resolve(const char* path, bool create);
    // Puts a new value of type T at the path unless one of that type is there.
    template <class T, class I>
    I* GetTyped(const char* path, int32_t code);
    // Releases every value and child; children others still hold become roots.
    void Empty();

    std::string name_;
    KestCDBNode* parent_ = nullptr;
    DataTable values_;
    ChildTable children_;
    bool data_error_ = false;
};
