#include "game/ZarnokGame.h"

#include "core/Log.h"
#include "engine/audio/SoundSystem.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Font.h"
#include "engine/render/RenderDevice.h"
#include "game/ActorMgr.h"
#include "game/Scene.h"
#include "game/world/ZarnokEnvironmentMgr.h"

#include <SDL2/SDL_opengl.h>
#include <cstdio>
#include <cstdlib>

namespace
{
const char* const windowTitle = "Zarnok";
const Vantor::Vector3 cameraHome(0.0f, 120.0f, -60.0f);

// Scan codes the frame reacts to.
const int keyEscape = 1;
const int keyF1 = 59;

// Largest window side accepted from the settings.
const int maxWindowSide = 16384;

// While the scene is paused its animations stand still.
void PauseScene(bool on)
{
    if (Scene* scene = GetScene())
        scene->SetPaused(on);
}

// Bombs and effects belong to the actor list; a new round or the end of a match deletes them.
void DeleteBombsAndEffects()
{
    if (ActorMgr* actors = GetActorMgr())
    {
        actors->DeleteLayer(ActorMgr::kBombs);
        actors->DeleteLayer(ActorMgr::kEffects);
    }
}
} // namespace

Vantor::Camera* ZarnokGame::GetCamera()
{
    Scene* scene = GetScene();
    return scene ? &scene->GetCamera() : nullptr;
}

unsigned ZarnokGame::Now() const
{
    Timer* timer = GetTimer();
    return timer ? static_cast<unsigned>(timer->ElapsedMs()) : 0u;
}

void ZarnokGame::SetDataPath(const std::string& path)
{
    // The base points the texture, effect and material caches at the folder.
    GameMgr<ZarnokGame>::SetDataPath(path);
}

VideoSettings ZarnokGame::ReadSettings(const std::string& path)
{
    VideoSettings video;
    settings.Load(path);
    shakeFrames = 0;
    if (settings.HasSections())
    {
        settings.GetInt("video", "width", video.width);
        settings.GetInt("video", "height", video.height);
        settings.GetBool("video", "fullscreen", video.fullscreen);
        settings.GetInt("video", "antialiasing", video.antialiasing);
        settings.GetInt("gameoptions", "roundsPerMap", roundsPerMap);
        settings.GetInt("gameoptions", "timeLimit", timeLimit);
        settings.GetBool("gameoptions", "aiCanWin", aiCanWin);
        settings.GetBool("gameoptions", "aiInStats", aiInStats);
        serverName = settings.GetString("network", "servername");
        clientName = settings.GetString("network", "clientname");
    }
    else
    {
        settings.SetInt("network", "resendtime", 10);
        settings.SetInt("network", "resendpacketcount", 3);
        settings.SetInt("video", "width", video.width);
        settings.SetInt("video", "height", video.height);
        settings.SetBool("video", "fullscreen", video.fullscreen);
        settings.SetInt("video", "antialiasing", video.antialiasing);
        SetServerName("Unnamed");
        SetClientName("Unnamed");
        SetRoundsPerMap(3);
        SetTimeLimit(10);
        SetAiCanWin(true);
        SetAiInStats(true);
    }

    // A file that lacks a size (or holds garbage) would ask for a window nobody can have.
    VideoSettings defaults;
    if (video.width <= 0 || video.width > maxWindowSide || video.height <= 0 || video.height > maxWindowSide)
    {
        WriteLog("Video size %ix%i in %s is not usable; using %ix%i\n", video.width, video.height,
                 path.c_str(), defaults.width, defaults.height);
        video.width = defaults.width;
        video.height = defaults.height;
    }
    // Above 16 the window's halving cascade finds what the display offers.
    if (video.antialiasing < 0)
    {
        WriteLog("Antialiasing %i in %s is not usable; using 0\n", video.antialiasing, path.c_str());
        video.antialiasing = 0;
    }
    // A round's end is now + timeLimit minutes in int milliseconds: keep both far from overflow.
    const int maxGameOption = 1000;
    if (timeLimit < 0 || timeLimit > maxGameOption)
    {
        int sane = timeLimit < 0 ? 0 : maxGameOption;
        WriteLog("timeLimit %i in %s is not usable; using %i\n", timeLimit, path.c_str(), sane);
        SetTimeLimit(sane);
    }
    if (roundsPerMap < 0 || roundsPerMap > maxGameOption)
    {
        int sane = roundsPerMap < 0 ? 0 : maxGameOption;
        WriteLog("roundsPerMap %i in %s is not usable; using %i\n", roundsPerMap, path.c_str(), sane);
        SetRoundsPerMap(sane);
    }
    return video;
}

