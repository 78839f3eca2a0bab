#include "game/CommandLineMatch.h"

#include "core/Log.h"
#include "engine/net/RDPConnection.h"
#include "engine/net/RDPReliableChannel.h"
#include "engine/net/RemoteClient.h"
#include "game/ZarnokGame.h"
#include "game/net/MasterServerSettings.h"
#include "game/net/NetClient.h"
#include "game/net/NetServer.h"
#include "game/rules/GameMode.h"
#include "game/replay/ReplaySession.h"
#include "game/rules/Results.h"
#include "game/world/ZarnokEnvironmentMgr.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <strings.h>
#include <thread>

namespace
{
// A match without an end keeps only this many results lines for the closing summary.
constexpr size_t kSummaryRounds = 64;
const int32_t kGameId = MasterServerSettings::kGameId;
std::atomic<bool> stopAsked{false};

void OnStopSignal(int)
{
    stopAsked = true;
}

// The game joins the host named on the command line, as the menu's "Join" would. False (with
// a log line) when the host does not answer.
bool JoinFromCommandLine(ZarnokGame& game)
{
    const MatchOptions& options = game.Options();
    NetClient* client = new NetClient();
    client->OpenLan(kGameId);
    if (!client->Connect(options.join, static_cast<uint16_t>(options.port),
                         static_cast<uint16_t>(options.clientPort), 1))
    {
        WriteLog("Failed to connect\n");
        client->Close();
        delete client;
        return false;
    }
    WriteLog("Command line match: joined %s:%i\n", options.join.c_str(), options.port);
    return true;
}

bool HostFromCommandLine(ZarnokGame& game)
{
    const MatchOptions& options = game.Options();
    // Whether players on the internet can reach us, asked while the game port is still free.
    const MasterServerSettings master = MasterServerSettings::Read(game.Settings());
    game.MasterServer().Configure(master);
    const uint16_t port = static_cast<uint16_t>(options.port);
    const std::string reach =
        MasterServerClient::ReachabilityText(game.MasterServer().ProbeReachability(port), port);
    if (!reach.empty())
        WriteLog("%s\n", reach.c_str());
    NetServer* server = new NetServer();
    server->Configure(kGameId, NetServerSession::kFirstObjectId, master.host);
    if (!server->Start(static_cast<uint16_t>(options.port), options.serverName))
    {
        WriteLog("Failed to start the server on port %i\n", options.port);
        server->Close();
        delete server;
        return false;
    }
    game.SetServerName(options.serverName);
    // Clients that found the game on the master server ask it for a path through our NAT.
    game.MasterServer().StartPolling(server->GetListener(), static_cast<uint16_t>(options.clientPort), 10000);
    WriteLog("Command line match: hosting \"%s\" on port %i\n", options.serverName.c_str(), options.port);
    return true;
}
// Reliable payloads the clients have not acknowledged yet.
size_t UnacknowledgedToClients(NetServer& server)
{
    size_t n = 0;
    for (int i = 0; i < server.GetClientCount(); ++i)
    {
        Vantor::RemoteClient* record = server.GetClient(i);
        if (!record || !record->connection || !record->IsOpen())
            continue;
        if (auto* channel = dynamic_cast<Vantor::RDPReliableChannel*>(
                record->connection->FindChannel(record->reliableChannel)))
            n += channel->GetUnacknowledged();
    }
    return n;
}
} // namespace

