#pragma once
// A playable handle on one cached sample buffer with its playback settings. Handles are cheap and
// owned by whoever creates them (actors); buffers are shared through the SoundSystem cache.
#include <string>

namespace Vantor
{
class SoundSource;
struct SoundBuffer;

class Sound
{
public:
    // Hands its source back to the pool without stopping it: the sample plays out until another
    // sound takes the source.
    virtual ~Sound();
    // buffer := the system's buffer for path; true when there is one.
    virtual bool Load(const std::string& path);

    // Takes a free pool source and starts the sample on it; when all sources are busy the sound
    // is dropped. Playing again while the first play runs uses a second source. When only sources
    // playing out samples of destroyed handles are left, the oldest of them fades and this sound
    // starts on it one tick later.
    void Play();
    // Attaches the buffer and settings to a source this handle owns and starts it.
    void StartOn(SoundSource* source);
    // True while the source this handle took last is playing for it.
    bool IsPlaying() const;

    SoundSource* source = nullptr; // borrowed from the pool; never touched once the system is gone
    SoundBuffer* buffer = nullptr; // borrowed from the cache
    float referenceDistance = 0.0f;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    bool looping = false;
    float pitch = 1.0f;
    float gain = 1.0f;     // the source's gain, under the listener's master gain
    bool relative = false; // position relative to the listener
};

// "data/" + name, loaded into a new handle; null (nothing leaked) when it does not load.
Sound* CreateSound(const std::string& name);
// Destroys a handle; null is ignored.
void DeleteSound(Sound* sound);
} // namespace Vantor
