#pragma once

#include <QAtomicInt>

#include <utility>

namespace Pravik {

// Base of objects held by SharedPtr: the count lives in the object, so a raw pointer handed
// through a callback can become a SharedPtr again without a second control block.
class Shared
{
public:
    Shared() = default;
    Shared(const Shared &) {}
    Shared &operator=(const Shared &) { return *this; }
    virtual ~Shared() = default;

    void ref() const { m_count.ref(); }
    // True when this was the last reference.
    bool deref() const { return !m_count.deref(); }
    int refCount() const { return m_count.loadRelaxed(); }

private:
    mutable QAtomicInt m_count{0};
};

// Intrusive reference-counted pointer to a Shared object; deletes it with the last reference.
template<typename T>
class SharedPtr
{
public:
    SharedPtr() = default;
    SharedPtr(std::nullptr_t) {}
    SharedPtr(T *object)
        : m_object(object)
    {
        if (m_object)
            m_object->ref();
    }
    SharedPtr(const SharedPtr &other)
        : SharedPtr(other.m_object)
    {
    }
    template<typename U>
    SharedPtr(const SharedPtr<U> &other)
        : SharedPtr(other.get())
    {
    }
    SharedPtr(SharedPtr &&other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    ~SharedPtr() { release(); }

    SharedPtr &operator=(const SharedPtr &other)
    {
        SharedPtr copy(other);
        swap(copy);
        return *this;
    }
    SharedPtr &operator=(SharedPtr &&other) noexcept
    {
        SharedPtr moved(std::move(other));
        swap(moved);
        return *this;
    }

    void reset() { SharedPtr().swap(*this); }
    void swap(SharedPtr &other) noexcept { std::swap(m_object, other.m_object); }

    T *get() const { return m_object; }
    T *operator->() const { return m_object; }
    T &operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // Null when the object is not a U.
    template<typename U>
    SharedPtr<U> dynamicCast() const
    {
        return SharedPtr<U>(dynamic_cast<U *>(m_object));
    }

    friend bool operator==(const SharedPtr &a, const SharedPtr &b) { return a.m_object == b.m_object; }
    friend bool operator!=(const SharedPtr &a, const SharedPtr &b) { return a.m_object != b.m_object; }

private:
    void release()
    {
        if (m_object && m_object->deref())
            delete m_object;
        m_object = nullptr;
    }

    T *m_object = nullptr;
};

} // namespace Pravik