bool ZarnokGame::Init(int argc, char** argv)
{
    nextMasterPing = 0;
    nextChatScroll = -1;
    programPath = argc > 0 && argv[0] ? argv[0] : "";

    GameMgr<ZarnokGame>::Init(argc, argv);

    // Sockets need no start-up here; the network services register themselves later.
    WriteLog("Network Init\t\t[OK]\n");
    pendingCommand = CommandNone;
    connectionLost = false;

    VideoSettings video = ReadSettings("settings.ini");

    window = std::make_unique<Vantor::RenderWindow>();
    if (!window->CreateMultisampled(windowTitle, video.width, video.height, 32, video.fullscreen,
                                    video.antialiasing))
    {
        // Nothing below can work without a GL context; the user has seen why.
        // Settings are saved on a normal shutdown only.
        WriteLog("Window Init\t\t[FAIL]\n");
        window.reset();
        Vantor::DestroyInputSystem();
        Vantor::DestroyRenderDevice();
        return false;
    }
    window->Show();
    WriteLog("Window Init\t\t[OK]\n");

    Vantor::GetInputSystem()->Initialise(window.get(), false);
    WriteLog("Input Init\t\t[OK]\n");

    Vantor::RenderDevice* device = Vantor::GetRenderDevice();
    device->Initialise(window.get());
    device->SetClearColour(0, 0, 0, 0);
    WriteLog("Device Init\t\t[OK]\n");

    Vantor::CreateSoundSystem();
    WriteLog("Sound Init\t\t[OK]\n");
    // Without "arial.fnt" the scene runs without in-game text.
    CreateScene();
    CreateActorMgr(4);
    CreateEnvironment();
    // Register Tag Team, then Deathmatch, then pick the stored game mode through SetGameMode,
    // which writes "gameMode". Until the modes exist no stored name can match one.
    settings.SetString("gameoptions", "gameMode", "Deathmatch");
    // Menu initialisation with the window here.

    Vantor::Camera& camera = *GetCamera();
    camera.SetFreeFlight(false);
    camera.SetSpeed(0.5f);
    camera.LookAt(cameraHome, Vantor::Vector3(0.0f, 0.0f, -1.0f));
    camera.SetPerspective(20.0f, 1.33f, 500.0f, 10.0f);
    shakeOffset = Vantor::Vector3();

    settings.GetBool("debug", "actors", debugActors);
    settings.GetBool("debug", "fps", debugFps);
    settings.GetBool("debug", "camera", debugCamera);
    if (debugCamera)
    {
        camera.SetFreeFlight(true);
        camera.SetPosition(0.0f, 0.0f, 0.0f);
        camera.SetPerspective(60.0f, 1.33f, 500.0f, 1.0f);
    }
    settings.GetBool("debug", "character", debugCharacters);

    serverName = "Unknown";

    // Preload the character, bomb and explosion resources here.

    WriteLog("Game Init\t\t[OK]\n");
    return true;
}

void ZarnokGame::Shutdown()
{
    settings.Save("settings.ini");
    Vantor::DestroyInputSystem();
    Vantor::DestroySoundSystem();
    DestroyEnvironment();
    DestroyActorMgr();
    Vantor::DestroyRenderDevice();
    DestroyScene();
    // Then the cached meshes.
    window.reset();
}

