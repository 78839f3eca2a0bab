/*
 * Carries the menu's requests to the game and does the network work that a menu page has to wait
 * for. Plain settings and match calls go straight through, while loading a level also sets the
 * match's rotation. Slow requests to the master server run on a worker thread as the calling
 * thread keeps the window drawn through KeepMenuAlive; joining and the LAN search call it from
 * their own waits. The reachability probe is a separate background thread that hands back only a
 * text, guarded by probeMutex, and it is joined before hosting and before this object goes.
 */
#include "game/ZarnokMenuHost.h"

#include "core/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/render/RenderDevice.h"
#include "game/MatchNetwork.h"
#include "game/ZarnokGame.h"
#include "game/net/MasterServerClient.h"
#include "game/net/MasterServerSettings.h"
#include "game/net/NetClient.h"
#include "game/net/NetServer.h"
#include "game/replay/ReplaySession.h"
#include "game/rules/GameMode.h"
#include "game/rules/Results.h"
#include "game/rules/Scoreboard.h"
#include "game/world/ZarnokEnvironmentMgr.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
const int32_t gameId = MasterServerSettings::kGameId;
const uint16_t serverPort = Vantor::NetworkBase::kDefaultHostPort;
const uint16_t clientPort = Vantor::NetworkBase::kDefaultClientPort;
} // namespace

IniFile& ZarnokMenuHost::Settings()
{
    return game.Settings();
}

int ZarnokMenuHost::RoundsPerMap() const
{
    return game.RoundsPerMap();
}

int ZarnokMenuHost::TimeLimit() const
{
    return game.TimeLimit();
}

bool ZarnokMenuHost::AiCanWin() const
{
    return game.AiCanWin();
}

bool ZarnokMenuHost::AiInStats() const
{
    return game.AiInStats();
}

void ZarnokMenuHost::SetRoundsPerMap(int rounds)
{
    game.SetRoundsPerMap(rounds);
}

void ZarnokMenuHost::SetTimeLimit(int minutes)
{
    game.SetTimeLimit(minutes);
}

void ZarnokMenuHost::SetAiCanWin(bool on)
{
    game.SetAiCanWin(on);
}

void ZarnokMenuHost::SetAiInStats(bool on)
{
    game.SetAiInStats(on);
}

void ZarnokMenuHost::SetServerName(const std::string& name)
{
    game.SetServerName(name);
}

void ZarnokMenuHost::SetClientName(const std::string& name)
{
    game.SetClientName(name);
}

int ZarnokMenuHost::ModeCount() const
{
    return game.Modes().Count();
}

// An index outside the list, or an empty slot in it, gives an empty name.
std::string ZarnokMenuHost::ModeName(int index) const
{
    const Array<GameMode*>& modes = game.Modes();
    return index >= 0 && index < modes.Count() && modes[index] ? modes[index]->Name() : "";
}

int ZarnokMenuHost::CurrentMode() const
{
    return game.Modes().Find(game.CurrentMode());
}

void ZarnokMenuHost::SelectMode(int index)
{
    const Array<GameMode*>& modes = game.Modes();
    if (index >= 0 && index < modes.Count())
        game.SetGameMode(modes[index]);
}

void ZarnokMenuHost::StartMatch()
{
    game.StartMatch();
}

void ZarnokMenuHost::NextRound(bool fromNetwork)
{
    game.NextRound(fromNetwork);
}

void ZarnokMenuHost::RequestResume(bool fromNetwork)
{
    game.RequestResume(fromNetwork);
}

void ZarnokMenuHost::EndMatch()
{
    game.EndMatch();
}

// Without an environment nothing is changed. Otherwise the rotation and the replay's seed are set
// before the load and stay set even if the load then fails.
bool ZarnokMenuHost::LoadLevel(const std::string& name)
{
    ZarnokEnvironmentMgr* environment = ZarnokEnvironmentMgr::Get();
    if (!environment)
    {
        WriteLog("No tile environment to load level %s into\n", name.c_str());
        return false;
    }
    // The match's level rotation runs down the menu's list from the level chosen there.
    Menu& menu = game.GetMenu();
    // The names are copied in menu order, so the menu's selected index is also the right start
    // index in the rotation.
    Array<std::string> names;
    for (int i = 0; i < menu.MapCount(); ++i)
        names.Push(menu.MapName(i));
    game.SetMapList(names, menu.SelectedMap());
    if (ReplaySession* replay = game.Replay())
        replay->SeedMatch();
    return environment->Load(name);
}