void CloseCommandLineNetwork(ZarnokGame& game)
{
    if (!ZarnokGame::IsNetworked())
        return;
    // What the host said last (the round's end, the board check) is reliable and may still
    // be waiting for a resend; the leave messages are not, and must not overtake it.
    if (NetServer* server = NetServer::Get())
        for (int i = 0; i < 250 && UnacknowledgedToClients(*server) > 0; ++i)
        {
            server->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    game.SendLeave();
    // The leave messages go out with the network thread's next pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    game.DisconnectSession();
    if (NetServer* server = NetServer::Get())
    {
        // As the menu leaves a hosted game: off the master server's list, and the poll thread
        // (which uses the server's listener) stopped before the server goes.
        MasterServerClient& master = game.MasterServer();
        master.Configure(MasterServerSettings::Read(game.Settings()));
        master.RemoveServer();
        master.StopPolling();
        server->Close();
        delete server;
    }
    if (NetClient* client = NetClient::Get())
    {
        client->Close();
        delete client;
    }
}

void BeginCommandLineMatch(ZarnokGame& game)
{
    const MatchOptions& options = game.options;
    game.commandLineRules = true;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    if (!options.join.empty())
    {
        // The host sends the level, the mode, the players and this peer's own slot.
        if (!JoinFromCommandLine(game))
        {
            game.commandLineFailed = true;
            game.RequestQuit();
            return;
        }
        game.StartMatch();
        return;
    }
    if (options.host && !HostFromCommandLine(game))
    {
        game.commandLineFailed = true;
        game.RequestQuit();
        return;
    }
    Array<std::string> rotation;
    if (!options.levels.empty())
        for (const std::string& name : options.levels)
            rotation.Push(name);
    else
        rotation = game.mapList;
    int current = 0;
    if (!options.level.empty())
    {
        current = rotation.Find(options.level);
        if (current < 0)
            current = rotation.Push(options.level);
    }
    game.SetMapList(rotation, current);

    // For this run only: the stored settings stay as they are.
    if (options.roundsPerMap >= 1)
        game.roundsPerMap = options.roundsPerMap;
    if (options.timeLimit >= 0)
        game.timeLimit = options.timeLimit;
    if (!options.mode.empty())
    {
        GameMode* chosen = nullptr;
        for (GameMode* mode : game.modes)
            if (strcasecmp(options.mode.c_str(), mode->Name()) == 0)
                chosen = mode;
        if (chosen)
            game.currentMode = chosen;
        else
            WriteLog("Command line: no game mode called \"%s\"; playing %s\n", options.mode.c_str(),
                     game.currentMode ? game.currentMode->Name() : "none");
    }

    std::string level = rotation.count > 0 ? rotation[game.mapIndex] : std::string();
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    if (game.Replay())
        game.Replay()->SeedMatch();
    bool loaded = board && !level.empty() && board->Load(level);
    // A level named by --level is what was asked for; a rotation's first level that cannot load
    // is passed over as the rotation does later on.
    for (int tried = 1; !loaded && board && options.level.empty() && tried < rotation.count; ++tried)
    {
        WriteLog("Level \"%s\" could not be loaded; the rotation goes on without it\n", level.c_str());
        game.mapIndex = (game.mapIndex + 1) % rotation.count;
        level = rotation[game.mapIndex];
        loaded = board->Load(level);
    }
    if (!loaded)
    {
        if (options.level.empty() && rotation.count > 1)
            WriteLog("Command line match: no level of the rotation could be loaded; ending\n");
        else
            WriteLog("Command line match: level \"%s\" could not be loaded; ending\n", level.c_str());
        game.commandLineFailed = true;
        game.RequestQuit();
        return;
    }
    for (int slot = 0; slot < MatchOptions::kSlotCount; ++slot)
        game.AddPlayerByControl(options.slots[slot], slot, -1);
    if (options.host && options.waitFor > 0)
    {
        // Joining clients are brought up to date while the host waits for the rest.
        game.ConnectSession();
        board->RegisterNet();
        game.waitingForPeers = true;
        // What the clients send while the host waits is part of the match.
        if (game.Replay())
            game.Replay()->OnMatchStart();
        WriteLog("Command line match: waiting for %i clients\n", options.waitFor);
        return;
    }
    game.StartMatch();
    WriteLog("Command line match: %s, %s, %i players, %i rounds per level, %i minutes a round\n",
             level.c_str(), game.currentMode ? game.currentMode->Name() : "no mode", game.characters.count,
             game.roundsPerMap, game.timeLimit);
}

void OnCommandLineResults(ZarnokGame& game)
{
    ++game.roundsPlayed;
    std::string text = game.RoundResultsText();
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    const std::string line = "Round " + std::to_string(game.roundsPlayed) + " results (" +
                             (board ? board->LevelName() : std::string()) + "): " + ResultsLine(text);
    WriteLog("%s\n", line.c_str());
    game.lastResults.push_back(line);
    if (game.lastResults.size() > kSummaryRounds)
        game.lastResults.pop_front();
    if (game.options.quitAfter > 0 && game.roundsPlayed >= game.options.quitAfter)
    {
        // Closing the network is the frame's to do, outside every message loop and command.
        game.finishRequested = true;
        return;
    }
    // A joined client follows the host's rounds; only the host starts the next one.
    // A replay goes on to the next round when the recording did.
    game.continueMatch = !ZarnokGame::IsClient() && game.options.replay.empty();
}

void StepCommandLineMatch(ZarnokGame& game)
{
    // The round's board check waits for the clients' last words; the next round, or the end,
    // comes after it.
    const bool checkHeld = game.BoardCheckHeld();
    if (game.finishRequested && !checkHeld)
    {
        game.finishRequested = false;
        CloseCommandLineNetwork(game);
        game.EndMatch();
        game.RequestQuit();
        return;
    }
    if (stopAsked)
    {
        WriteLog("Command line match: stopped by a signal\n");
        stopAsked = false;
        CloseCommandLineNetwork(game);
        game.RequestQuit();
        return;
    }
    if (!game.commandLineRules)
        return;
    if (ZarnokGame::IsClient() && game.ConnectionLost())
    {
        NetClient* client = NetClient::Get();
        if (client && client->GetConnection() && client->GetConnection()->WasLetGo())
            WriteLog("Command line match: the host has dropped this client; ending\n");
        else
            WriteLog("Command line match: the host is gone; ending\n");
        game.EndMatch();
        CloseCommandLineNetwork(game);
        game.RequestQuit();
        return;
    }
    if (game.waitingForPeers)
    {
        NetServer* server = NetServer::Get();
        if (server && server->GetClientCount() >= game.options.waitFor)
        {
            game.waitingForPeers = false;
            game.StartMatch();
        }
        return;
    }
    if (!game.continueMatch || checkHeld)
        return;
    game.continueMatch = false;
    game.NextRound(false);
}

void EndCommandLineMatch(ZarnokGame& game)
{
    if (game.roundsPlayed == 0)
        return;
    // Standard output only: the log has each line once already.
    std::printf("Command line match: %i rounds played\n", game.roundsPlayed);
    for (const std::string& line : game.lastResults)
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}
