#include "game/ZarnokGame.h"

#include "core/LevelNames.h"
#include "core/Log.h"
#include "engine/audio/SoundSystem.h"
#include "engine/input/InputSystem.h"
#include "engine/net/RDPConnection.h"
#include "engine/render/Font.h"
#include "engine/render/RenderDevice.h"
#include "game/CommandLineMatch.h"
#include "game/Scene.h"
#include "game/ZarnokActorHost.h"
#include "game/actors/ActorResources.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokController.h"
#include "game/net/NetClient.h"
#include "game/net/NetServer.h"
#include "game/replay/ReplaySession.h"
#include "game/rules/GameMode.h"
#include "game/world/ActorMgr.h"
#include "game/world/Presentation.h"
#include "game/world/ZarnokEnvironmentMgr.h"

#include <SDL2/SDL_opengl.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
const char* const windowTitle = "Zarnok";
const Vantor::Vector3 cameraHome(0.0f, 120.0f, -60.0f);

// Scan codes the frame reacts to.
const int keyF1 = 59;

// The fast run's clock counts 1/30000 s, so one game step is exactly 1000 counts.
const int64_t fastClockRate = 30000;
const int64_t fastClockStep = 1000;
} // namespace

ZarnokGame::ZarnokGame()
    : commandLine(std::make_unique<CommandLineMatch>(*this)), observer(*commandLine), tagTeam(this),
      deathmatch(this), session(*this)
{
    InstallGameActorHost();
}

void ZarnokGame::SetOptions(const MatchOptions& o)
{
    options = o;
    commandLine->Follow(o.startMatch);
}

ZarnokGame::~ZarnokGame() = default;

void ZarnokGame::BeforePass()
{
    if (replay && replay->Playing())
    {
        replay->BeforePass();
        return;
    }
    if (options.fast)
    {
        fastClock += fastClockStep;
        return;
    }
    // With nothing to draw a pass would only spin: a headless run waits for its next step.
    Timer* timer = GetTimer();
    if (!options.headless || !timer)
        return;
    int64_t nextStepMs = ((static_cast<int64_t>(timer->GetTicks(0)) + 1) * 1000 + 29) / 30;
    int64_t wait = nextStepMs - timer->ElapsedMs();
    if (wait > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(wait, 34)));
}

Vantor::Camera* ZarnokGame::GetCamera()
{
    Scene* scene = GetScene();
    return scene ? &scene->GetCamera() : nullptr;
}

unsigned ZarnokGame::Now() const
{
    if (replay && replay->Playing())
        return replay->Clock();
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
    shake.Stop();
    return settings.Read(path);
}

bool ZarnokGame::Init(int argc, char** argv)
{
    nextMasterPing = 0;
    nextChatScroll = -1;
    programPath = argc > 0 && argv[0] ? argv[0] : "";
    options.Parse(argc, argv);
    // Unseeded unless asked: rand()'s default stream, the same in every process.
    if (options.seeded)
        std::srand(options.seed);

    GameMgr<ZarnokGame>::Init(argc, argv);
    if (options.fast)
    {
        SetTimer(new Timer([this] { return fastClock; }, fastClockRate));
        // The device times its frames with the frame's timer; the old one is gone.
        if (Vantor::RenderDevice* device = Vantor::GetRenderDevice())
            device->SetTimer(GetTimer());
    }

    // Sockets need no start-up here; the network services register themselves later.
    WriteLog("Network Init\t\t[OK]\n");
    pendingCommand = CommandNone;
    session.SetConnectionLost(false);

    VideoSettings video = ReadSettings("settings.ini");
    // Before the board and the actors exist: a headless run makes nothing to be seen or heard.
    SetPresentationOn(!options.headless);
    if (options.headless)
    {
        InitWithoutWindow();
    }
    else
    {
        window = std::make_unique<Vantor::RenderWindow>();
        if (!window->CreateMultisampled(windowTitle, video.width, video.height, 32, video.fullscreen,
                                        video.antialiasing))
        {
            // Nothing below can work without a GL context; the user has seen why. Settings are
            // saved on a normal shutdown only.
            WriteLog("Window Init\t\t[FAIL]\n");
            window.reset();
            Vantor::DestroyInputSystem();
            Vantor::DestroyRenderDevice();
            return false;
        }
        window->Show();
        WriteLog("Window Init\t\t[OK]\n");
        // The answer holds for the next starts too: they would only ask the same question.
        if (window->FellBackToWindow())
            settings.StoreWindowed();

        Vantor::GetInputSystem()->Initialise(window.get(), false);
        WriteLog("Input Init\t\t[OK]\n");

        Vantor::RenderDevice* device = Vantor::GetRenderDevice();
        device->Initialise(window.get());
        device->SetClearColour(0, 0, 0, 0);
        WriteLog("Device Init\t\t[OK]\n");

        Vantor::CreateSoundSystem();
        WriteLog("Sound Init\t\t[OK]\n");
    }
    // Without "arial.fnt" the scene runs without in-game text.
    CreateScene();
    CreateActorMgr();
    CreateEnvironment();
    RegisterModes();
    SelectStoredMode();
    InitMenu();

    Vantor::Camera& camera = *GetCamera();
    camera.SetFreeFlight(false);
    camera.SetSpeed(0.5f);
    camera.LookAt(cameraHome, Vantor::Vector3(0.0f, 0.0f, -1.0f));
    camera.SetPerspective(20.0f, 1.33f, 500.0f, 10.0f);

    const DebugSettings debug = settings.Debug();
    debugActors = debug.actors;
    debugFps = debug.fps;
    debugCamera = debug.camera;
    if (debugCamera)
    {
        camera.SetFreeFlight(true);
        camera.SetPosition(0.0f, 0.0f, 0.0f);
        camera.SetPerspective(60.0f, 1.33f, 500.0f, 1.0f);
    }
    debugCharacters = debug.character;

    settings.UseServerName("Unknown");

    if (PresentationOn())
        PreloadActorResources();

    mapList = FindLevels();
    WriteLog("Game Init\t\t[OK]\n");
    replay = std::make_unique<ReplaySession>(*this);
    replay->Configure();
    if (!options.replay.empty())
    {
        if (!replay->BeginPlayback())
        {
            commandLineFailed = true;
            RequestQuit();
        }
    }
    else if (options.startMatch)
        commandLine->Begin();
    return true;
}