bool ZarnokGame::Update()
{
    Vantor::InputSystem* input = Vantor::GetInputSystem();
    if (input)
        input->Poll();
    if (Scene* scene = GetScene())
        scene->Update();
    if (Vantor::SoundSystem* sound = Vantor::GetSoundSystem())
        sound->Update();

    // A lost connection on a client leaves the match through the pause page's "Exit" here.

    Vantor::RenderDevice* device = Vantor::GetRenderDevice();
    // Taken when the next frame is complete: after a swap the back buffer holds nothing certain.
    if (input && input->KeyPressed(keyF1) && device)
        device->RequestScreenshot();

    unsigned now = Now();
    if (state == Paused)
        roundEndTime += static_cast<int>(now - static_cast<unsigned>(lastUpdateTime));
    lastUpdateTime = static_cast<int>(now);
    if (now > static_cast<unsigned>(roundEndTime) && state == Playing && !IsClient())
        RoundOver();

    // Hosting: master-server ping and the server's update; joined: the client's update; and
    // outside play the unreliable channel is drained.

    RunPendingCommand();

    if (device && window)
        device->AttachWindow(window.get());
    if (window && window->PumpMessages())
    {
        // With the menu: press "Exit" on page 7 and on page 1, and quit on the next update.
        connectionLost = false;
        return false;
    }

    // With a menu page shown, the menu updates instead and Escape on page 1 quits.
    Step(true);
    if (input && input->KeyPressed(keyEscape))
    {
        // Outside a match Escape stands for the main menu's: it ends the program.
        if (state == Idle || state == MatchOver)
            return false;
        if (state == Playing)
            Pause();
    }
    return true;
}

void ZarnokGame::RunPendingCommand()
{
    switch (pendingCommand)
    {
    case CommandEndMatch:
        for (int i = 0; i < 4; ++i)
            Step(true);
        EndMatch();
        break;
    case CommandStartRound:
        StartRound();
        break;
    case CommandShowResults:
        for (int i = 0; i < 4; ++i)
            Step(true);
        ShowResults();
        break;
    case CommandResume:
        Resume();
        break;
    default:
        break;
    }
    pendingCommand = CommandNone;
}

void ZarnokGame::Step(bool simulate)
{
    unsigned now = Now();
    if (static_cast<int>(now) > nextChatScroll + 5000)
    {
        nextChatScroll = static_cast<int>(now) + 5000;
        // The oldest chat line goes here once the chat log exists.
    }
    if (state == Idle)
        return;
    if (state == Paused && !IsNetworked())
        return;
    if (simulate)
    {
        if (ActorMgr* actors = GetActorMgr())
            actors->Update();
    }
    // Chat box here.
    UpdateCameraShake();

    Scene* scene = GetScene();
    Vantor::Font* font = scene ? scene->GetFont() : nullptr;
    if (!font)
        return;
    if (state != MatchOver && state != Results)
    {
        std::string clock = FormatRoundClock(roundEndTime - static_cast<int>(now));
        font->QueueText(400.0f, 1.0f, 0.5f, "%s", clock.c_str());
        // When hosting, the time left goes to every peer here.
    }
    if (debugFps)
    {
        Vantor::RenderDevice* device = Vantor::GetRenderDevice();
        font->QueueText(0.1f, 0.1f, 0.4f, "FPS: %i\nPolys: %i", device ? device->FramesPerSecond() : 0,
                        scene->PolygonCount());
    }
}

void ZarnokGame::UpdateCameraShake()
{
    Vantor::Camera* camera = GetCamera();
    if (debugCamera || !camera)
        return;
    if (shakeFrames <= 0)
    {
        camera->SetPosition(cameraHome);
        shakeOffset = Vantor::Vector3();
        return;
    }
    float r1 = static_cast<float>(std::rand() % 1000) / 1000.0f;
    float r2 = static_cast<float>(std::rand() % 1000) / 1000.0f;
    float r3 = static_cast<float>(std::rand() % 1000) / 1000.0f;
    shakeOffset = Vantor::Vector3(r1, r2, r3) * shakeMagnitude;
    camera->SetPosition(cameraHome + shakeOffset);
    shakeMagnitude *= 0.9f;
    --shakeFrames;
}

