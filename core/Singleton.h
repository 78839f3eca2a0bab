#pragma once
#include <cassert>

namespace Vantor
{
// Holds the one global instance of T. The instance registers itself on construction and
// unregisters on destruction; Get is null when there is none.
template <typename T>
class Singleton
{
public:
    Singleton()
    {
        assert(!instance);
        instance = static_cast<T*>(this);
    }
    ~Singleton() { instance = nullptr; }
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    static T* Get() { return instance; }

private:
    static inline T* instance = nullptr;
};
} // namespace Vantor