void ZarnokGame::InitWithoutWindow()
{
    // Nothing to draw on, nothing to hear, nobody at the keys: the same steps run without them.
    Vantor::DestroyRenderDevice();
    WriteLog("Headless: no window, device, sound or input devices\n");
}

void ZarnokGame::RegisterModes()
{
    modes.count = 0;
    modes.Push(&tagTeam);
    modes.Push(&deathmatch);
    if (!currentMode)
        currentMode = modes[0];
}

void ZarnokGame::SelectStoredMode()
{
    std::string stored = settings.StoredMode();
    SetGameMode(&deathmatch);
    for (GameMode* mode : modes)
        if (stored == mode->Name())
            SetGameMode(mode);
}

void ZarnokGame::SetGameMode(GameMode* mode)
{
    if (!mode)
        return;
    GameMgr<ZarnokGame>::SetGameMode(mode);
    settings.StoreMode(mode->Name());
}

Array<std::string> ZarnokGame::FindLevels(const std::string& folder)
{
    Array<std::string> list;
    for (const std::string& name : ListLevels(folder))
        list.Push(name);
    return list;
}

void ZarnokGame::SetMapList(const Array<std::string>& names, int current)
{
    mapList = names;
    mapIndex = current >= 0 && current < mapList.count ? current : 0;
}

void ZarnokGame::Shutdown()
{
    // The poll thread works on the server's listener, which may not outlive the game.
    masterServer.StopPolling();
    menu.StoreFields();
    settings.Save("settings.ini");
    Vantor::DestroyInputSystem();
    Vantor::DestroySoundSystem();
    DestroyEnvironment();
    DestroyActorMgr();
    Vantor::DestroyRenderDevice();
    DestroyScene();
    Vantor::ReleaseAllMeshes();
    window.reset();
    // A recording still open (the program was stopped) keeps what it flushed.
    replay.reset();
    observer.OnShutdown();
    // Whatever the process makes after the game is shown again, as before a headless run.
    SetPresentationOn(true);
}