std::string ZarnokGame::FormatRoundClock(int millisecondsLeft)
{
    int s = millisecondsLeft / 1000;
    int m = s / 60;
    int sec = s % 60;
    char text[32];
    std::snprintf(text, sizeof(text), m > 9 ? "%i:" : "0%i:", m);
    std::string out = text;
    std::snprintf(text, sizeof(text), sec > 9 ? "%i" : "0%i", sec);
    return out + text;
}

void ZarnokGame::Render()
{
    Vantor::RenderDevice* device = Vantor::GetRenderDevice();
    if (!device || !window)
        return;
    device->BeginFrame(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Debug shapes go here; the scene only while no menu page is shown, or paused, or on the
    // results page, once the menu exists.
    if (Scene* scene = GetScene())
        scene->Render();
    // Chat and the menu on top are drawn here.
    device->EndFrame();
}

void ZarnokGame::StartMatch()
{
    state = Playing;
    unsigned now = Now();
    nextMasterPing = static_cast<int>(now);
    roundsLeft = roundsPerMap;
    roundEndTime = static_cast<int>(now) + timeLimit * 60000;
    PauseScene(false);
}

void ZarnokGame::StartRound()
{
    state = Playing;
    DeleteBombsAndEffects();
    PauseScene(false);
}

void ZarnokGame::Pause()
{
    state = Paused;
    PauseScene(true);
}

void ZarnokGame::Resume()
{
    state = Playing;
    PauseScene(false);
}

void ZarnokGame::EndMatch()
{
    state = MatchOver;
    // The characters in layer 0 are the game's; they go through RemoveCharacter here.
    if (ActorMgr* actors = GetActorMgr())
        actors->ClearLayer(ActorMgr::kCharacters);
    DeleteBombsAndEffects();
    PauseScene(true);
}

void ZarnokGame::ShowResults()
{
    state = Results;
    PauseScene(true);
}

void ZarnokGame::RequestEndMatch()
{
    pendingCommand = CommandEndMatch;
}

void ZarnokGame::NextRound(bool fromNetwork)
{
    roundEndTime = static_cast<int>(Now()) + timeLimit * 60000;
    if (!IsClient())
        --roundsLeft;
    if (roundsLeft < 1 && !IsClient())
        roundsLeft = roundsPerMap;
    if (fromNetwork || !IsClient())
        pendingCommand = CommandStartRound;
}

void ZarnokGame::RequestResume(bool fromNetwork)
{
    if (fromNetwork || !IsClient())
        pendingCommand = CommandResume;
}

void ZarnokGame::RoundOver()
{
    pendingCommand = CommandShowResults;
}

void ZarnokGame::SetAiCanWin(bool value)
{
    aiCanWin = value;
    settings.SetBool("gameoptions", "aiCanWin", value);
}

void ZarnokGame::SetRoundsPerMap(int value)
{
    roundsPerMap = value;
    settings.SetInt("gameoptions", "roundsPerMap", value);
}

void ZarnokGame::SetTimeLimit(int value)
{
    timeLimit = value;
    settings.SetInt("gameoptions", "timeLimit", value);
}

void ZarnokGame::SetAiInStats(bool value)
{
    aiInStats = value;
    settings.SetBool("gameoptions", "aiInStats", value);
}

void ZarnokGame::SetServerName(const std::string& name)
{
    serverName = name;
    settings.SetString("network", "servername", name);
}

void ZarnokGame::SetClientName(const std::string& name)
{
    clientName = name;
    settings.SetString("network", "clientname", name);
}

void ZarnokGame::ShakeCamera(float magnitude, int frames)
{
    shakeFrames += frames;
    shakeMagnitude = magnitude;
}
