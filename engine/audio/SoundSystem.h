#pragma once
// One-shot sample playback on OpenAL: the output device, a pool of at most 16 sources and a cache
// of decoded sample buffers keyed by path. Main thread only. The game creates the one instance
// with CreateSoundSystem after the render device and destroys it at shutdown; everything else
// reaches it through GetSoundSystem.
#include "core/Array.h"

#include <string>

namespace Vantor
{
class Sound;

// One pooled OpenAL source. In use from Sound::Play until the first SoundSystem::Update that sees
// it stopped, or until the handle that took it is destroyed.
class SoundSource
{
public:
    // Reference distance d with a roll-off factor of d * 0.25.
    void SetReferenceDistance(float d);

    unsigned int source = 0; // OpenAL name, 0 = none
    bool inUse = false;
    // The handle that took the source last; cleared when the source is handed back, so a stale
    // handle can neither free nor report a source another sound has taken since.
    Sound* owner = nullptr;
};

// A decoded sample in an OpenAL buffer. Lives until the system is destroyed.
struct SoundBuffer
{
    int format = 0;    // OpenAL format enum; 0 when the file gave no samples
    int frequency = 0; // Hz
    int size = 0;      // bytes
    unsigned int buffer = 0;
    std::string path; // the cache key
};

class SoundSystem
{
public:
    // Opens the default device and fills the pool, logging each stage. Without a device the
    // system stays silent: no context and an empty pool.
    SoundSystem();
    ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    // Once per game tick: hands every stopped source back to the pool.
    void Update();

    // The cached buffer for exactly this path, or a newly loaded one. Null (and logged) for an
    // unknown extension or a WAV that cannot be read; an Ogg file that cannot be opened or
    // decoded still yields a cached, empty buffer that plays silently.
    SoundBuffer* GetBuffer(const std::string& path);

    // The first pool source not in use, marked in use; null when all are busy.
    SoundSource* TakeSource();

    bool HasDevice() const { return device != nullptr; }
    // True when the source is one of this pool's, or the buffer one of this cache's.
    bool Owns(const SoundSource* source) const;
    bool Owns(const SoundBuffer* buffer) const;

    void* context = nullptr; // ALCcontext*
    void* device = nullptr;  // ALCdevice*
    Array<SoundSource*> sources;
    Array<SoundBuffer*> buffers;

private:
    bool LoadBuffer(SoundBuffer& buffer, const std::string& path);
};

constexpr int kMaxSoundSources = 16;

// The process-wide instance: Create replaces nothing when one exists, Destroy deletes it and
// clears the pointer.
void CreateSoundSystem();
void DestroySoundSystem();
SoundSystem* GetSoundSystem();
} // namespace Vantor