bool ZarnokGame::Update()
{
    if (replay)
        replay->BeginStep();
    Vantor::InputSystem* input = Vantor::GetInputSystem();
    if (input)
        input->Poll();
    if (Scene* scene = GetScene())
        scene->Update();
    if (Vantor::SoundSystem* sound = Vantor::GetSoundSystem())
        sound->Update();

    LeaveLostConnection();

    Vantor::RenderDevice* device = Vantor::GetRenderDevice();
    // Taken when the next frame is complete: after a swap the back buffer holds nothing certain.
    if (input && input->KeyPressed(keyF1) && device)
        device->RequestScreenshot();

    unsigned now = Now();
    if (state == Paused)
        roundEndTime += static_cast<int>(now - static_cast<unsigned>(lastUpdateTime));
    lastUpdateTime = static_cast<int>(now);
    bool timeUp = now > static_cast<unsigned>(roundEndTime) && state == Playing && !IsClient();
    if (replay)
        timeUp = replay->TimeUp(timeUp);
    if (timeUp)
        RoundOver();

    // Hosting: the master-server ping; then the server's update, which accepts clients and
    // dispatches their messages. Joined: the client's update. A replay has its own network.
    if (replay && replay->Playing())
        replay->FeedNetwork();
    else
    {
        if (NetServer* server = NetServer::Get())
        {
            PingMasterServer(now);
            server->SetPlayerCount(characters.Count());
        }
        if (replay)
            replay->CaptureNetwork(true);
        UpdateSession();
        if (replay)
            replay->CaptureNetwork(false);
    }
    session.SendHeldBoardCheck(false);
    if (quitRequested)
        return false;
    if (state != Playing)
    {
        if (NetServer* server = NetServer::Get())
            server->DrainUnreliable();
        else if (NetClient* client = NetClient::Get())
            client->DrainUnreliable();
    }

    RunPendingCommand();
    if (quitRequested)
        return false;
    if (replay)
        replay->AtPhase(kPhaseCommands);
    StepObserver();

    if (device && window)
    {
        device->AttachWindow(window.get());
        FitViewToWindow();
    }
    if (window && window->PumpMessages())
    {
        if (menu.QuitRequested())
            return false;
        CloseThroughMenu();
    }
    return UpdateMenuOrPlay();
}

void ZarnokGame::StepObserver()
{
    observer.OnFrame();
    if (!observer.FollowsMatch() || !IsClient() || !session.ConnectionLost())
        return;
    NetClient* client = NetClient::Get();
    observer.OnHostLost(client && client->GetConnection() && client->GetConnection()->WasLetGo());
}

void ZarnokGame::RunPendingCommand()
{
    const int running = pendingCommand;
    switch (pendingCommand)
    {
    case CommandEndMatch:
        WindDown();
        EndMatch();
        break;
    case CommandStartRound:
        if (AwaitingMap())
            return;
        StartRound();
        break;
    case CommandShowResults:
        WindDown();
        ShowResults();
        break;
    case CommandResume:
        Resume();
        break;
    default:
        break;
    }
    // A command may ask for the next one (a round with no level to play ends the match).
    if (pendingCommand == running)
        pendingCommand = CommandNone;
}

void ZarnokGame::WindDown()
{
    // The last blasts and effects play out; the figures stand still, as they do on every peer
    // once the host has ended the round.
    freezeFigures = true;
    for (int i = 0; i < 4; ++i)
        StepAndShow(true);
    freezeFigures = false;
}

bool ZarnokGame::AwaitingMap()
{
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    if (!IsClient() || !board || board->IsLoaded())
    {
        mapWaitStart = -1;
        return false;
    }
    const int now = static_cast<int>(Now());
    if (mapWaitStart < 0)
        mapWaitStart = now;
    if (now - mapWaitStart < kMapWaitMs)
        return true;
    WriteLog("The host's level did not arrive within %i seconds; leaving the match\n", kMapWaitMs / 1000);
    mapWaitStart = -1;
    pendingCommand = CommandNone;
    session.SetConnectionLost(true);
    return true;
}

void ZarnokGame::UpdateSession()
{
    bool first = true;
    for (;;)
    {
        NetServer* server = NetServer::Get();
        NetClient* client = server ? nullptr : NetClient::Get();
        NetExtension* peer = server ? static_cast<NetExtension*>(server) : client;
        if (!peer)
            return;
        if (first)
            peer->Update();
        else if (server)
            server->ProcessMessages();
        else
            client->ProcessMessages();
        first = false;
        if (!peer->TakeHold())
            return;
        ApplyArrivals();
        if (quitRequested || observer.Finishing())
            return;
    }
}

void ZarnokGame::ApplyArrivals()
{
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    if (board && board->HasArrivedMap())
    {
        // The round that ended is shown on its own board; then nothing of it may outlive its
        // tiles.
        if (pendingCommand == CommandShowResults || pendingCommand == CommandEndMatch)
            RunPendingCommand();
        ClearBoardActors();
        board->ApplyArrivedMap();
    }
    ApplyArrivedCommand();
    RunPendingCommand();
}

