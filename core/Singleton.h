#pragma once
#include <cassert>

namespace Vantor
{
// Holds the one global instance of T. The instance registers itself on construction and
// unregisters on destruction; Get is null when there is none.
template <typename T> class Singleton
{
public:
    Singleton()
    {
        assert(!instance);
        // Stored as the base: the derived object is not constructed yet, so no cast here.
        instance = this;
    }
    ~Singleton() { instance = nullptr; }
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    static T* Get() { return static_cast<T*>(instance); }

private:
    static inline Singleton* instance = nullptr;
};
} // namespace Vantor
