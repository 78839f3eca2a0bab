#pragma once
#include "core/Array.h"

#include <string>

namespace Vantor
{
// A loadable object shared by every user of its file: fonts, skeletons, animations, effects and
// materials. Handed out by a ResourceCache keyed by root + name; lives until the process ends.
class Resource
{
public:
    virtual ~Resource() = default;
    // Reads the file and sets name to path; the object is cached only when this returns true.
    virtual bool Load(const std::string& path) = 0;
    // What a cache hands to a further requester: the object itself, so all users share it.
    virtual Resource* Instance() { return this; }
    virtual void Reserved() {}

    const std::string& Name() const { return name; }

protected:
    std::string name;
};

// One cache per resource type: an Array of the loaded objects and the root prepended to names.
// Entries are never released before shutdown; ReleaseAll is for the end of the process and tests.
// Main thread only.
template <typename T> class ResourceCache
{
public:
    ~ResourceCache() { ReleaseAll(); }

    // root + name; the cached object on a match, else a new one that loads from the key.
    // Null (and the object destroyed) when its Load fails.
    T* Get(const std::string& name)
    {
        std::string key = root + name;
        for (T* entry : entries)
            if (entry->Name() == key)
                return static_cast<T*>(entry->Instance());
        T* fresh = new T();
        if (!fresh->Load(key))
        {
            delete fresh;
            return nullptr;
        }
        entries.Push(fresh);
        return fresh;
    }

    void SetRoot(const std::string& r) { root = r; }
    const std::string& Root() const { return root; }
    int Count() const { return entries.count; }

    void ReleaseAll()
    {
        while (entries.count > 0)
        {
            T* entry = entries[0];
            entries.RemoveAt(0);
            delete entry;
        }
    }

private:
    Array<T*> entries;
    std::string root = "data/";
};
} // namespace Vantor
