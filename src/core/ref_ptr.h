// ref_ptr<T>: the one holder of the whole program. A holder counts its
// control block, not the object; the block decides how the object dies
// (Release for engine objects, delete for plain ones, delete[] for arrays).
#pragma once
#include <cstddef>
#include <type_traits>
#include <utility>

#include "platform/win_types.h"

class ref_object_base {
public:
    int32_t strong = 0;
    int32_t total = 0;
    bool owns = true;

    ref_object_base() = default;
    ref_object_base(const ref_object_base&) = delete;
    ref_object_base& operator=(const ref_object_base&) = delete;
    virtual ~ref_object_base() = default;
    virtual void destroy_object() = 0;
    virtual void* get_object() const = 0;
    // Non-null only for blocks that hold an engine object.
    virtual IUnknown* get_unknown() const { return nullptr; }
};

// Holds one reference of an engine object. The object is stored as IUnknown*
// so an out slot never reinterprets a T** as an IUnknown**.
class com_ref_object final : public ref_object_base {
public:
    IUnknown* object = nullptr;
    explicit com_ref_object(IUnknown* p = nullptr) : object(p) {}
    void destroy_object() override {
        if (IUnknown* p = object) {
            object = nullptr;
            p->Release();
        }
    }
    void* get_object() const override { return object; }
    IUnknown* get_unknown() const override { return object; }
};

template <class T>
class nonarray_ref_object final : public ref_object_base {
public:
    T* object = nullptr;
    explicit nonarray_ref_object(T* p) : object(p) {}
    void destroy_object() override {
        T* p = object;
        object = nullptr;
        delete p;
    }
    void* get_object() const override { return const_cast<std::remove_cv_t<T>*>(object); }
};

template <class T>
class array_ref_object final : public ref_object_base {
public:
    T* object = nullptr;
    explicit array_ref_object(T* p) : object(p) {}
    void destroy_object() override {
        T* p = object;
        object = nullptr;
        delete[] p;
    }
    void* get_object() const override { return const_cast<std::remove_cv_t<T>*>(object); }
};

class ref_ptr_base {
public:
    ref_ptr_base() = default;
    virtual ~ref_ptr_base() { release_share(); }

    // Releases this holder's share, then empties it.
    void reset() {
        release_share();
        clear_raw();
    }
    bool is_weak() const { return weak_; }
    ref_object_base* block() const { return block_; }

protected:
    ref_ptr_base(const ref_ptr_base&) = delete;
    ref_ptr_base& operator=(const ref_ptr_base&) = delete;

    virtual void clear_raw() = 0;

    void release_share() {
        ref_object_base* b = block_;
        if (!b) return;
        block_ = nullptr;
        if (!weak_ && b->strong > 0) --b->strong;
        --b->total;
        weak_ = false;
        if (b->strong == 0 && b->owns) b->destroy_object();
        if (b->total == 0) delete b;
    }

    ref_object_base* block_ = nullptr;
    bool weak_ = false;

    template <class U>
    friend class ref_ptr;
};

template <class T>
class ref_ptr;

template <class T>
class ref_out;

namespace ref_detail {
template <class T, class U>
T* convert(U* p) {
    if constexpr (std::is_convertible_v<U*, T*>) {
        return p;
    } else {
        static_assert(std::is_polymorphic_v<U> && std::is_polymorphic_v<T>,
                      "ref_ptr conversion between unrelated plain types");
        return p ? dynamic_cast<T*>(p) : nullptr;
    }
}

template <class T>
T* resolve(const ref_object_base* b) {
    if constexpr (std::is_same_v<std::remove_cv_t<T>, IUnknown>) {
        return b->get_unknown();
    } else if constexpr (std::is_base_of_v<IUnknown, T>) {
        IUnknown* u = b->get_unknown();
        if (u) return dynamic_cast<T*>(u);
        return static_cast<T*>(b->get_object());
    } else {
        return static_cast<T*>(b->get_object());
    }
}
}  // namespace ref_detail

template <class T>
class ref_ptr final : public ref_ptr_base {
public:
    using element_type = T;

    ref_ptr() = default;
    ref_ptr(std::nullptr_t) {}

    // Engine objects get AddRef and a com block; plain objects a delete block.
    explicit ref_ptr(T* p, bool owns = true, ref_object_base* blk = nullptr) {
        if (!p) return;
        if (blk) {
            attach(p, owns, blk);
        } else if constexpr (std::is_base_of_v<IUnknown, T>) {
            p->AddRef();
            attach(p, true, new com_ref_object(static_cast<IUnknown*>(p)));
        } else {
            attach(p, true, nullptr);
        }
    }

    ref_ptr(const ref_ptr& other) : ref_ptr_base() { assign(other, false); }
    template <class U>
    ref_ptr(const ref_ptr<U>& other) : ref_ptr_base() {
        assign(other, false);
    }
    ref_ptr(ref_ptr&& other) noexcept : ref_ptr_base() { steal(other); }
    template <class U>
    ref_ptr(ref_ptr<U>&& other) noexcept : ref_ptr_base() {
        steal(other);
    }

    ref_ptr& operator=(const ref_ptr& other) {
        if (&other == this) return *this;
        ref_ptr keep(other);  // other may be owned by what reset releases
        reset();
        steal(keep);
        return *this;
    }
    template <class U>
    ref_ptr& operator=(const ref_ptr<U>& other) {
        ref_ptr keep(other);
        reset();
        steal(keep);
        return *this;
    }
    ref_ptr& operator=(ref_ptr&& other) noexcept {
        if (&other == this) return *this;
        ref_ptr keep(std::move(other));
        reset();
        steal(keep);
        return *this;
    }
    template <class U>
    ref_ptr& operator=(ref_ptr<U>&& other) noexcept {
        ref_ptr keep(std::move(other));
        reset();
        steal(keep);
        return *this;
    }
    ref_ptr& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    ~ref_ptr() override = default;