void ZarnokMenuHost::AddKeyboardPlayer(int colour, bool rightHalf, int number)
{
    game.AddKeyboardPlayer(colour, rightHalf, number);
}

void ZarnokMenuHost::AddJoystickPlayer(int colour, int joystick, int number)
{
    game.AddJoystickPlayer(colour, joystick, number);
}

void ZarnokMenuHost::AddComputerPlayer(int colour, int number)
{
    game.AddComputerPlayer(colour, number);
}

void ZarnokMenuHost::AddSkilledComputerPlayer(int colour, int number)
{
    game.AddSkilledComputerPlayer(colour, number);
}

int ZarnokMenuHost::CharacterCount() const
{
    return game.GetCharacters().Count();
}

std::string ZarnokMenuHost::SaveReplay()
{
    ReplaySession* replay = game.Replay();
    return replay ? replay->SaveCopy() : "Nothing is being recorded";
}

std::string ZarnokMenuHost::ResultsText()
{
    const Array<std::string>& maps = game.MapList();
    // The level name stays empty when the map index lies outside the rotation, as it does while
    // the rotation is empty.
    std::string level = game.MapIndex() >= 0 && game.MapIndex() < maps.Count() ? maps[game.MapIndex()] : "";
    // RoundsLeft still counts the round just played, hence the added one: with 5 rounds per map, 5
    // left gives round 1 and 1 left gives round 5.
    std::string round = RoundLine(game.RoundsPerMap() - game.RoundsLeft() + 1, game.RoundsPerMap(), level);
    return round + "\n" + game.RoundResultsText();
}

std::vector<std::vector<std::string>> ZarnokMenuHost::ScoreTable()
{
    return game.ScoreTable();
}

int ZarnokMenuHost::JoystickCount() const
{
    Vantor::InputSystem* input = Vantor::GetInputSystem();
    return input ? input->JoystickCount() : 0;
}

bool ZarnokMenuHost::DisplayModeSupported(int width, int height, int bits) const
{
    return Vantor::IsDisplayModeSupported(width, height, bits);
}

void ZarnokMenuHost::SetClearColour(float r, float g, float b, float a)
{
    if (Vantor::RenderDevice* device = Vantor::GetRenderDevice())
        device->SetClearColour(r, g, b, a);
}

bool ZarnokMenuHost::IsHosting() const
{
    return ZarnokGame::IsHosting();
}

bool ZarnokMenuHost::IsClient() const
{
    return ZarnokGame::IsClient();
}

void ZarnokMenuHost::SendLeave()
{
    game.SendLeave();
}

void ZarnokMenuHost::SendChat(const std::string& text)
{
    game.SendChat(text);
}

// The probe thread writes to this object's members, and destroying a std::thread that is still
// joinable ends the program, so the destructor waits for it.
ZarnokMenuHost::~ZarnokMenuHost()
{
    FinishProbe();
}

// Blocks until the probe is done. Afterwards the thread is no longer joinable, so calling this
// again does nothing and a new probe may start.
void ZarnokMenuHost::FinishProbe()
{
    if (probe.joinable())
        probe.join();
}

void ZarnokMenuHost::ProbeReachability()
{
    // A thread that has finished but was not joined still counts as joinable, so after one probe
    // further calls do nothing until FinishProbe has run. A running server also rules a probe out,
    // since hosting uses the same serverPort.
    if (NetServer::Get() || probe.joinable())
        return;
    {
        // The old text is cleared before the thread starts, so a reader sees an empty string, not
        // the last result, while the probe runs.
        std::lock_guard<std::mutex> lock(probeMutex);
        reachability.clear();
    }
    // A client of its own: the thread then shares nothing with the game's, whose lifetime ends
    // before this object's.
    probe = std::thread(
        [this, settings = MasterServerSettings::Read(game.Settings())]
        {
            // The settings were read on the calling thread and captured by value, so this thread
            // never touches the game's ini file.
            MasterServerClient master;
            master.Configure(settings);
            const std::string text =
                MasterServerClient::ReachabilityText(master.ProbeReachability(serverPort), serverPort);
            if (!text.empty())
                WriteLog("%s\n", text.c_str());
            // The lock is taken only once the network work is over, so Reachability never waits
            // for the master server, just for a short string copy.
            std::lock_guard<std::mutex> lock(probeMutex);
            reachability = text;
        });
}

