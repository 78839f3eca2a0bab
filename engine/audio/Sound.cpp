/*
 * Connects a sound's own settings to an OpenAL source that the sound system lends out. Play asks
 * for a source, and StartOn claims it, writes every setting to it and starts it. Because a source
 * can pass to another sound or vanish with the system, later uses go through LiveSource and also
 * compare the owner.
 */
#include "engine/audio/Sound.h"

#include "core/Log.h"
#include "engine/audio/SoundSystem.h"

#include <AL/al.h>

namespace Vantor
{
namespace
{
void LogPendingError()
{
    // Reading the error also clears it, so the next check reports only newer ones.
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        WriteLog("OpenAL Error: %s\n", alGetString(error));
}

// Handles may outlive the system (the shutdown destroys it before the actors that hold sounds);
// their source is then gone with it.
SoundSource* LiveSource(SoundSource* source)
{
    SoundSystem* system = GetSoundSystem();
    // Owns gets the bare pointer before anything reads through it, since the source may already be
    // freed.
    return source && system && system->Owns(source) ? source : nullptr;
}

bool SourcePlaying(unsigned int source)
{
    // Preset so that a failed query counts as not playing.
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}
} // namespace

Sound::~Sound()
{
    if (SoundSystem* system = GetSoundSystem())
        system->CancelDeferred(this);
    SoundSource* live = LiveSource(source);
    // A source that now belongs to another sound must not be released here.
    if (live && live->owner == this)
    {
        live->inUse = false;
        live->owner = nullptr;
    }
    source = nullptr;
}

bool Sound::Load(const std::string& path)
{
    SoundSystem* system = GetSoundSystem();
    buffer = system ? system->GetBuffer(path) : nullptr;
    return buffer != nullptr;
}

void Sound::Play()
{
    SoundSystem* system = GetSoundSystem();
    if (!system)
        return;
    bool deferred = false;
    // Without a source nothing starts now, and the deferred flag is not passed on to the caller.
    SoundSource* free = system->TakeSource(this, &deferred);
    if (free)
        StartOn(free);
}

void Sound::StartOn(SoundSource* taken)
{
    SoundSystem* system = GetSoundSystem();
    if (!system || !taken)
        return;
    source = taken;
    source->owner = this;
    unsigned int name = source->source;
    // OpenAL refuses to change the buffer of a playing source, so it is stopped first.
    if (SourcePlaying(name))
        alSourceStop(name);

    // A buffer of an earlier system went with it.
    bool ownBuffer = buffer && system->Owns(buffer);
    // Buffer 0 detaches whatever the source's previous user left on it.
    alSourcei(name, AL_BUFFER, ownBuffer ? static_cast<ALint>(buffer->buffer) : 0);
    LogPendingError();
    alSourcei(name, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    alSourcef(name, AL_PITCH, pitch);
    alSourcef(name, AL_GAIN, gain);
    source->SetReferenceDistance(referenceDistance);
    alSourcei(name, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
    alSource3f(name, AL_POSITION, position[0], position[1], position[2]);
    alSource3f(name, AL_VELOCITY, velocity[0], velocity[1], velocity[2]);
    if (!SourcePlaying(name))
        alSourcePlay(name);
    LogPendingError();
    system->NoteStarted(source);
}

bool Sound::IsPlaying() const
{
    SoundSource* live = LiveSource(source);
    return live && live->owner == this && SourcePlaying(live->source);
}

// The caller owns the result and gives it back through DeleteSound; null means the buffer could
// not be had.
Sound* CreateSound(const std::string& name)
{
    Sound* sound = new Sound();
    if (!sound->Load("data/" + name))
    {
        delete sound;
        return nullptr;
    }
    return sound;
}

void DeleteSound(Sound* sound)
{
    delete sound;
}
} // namespace Vantor
