/*
 * Lends OpenAL sources and sample buffers to sounds. GetBuffer looks a path up in the cache and on
 * a miss decodes the file, uploads it and keeps the result. TakeSource gives out a silent source
 * at once, or fades one and queues a handover that the next Update completes, so Update has to run
 * regularly for queued sounds to start and finished sources to return. The tick orders starts by
 * age. Sources and buffers stay owned by the system, and callers hold plain pointers that end with
 * it.
 */
#include "engine/audio/SoundSystem.h"

#include "core/LoadCounts.h"
#include "core/Log.h"
#include "engine/audio/SampleDecoder.h"
#include "engine/audio/Sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>
#include <cctype>
#include <cstdlib>

namespace Vantor
{
namespace
{
SoundSystem* theSoundSystem = nullptr;

// The counter outlives each system: if one is destroyed at tick 500, the next begins at 501. The
// first value handed out is 1.
unsigned int NextTick()
{
    static unsigned int ticks = 0;
    return ++ticks;
}

// Without a current context OpenAL reports every call as an invalid operation; with no device
// there is nothing to report, so stay quiet.
ALenum PendingError()
{
    if (!alcGetCurrentContext())
        return AL_NO_ERROR;
    return alGetError();
}

// Takes the last three characters without looking for a dot, so "hit.WAV" gives "wav". A shorter
// path gives an empty string, which LoadBuffer rejects as unsupported.
std::string Extension(const std::string& path)
{
    if (path.size() < 3)
        return std::string();
    std::string ext = path.substr(path.size() - 3);
    // std::tolower is undefined for negative values, which a plain char can hold, hence the cast.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

struct WavData
{
    ALenum format = 0;
    // Allocated by ALUT. LoadWav frees it on failure; on success it passes to LoadBuffer, which
    // unloads it after the upload.
    void* data = nullptr;
    ALsizei size = 0;
    ALsizei frequency = 0;
};

// The WAV reader trusts the chunk lengths it finds, so the file is checked first; its failures
// are reported through ALUT's own error state.
bool LoadWav(const std::string& path, WavData& out)
{
    switch (detail::CheckWavFile(path))
    {
    case detail::WavCheck::Ok:
        break;
    case detail::WavCheck::CannotOpen:
        WriteLog("Failed to load WAV: %s\n", alutGetErrorString(ALUT_ERROR_IO_ERROR));
        return false;
    default:
        WriteLog("Failed to load WAV: %s\n", alutGetErrorString(ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA));
        return false;
    }
    // Clears an older ALUT error, so the one read after the load belongs to this file.
    alutGetError();
    // ALUT wants a non-const name, so it gets a writable copy of the path.
    std::string name = path;
    ALboolean loop = AL_FALSE;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    alutLoadWAVFile(reinterpret_cast<ALbyte*>(&name[0]), &out.format, &out.data, &out.size, &out.frequency,
                    &loop);
#pragma GCC diagnostic pop
    ALenum alError = PendingError();
    if (alError != AL_NO_ERROR)
    {
        WriteLog("Failed to load WAV: %s\n", alGetString(alError));
        std::free(out.data);
        return false;
    }
    ALenum alutError = alutGetError();
    if (alutError != ALUT_ERROR_NO_ERROR || !out.data)
    {
        WriteLog("Failed to load WAV: %s\n", alutGetErrorString(alutError));
        std::free(out.data);
        return false;
    }
    return true;
}
} // namespace

void SoundSource::SetReferenceDistance(float d)
{
    // Under OpenAL's default distance model, a larger d keeps full volume further out but then
    // falls off faster. At twice the reference distance the gain is 1 / (1 + d / 4): one half for
    // d = 4, one third for d = 8.
    alSourcef(source, AL_REFERENCE_DISTANCE, d);
    alSourcef(source, AL_ROLLOFF_FACTOR, d * 0.25f);
}

SoundSystem::SoundSystem() : tick(NextTick())
{
    ALCdevice* dev = alcOpenDevice(nullptr);
    if (!dev)
    {
        WriteLog("Failed to get OpenAL device\n");
        return;
    }
    device = dev;
    ALCcontext* ctx = alcCreateContext(dev, nullptr);
    context = ctx;
    alcMakeContextCurrent(ctx);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        WriteLog("OpenAL Error: %s\n", alGetString(error));
    WriteLog("OpenAL Initilised using: %s\n", alcGetString(dev, ALC_DEVICE_SPECIFIER));
    alListenerf(AL_GAIN, kMasterGain);

    for (int i = 0; i < kMaxSoundSources; ++i)
    {
        WriteLog("new SoundSource\t");
        ALuint name = 0;
        alGenSources(1, &name);
        error = PendingError();
        if (error != AL_NO_ERROR)
            WriteLog("OpenAL Error: %s\n", alGetString(error));
        // The name stays 0 when generation fails. The pool then ends here and the system works
        // with the sources it has.
        if (name == 0)
        {
            WriteLog("[FAIL]\n");
            break;
        }
        WriteLog("[OK]\n");
        SoundSource* source = new SoundSource();
        source->source = name;
        sources.Push(source);
    }
}

SoundSystem::~SoundSystem()
{
    // Sources are deleted while their context is still current; the context is then released
    // before it is destroyed, and the device closes last.
    for (SoundSource* source : sources)
    {
        alDeleteSources(1, &source->source);
        delete source;
    }
    sources.count = 0;
    // The buffer objects go with the device.
    for (SoundBuffer* buffer : buffers)
        delete buffer;
    buffers.count = 0;
    if (device)
    {
        alcMakeContextCurrent(nullptr);
        if (context)
            alcDestroyContext(static_cast<ALCcontext*>(context));
        alcCloseDevice(static_cast<ALCdevice*>(device));
    }
}

void SoundSystem::Update()
{
    tick = NextTick();
    for (SoundSource* source : sources)
    {
        bool handingOver = false;
        for (const Handover& h : handovers)
            handingOver = handingOver || h.source == source;
        // The old sample may end by itself during the fade. Releasing the source here would clear
        // its owner, and the waiting sound would be dropped below.
        if (handingOver)
            continue;
        // Preset so that a failed query counts as stopped. A source that was taken but not started
        // is also not playing, and goes back to the pool here.
        ALint state = AL_STOPPED;
        alGetSourcei(source->source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING)
        {
            source->inUse = false;
            source->owner = nullptr;
        }
    }
    // The fade to silence asked for a tick ago has been mixed by now: stopping is silent.
    std::vector<Handover> due;
    // Swapped out first, so a handover queued while this loop runs waits for the next Update and
    // cannot disturb the iteration.
    due.swap(handovers);
    for (const Handover& h : due)
    {
        alSourceStop(h.source->source);
        if (h.sound && h.source->owner == h.sound)
            h.sound->StartOn(h.source);
        else
        {
            h.source->inUse = false;
            h.source->owner = nullptr;
        }
    }
}

// Compares addresses without dereferencing the argument, so a pointer to an already deleted source
// can be asked about.
bool SoundSystem::Owns(const SoundSource* source) const
{
    for (const SoundSource* s : sources)
        if (s == source)
            return true;
    return false;
}

bool SoundSystem::Owns(const SoundBuffer* buffer) const
{
    for (const SoundBuffer* b : buffers)
        if (b == buffer)
            return true;
    return false;
}

SoundSource* SoundSystem::TakeSource(Sound* sound, bool* deferred)
{
    *deferred = false;
    SoundSource* leftover = nullptr;
    for (SoundSource* source : sources)
    {
        if (source->inUse)
            continue;
        ALint state = AL_STOPPED;
        alGetSourcei(source->source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING)
        {
            source->inUse = true;
            source->owner = sound;
            return source;
        }
        // With leftovers started at ticks 40, 37 and 52, the one from 37 is chosen; on a tie the
        // earlier in the pool stays.
        if (!leftover || source->startedTick < leftover->startedTick)
            leftover = source;
    }
    if (!leftover)
        return nullptr;
    // OpenAL Soft ramps a gain change over its next mixing period; the stop waits for that.
    alSourcef(leftover->source, AL_GAIN, 0.0f);
    // Marked at once, so another TakeSource in the same tick passes it over and fades a different
    // leftover.
    leftover->inUse = true;
    leftover->owner = sound;
    handovers.push_back(Handover{leftover, sound});
    *deferred = true;
    return nullptr;
}

void SoundSystem::CancelDeferred(const Sound* sound)
{
    // The entry stays with a null sound, so the next Update still stops the faded source and
    // returns it to the pool.
    for (Handover& h : handovers)
        if (h.sound == sound)
            h.sound = nullptr;
}

SoundBuffer* SoundSystem::GetBuffer(const std::string& path)
{
    for (SoundBuffer* buffer : buffers)
        if (buffer->path == path)
            return buffer;
    SoundBuffer* fresh = new SoundBuffer();
    if (!LoadBuffer(*fresh, path))
    {
        // A failed load is not cached, so the next request for the path tries the file again.
        delete fresh;
        return nullptr;
    }
    buffers.Push(fresh);
    return fresh;
}

bool SoundSystem::LoadBuffer(SoundBuffer& buffer, const std::string& path)
{
    buffer.path = path;
    CountLoad(LoadKind::kSound);
    WriteLog("Loading sound: %s\n", path.c_str());
    std::string ext = Extension(path);
    // Reading the error also clears it. One left over from earlier calls would otherwise make
    // LoadWav reject a good file.
    ALenum error = PendingError();
    if (error != AL_NO_ERROR)
        WriteLog("Unknown openal error: %s\n", alGetString(error));

    WavData wav;
    detail::DecodedSamples ogg;
    const void* data = nullptr;
    if (ext == "wav")
    {
        if (!LoadWav(path, wav))
            return false;
        buffer.format = wav.format;
        buffer.size = wav.size;
        buffer.frequency = wav.frequency;
        data = wav.data;
    }
    else if (ext == "ogg")
    {
        // A file that cannot be opened or decoded still gets its (empty) buffer.
        detail::DecodeOggFile(path, ogg);
        if (ogg.frequency > 0)
        {
            buffer.format = ogg.stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
            buffer.frequency = ogg.frequency;
        }
        buffer.size = static_cast<int>(ogg.data.size());
        data = ogg.data.empty() ? nullptr : ogg.data.data();
    }
    else
    {
        WriteLog("Unsupported file extension\n");
        return false;
    }

    // Without a context the buffer keeps name 0 but is still filled in, cached and returned.
    if (alcGetCurrentContext())
    {
        alGenBuffers(1, &buffer.buffer);
        alBufferData(buffer.buffer, buffer.format, data, buffer.size, buffer.frequency);
    }
    // alBufferData has copied the samples, so the WAV memory can go. It is null for an Ogg file,
    // whose samples are freed with the local on return.
    if (wav.data)
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        alutUnloadWAV(wav.format, wav.data, wav.size, wav.frequency);
#pragma GCC diagnostic pop
    }
    error = PendingError();
    if (error != AL_NO_ERROR)
        WriteLog("OpenAL Error: %s\n", alGetString(error));
    return true;
}

void CreateSoundSystem()
{
    if (!theSoundSystem)
        theSoundSystem = new SoundSystem();
}

void DestroySoundSystem()
{
    delete theSoundSystem;
    theSoundSystem = nullptr;
}

SoundSystem* GetSoundSystem()
{
    return theSoundSystem;
}
} // namespace Vantor