std::string ZarnokMenuHost::Reachability()
{
    std::lock_guard<std::mutex> lock(probeMutex);
    return reachability;
}

bool ZarnokMenuHost::Host(const std::string& serverName)
{
    if (NetServer::Get())
        return true;
    // The probe works with the port the server is about to use, so it has to be over first. The
    // caller waits here for as long as the probe still takes.
    FinishProbe();
    return MatchNetwork::Host(game.MasterServer(), game.Settings(), serverPort, clientPort, serverName);
}

bool ZarnokMenuHost::Join(const std::string& address)
{
    if (NetClient::Get())
        return false;
    // The callback keeps the window drawn during the attempt and returns whether the menu is still
    // waiting; Escape or closing the window calls the menu's GiveUp inside it.
    return MatchNetwork::Join(address, serverPort, clientPort, [this] { return game.KeepMenuAlive(); });
}

void ZarnokMenuHost::CloseNetwork()
{
    MatchNetwork::Close(game.MasterServer());
}

void ZarnokMenuHost::RegisterWithMaster(const std::string& serverName, int players)
{
    MasterServerClient& master = game.MasterServer();
    // Reading the settings again before each request lets a change made in the menu take effect
    // without a restart.
    master.Configure(MasterServerSettings::Read(game.Settings()));
    master.AddServer(serverName, players);
}

void ZarnokMenuHost::LeaveMaster()
{
    MasterServerClient& master = game.MasterServer();
    master.Configure(MasterServerSettings::Read(game.Settings()));
    master.RemoveServer();
    master.StopPolling();
}

// A master-server request on a thread of its own (the client serialises its requests), while this
// thread keeps the window alive. The request is bounded by the client's reply limits.
void ZarnokMenuHost::WhileWindowLives(const std::function<void()>& request)
{
    // Atomic because the worker sets it while this thread reads it. It lives on this stack frame,
    // as the lambda holds it by reference, so the function must not return before the join.
    std::atomic<bool> done{false};
    std::thread worker(
        [&]
        {
            request();
            done = true;
        });
    while (!done)
    {
        // The result is ignored on purpose of the loop's condition: giving up in the menu does not
        // cut the request short, and the loop runs until the worker is done.
        game.KeepMenuAlive();
        // The pause keeps the loop from spinning. With a window, KeepMenuAlive itself skips calls
        // less than 15 ms after its last frame, so only some of the passes draw.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
}

void ZarnokMenuHost::RequestJoin(const std::string& address)
{
    MasterServerClient& master = game.MasterServer();
    master.Configure(MasterServerSettings::Read(game.Settings()));
    // Capturing by reference is enough, because WhileWindowLives returns only after its worker has
    // been joined.
    WhileWindowLives([&] { master.RequestJoin(address); });
}

void ZarnokMenuHost::SearchLan(Array<Vantor::ServerInfo>& found)
{
    // Searching needs a client socket of its own; a joined client is busy with its game.
    if (NetClient::Get())
        return;
    NetClient client;
    // The search's rounds one at a time, the window redrawn between them.
    if (client.OpenLan(gameId))
        for (int round = 0; round < Vantor::ClientBase::kLanRounds; ++round)
        {
            // One round per call bounds the time between two redraws to a single round's wait. The
            // same array is passed each time.
            client.SearchLan(found, 1, Vantor::ClientBase::kLanRoundWait);
            game.KeepMenuAlive();
        }
    // Reached whether or not OpenLan succeeded; if it failed, found is left as it came in.
    client.Close();
}

bool ZarnokMenuHost::ListServers(Array<Vantor::ServerInfo>& found)
{
    MasterServerClient& master = game.MasterServer();
    master.Configure(MasterServerSettings::Read(game.Settings()));
    // The worker fills this local array and found is extended only after the join, so menu code
    // that runs during the wait never meets a list being changed by another thread.
    Array<Vantor::ServerInfo> listed;
    WhileWindowLives([&] { master.ListServers(listed); });
    for (const Vantor::ServerInfo& info : listed)
        found.Push(info);
    // The return value lets the caller tell a master server with no games listed from one that
    // could not be reached.
    return master.IsReachable();
}
