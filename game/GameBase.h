#pragma once
#include "core/Log.h"
#include "core/Timer.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Effect.h"
#include "engine/render/FrameTimer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Texture.h"

#include <string>
#include <sys/stat.h>

// The lowest layer of the game singleton: data path, timer, input system and render device, and
// the fixed-rate main loop. T is the game class. Main thread only.
template <typename T> class GameBase
{
public:
    virtual ~GameBase() = default;

    // The second argument, when there is one and it is not an option ("--..."), names the data
    // directory.
    virtual bool Init(int argc, char** argv)
    {
        std::string path = dataPath;
        bool named = argc >= 2 && argv[1] && std::string(argv[1]).compare(0, 2, "--") != 0;
        if (named)
            path = std::string(argv[1]) + "/";
        // Start-up goes on without it (every loader reports what it misses); this says why.
        struct stat info;
        if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            WriteLog("Data directory %s not found\n", path.c_str());
        if (named)
        {
            SetDataPath(path);
            Vantor::SetMeshRoot(path);
        }
        SetTimer(new Timer());
        Vantor::CreateInputSystem();
        Vantor::CreateRenderDevice()->SetTimer(GetTimer());
        GetTimer()->SetRate(1, 60);
        return true;
    }

    virtual void Shutdown()
    {
        SetTimer(nullptr);
        Vantor::DestroyRenderDevice();
        // The log stays open: the last lines of a shutdown are worth keeping.
    }

    // Directory (with its trailing slash) for textures, effects and materials; fonts keep theirs.
    virtual void SetDataPath(const std::string& path)
    {
        dataPath = path;
        Vantor::SetTextureRoot(path);
        Vantor::EffectCache().SetRoot(path);
        Vantor::MaterialCache().SetRoot(path);
    }

    // One game step of 1/30 s; false ends the main loop.
    virtual bool Update() { return true; }
    // One step of 1/60 s.
    virtual void Tick() {}
    virtual void Render() {}

    // Updates once per new channel-0 tick (several after a slow frame, none after a fast one),
    // ticks once per new channel-1 tick, renders once a pass without waiting. The pass whose
    // update returned false still ticks and renders; then Shutdown.
    virtual void Run()
    {
        Timer* timer = GetTimer();
        if (Vantor::InputSystem* input = Vantor::GetInputSystem())
            input->Poll();
        if (timer)
            timer->Update();
        bool running = true;
        while (running && timer)
        {
            BeforePass();
            timer->Update();
            for (int done = 0; running && done < timer->GetNewTicks(0); ++done)
                running = Update();
            for (int i = 0; i < timer->GetNewTicks(1); ++i)
                Tick();
            Render();
        }
        Shutdown();
    }

    const std::string& DataPath() const { return dataPath; }

protected:
    // Called at the start of every pass of Run, before the timer is read (a simulated clock
    // advances here).
    virtual void BeforePass() {}

    std::string dataPath = "data/";
};