    using ref_ptr_base::reset;
    void reset(T* p, ref_object_base* blk = nullptr) {
        reset();
        if (!p) return;
        if (!blk) {
            if constexpr (std::is_base_of_v<IUnknown, T>) {
                p->AddRef();
                blk = new com_ref_object(static_cast<IUnknown*>(p));
            }
        }
        attach(p, true, blk);
    }

    // Makes a new default-constructed engine object and holds it.
    void create()
        requires std::is_base_of_v<IUnknown, T>
    {
        T* p = new T;
        reset();
        p->AddRef();
        attach(p, true, new com_ref_object(static_cast<IUnknown*>(p)));
    }

    // Used on an empty holder. Without a block, a plain object gets a delete
    // block; an engine object gets a com block that adopts one reference the
    // caller already holds.
    void attach(T* p, bool owns = true, ref_object_base* blk = nullptr) {
        reset();
        if (!blk) {
            if constexpr (std::is_base_of_v<IUnknown, T>) {
                blk = new com_ref_object(static_cast<IUnknown*>(p));
            } else {
                blk = new nonarray_ref_object<T>(p);
            }
        }
        block_ = blk;
        blk->strong = 1;
        blk->total = 1;
        blk->owns = owns;
        weak_ = false;
        raw_ = ref_detail::resolve<T>(blk);
    }

    void reset_array(T* p) {
        reset();
        if (!p) return;
        attach(p, true, new array_ref_object<T>(p));
    }

    // An out slot for a creator: the callee stores an object it has already
    // AddRef-ed. The object becomes visible at the first get().
    ref_out<T> out_ptr()
        requires std::is_base_of_v<IUnknown, T>
    {
        reset();
        auto* blk = new com_ref_object(nullptr);
        attach(nullptr, true, blk);
        return ref_out<T>(blk);
    }

    // Fills an empty holder from another; a weak copy counts in total only.
    template <class U>
    bool assign(const ref_ptr<U>& src, bool weak) {
        reset();
        if (!src.raw_) {
            if (!src.block_ || src.block_->total <= 0 || !src.block_->get_object()) return false;
        }
        raw_ = src.raw_ ? ref_detail::convert<T>(src.raw_) : nullptr;
        block_ = src.block_;
        weak_ = weak || src.weak_;
        if (block_) {
            if (!weak_) ++block_->strong;
            ++block_->total;
        }
        return weak_;
    }

    T* get() const {
        if (raw_) return raw_;
        if (!block_) return nullptr;
        if (block_->total > 0) {
            raw_ = ref_detail::resolve<T>(block_);
            return raw_;
        }
        raw_ = nullptr;
        return nullptr;
    }

    bool valid() const {
        if (raw_) return true;
        return block_ && block_->total > 0 && block_->get_object() != nullptr;
    }

    HRESULT copy_to(T** out) const
        requires std::is_base_of_v<IUnknown, T>
    {
        T* p = get();
        if (!p) return E_FAIL;
        *out = p;
        p->AddRef();
        return S_OK;
    }

    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }

    template <class U>
    bool operator==(const ref_ptr<U>& o) const {
        return static_cast<const void*>(get()) == static_cast<const void*>(o.get());
    }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

private:
    template <class U>
    void steal(ref_ptr<U>& other) {
        if constexpr (std::is_same_v<T, U>) {
            raw_ = other.raw_;
        } else {
            raw_ = other.raw_ ? ref_detail::convert<T>(other.raw_) : nullptr;
        }
        block_ = other.block_;
        weak_ = other.weak_;
        other.block_ = nullptr;
        other.weak_ = false;
        other.raw_ = nullptr;
    }

    void clear_raw() override { raw_ = nullptr; }

    mutable T* raw_ = nullptr;

    template <class U>
    friend class ref_ptr;
};

// Out slot returned by ref_ptr::out_ptr. It converts to IUnknown** (the slot
// itself) and to T** (a typed temporary stored into the slot when the full
// expression ends), so no pointer is ever reinterpreted across types.
template <class T>
class ref_out {
public:
    explicit ref_out(com_ref_object* blk) : blk_(blk) {}
    ref_out(const ref_out&) = delete;
    ref_out& operator=(const ref_out&) = delete;
    ~ref_out() {
        if (typed_) blk_->object = static_cast<IUnknown*>(typed_);
    }
    operator T**() { return &typed_; }
    operator IUnknown**()
        requires(!std::is_same_v<T, IUnknown>)
    {
        return &blk_->object;
    }

private:
    com_ref_object* blk_;
    T* typed_ = nullptr;
};

template <>
class ref_out<IUnknown> {
public:
    explicit ref_out(com_ref_object* blk) : blk_(blk) {}
    ref_out(const ref_out&) = delete;
    ref_out& operator=(const ref_out&) = delete;
    operator IUnknown**() { return &blk_->object; }

private:
    com_ref_object* blk_;
};

// Holds a new plain object in its own delete block.
template <class T, class... Args>
ref_ptr<T> make_plain(Args&&... args) {
    ref_ptr<T> p;
    p.attach(new T(std::forward<Args>(args)...));
    return p;
}
