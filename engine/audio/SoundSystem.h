#pragma once
// One-shot sample playback on OpenAL: the output device, a pool of at most 16 sources and a cache
// of decoded sample buffers keyed by path. Main thread only. The game creates the one instance
// with CreateSoundSystem after the render device and destroys it at shutdown; everything else
// reaches it through GetSoundSystem.
#include "core/Array.h"

#include <string>
#include <vector>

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
    // The tick its last sample started on: when every source is busy, the oldest leftover is the
    // one given up.
    unsigned int startedTick = 0;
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

    // Once per game tick: hands every stopped source back to the pool, and starts the sounds that
    // waited one tick for a leftover source to fade out.
    void Update();

    // The cached buffer for exactly this path, or a newly loaded one. Null (and logged) for an
    // unknown extension or a WAV that cannot be read; an Ogg file that cannot be opened or
    // decoded still yields a cached, empty buffer that plays silently.
    SoundBuffer* GetBuffer(const std::string& path);

    // A pool source for a new sound, marked in use, with `sound` as its owner. An idle source is
    // taken first. When none is idle, the oldest source still playing out a sample whose handle is
    // gone is faded (cutting a playing wave clicks) and handed over at the next Update: the result
    // is null and *deferred is set. Null with *deferred clear when every source is busy.
    SoundSource* TakeSource(Sound* sound, bool* deferred);
    // Forgets a sound that waits for a fading source (its handle is being destroyed).
    void CancelDeferred(const Sound* sound);

    // Records a start on the source in this tick.
    void NoteStarted(SoundSource* source) { source->startedTick = tick; }
    // The tick counter Update advances. Never repeats within a process, not even across systems,
    // so a caller may key what it did in one tick by it.
    unsigned int Tick() const { return tick; }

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

    struct Handover
    {
        SoundSource* source = nullptr;
        Sound* sound = nullptr;
    };
    std::vector<Handover> handovers;
    unsigned int tick = 0;
};

constexpr int kMaxSoundSources = 16;
// The listener's gain. The samples are mastered close to full scale each; a busy moment of six
// figures sounds a dozen of them at once, and this keeps its sum below full scale, so the
// library's limiter never has to pump (which would make a volley of blasts no louder than one).
constexpr float kMasterGain = 0.3f;

// The process-wide instance: Create replaces nothing when one exists, Destroy deletes it and
// clears the pointer.
void CreateSoundSystem();
void DestroySoundSystem();
SoundSystem* GetSoundSystem();
} // namespace Vantor