void ZarnokGame::ApplyArrivedCommand()
{
    const int32_t command = session.TakeArrivedCommand();
    if (command == CommandNone)
        return;
    // A round a peer's own rules already ended is not ended twice.
    if (command == pendingCommand || (command == CommandShowResults && state == Results))
        return;
    // What still waits runs first (all but a round start, which waits for the board itself).
    if (command >= CommandEndMatch && command <= CommandResume && pendingCommand != CommandNone &&
        pendingCommand != CommandStartRound)
        RunPendingCommand();
    // As under the handler: what the command changes here is not echoed back out.
    SendingScope quiet(session, false);
    applyingHostCommand = !IsHosting();
    switch (command)
    {
    case CommandEndMatch:
        RequestEndMatch();
        break;
    case CommandStartRound:
        NextRound(true);
        break;
    case CommandShowResults:
        RoundOver();
        break;
    case CommandResume:
        RequestResume(true);
        break;
    default:
        break;
    }
    applyingHostCommand = false;
}

bool ZarnokGame::Step(bool simulate)
{
    unsigned now = Now();
    stepTime = now;
    if (static_cast<int>(now) > nextChatScroll + 5000)
    {
        nextChatScroll = static_cast<int>(now) + 5000;
        menu.ScrollChat();
    }
    if (state == Idle)
        return false;
    if (state == Paused && !IsNetworked())
        return false;
    if (simulate)
    {
        if (ActorMgr* actors = GetActorMgr())
            actors->Update(freezeFigures ? ActorMgr::kCharacters : -1);
    }
    StepChat();
    // Where a camera flies free nothing shakes it, and the shake draws no random numbers.
    if (!debugCamera && GetCamera())
        shake.Advance();
    if (RoundClockRunning())
        session.SendTimeLeft();
    return true;
}

bool ZarnokGame::RoundClockRunning() const
{
    return state != MatchOver && state != Results;
}

void ZarnokGame::StepAndShow(bool simulate)
{
    if (!Step(simulate))
        return;
    Scene* scene = GetScene();
    MatchHud::Step shown;
    shown.camera = GetCamera();
    shown.freeCamera = debugCamera;
    shown.cameraHome = cameraHome;
    shown.shakeOffset = shake.Offset();
    shown.font = scene ? scene->GetFont() : nullptr;
    shown.clockRunning = RoundClockRunning();
    shown.clockMillisecondsLeft = roundEndTime - static_cast<int>(stepTime);
    shown.showFrameCounter = debugFps;
    Vantor::RenderDevice* device = Vantor::GetRenderDevice();
    shown.framesPerSecond = device ? device->FramesPerSecond() : 0;
    shown.polygons = scene ? scene->PolygonCount() : 0;
    hud.Follow(shown);
}

void ZarnokGame::ViewForWindow(int width, int height, float baseFov, float& fov, float& aspect)
{
    const float designAspect = 1.33f;
    aspect = width > 0 && height > 0 ? static_cast<float>(width) / static_cast<float>(height) : designAspect;
    fov = baseFov;
    if (aspect < designAspect)
    {
        const float toRadians = 3.14159265f / 180.0f;
        fov = 2.0f * std::atan(std::tan(baseFov * 0.5f * toRadians) * designAspect / aspect) / toRadians;
    }
}

void ZarnokGame::FitViewToWindow()
{
    Vantor::Camera* camera = GetCamera();
    if (!window || !camera || window->Width() <= 0 || window->Height() <= 0 ||
        (window->Width() == fittedWidth && window->Height() == fittedHeight))
        return;
    fittedWidth = window->Width();
    fittedHeight = window->Height();
    float fov = 0.0f;
    float aspect = 0.0f;
    ViewForWindow(fittedWidth, fittedHeight, debugCamera ? 60.0f : 20.0f, fov, aspect);
    camera->SetPerspective(fov, aspect, 500.0f, debugCamera ? 1.0f : 10.0f);
}

std::string ZarnokGame::FormatRoundClock(int millisecondsLeft)
{
    return MatchHud::ClockText(millisecondsLeft);
}

void ZarnokGame::DrawCharacterDebug()
{
    // Debug lines go through the fixed-function matrices, which the layers' effects leave alone.
    if (Vantor::Camera* camera = GetCamera())
        camera->Apply();
    for (Character* c : characters)
        c->DebugDraw();
}

void ZarnokGame::Render()
{
    Vantor::RenderDevice* device = Vantor::GetRenderDevice();
    // A headless run draws nothing: there is no window and no device.
    if (!device || !window)
        return;
    device->BeginFrame(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (debugCharacters)
        DrawCharacterDebug();
    if (SceneVisible())
    {
        if (Scene* scene = GetScene())
            scene->Render();
        menu.RenderChat();
        if (debugActors)
            DrawCharacterDebug();
        if (ScoreboardShown())
        {
            menu.SetScoreTable(ScoreTable());
            menu.RenderScoreboard();
        }
    }
    // Bars beside the page only where no board shows behind it.
    menu.Render(!SceneVisible());
    device->EndFrame();
}
