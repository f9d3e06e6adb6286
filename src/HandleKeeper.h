#pragma once
// Scope owners of one handle each. A keeper releases its handle through a
// release policy, chosen at compile time, when it goes out of scope, so every
// way out of a function releases what it opened. A null handle is allowed
// and releases nothing. Keepers are neither copied nor assigned and give no
// access to the handle: the code that made the handle keeps using its own
// copy of it.
//
// FreePolicy is a class with a static operation Free(T).

template <typename T, typename FreePolicy>
class HandleKeeper {
public:
    explicit HandleKeeper(T handle) : m_handle(handle) {}
    virtual ~HandleKeeper() { Free(); }

    HandleKeeper(const HandleKeeper&) = delete;
    HandleKeeper& operator=(const HandleKeeper&) = delete;

    // Releases the handle now; a second call does nothing.
    void Free()
    {
        if (m_handle) {
            FreePolicy::Free(m_handle);
            m_handle = T();
        }
    }

private:
    T m_handle;
};

// Destroys a polymorphic object through its virtual destructor.
template <typename T>
struct ObjectHandleFree;

template <typename T>
struct ObjectHandleFree<T*> {
    static void Free(T* object) { delete object; }
};

template <typename T>
class ObjectHandleKeeper;

// Owns one heap object and deletes it exactly once.
template <typename T>
class ObjectHandleKeeper<T*> : public HandleKeeper<T*, ObjectHandleFree<T*>> {
public:
    explicit ObjectHandleKeeper(T* object) : HandleKeeper<T*, ObjectHandleFree<T*>>(object) {}
    ~ObjectHandleKeeper() override = default;
};
