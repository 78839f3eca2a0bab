#include "game/CommandLineMatch.h"

#include "core/Log.h"
#include "engine/net/RDPConnection.h"
#include "engine/net/RDPReliableChannel.h"
#include "engine/net/RemoteClient.h"
#include "game/MatchNetwork.h"
#include "game/ZarnokGame.h"
#include "game/net/MasterServerSettings.h"
#include "game/net/NetClient.h"
#include "game/net/NetServer.h"
#include "game/replay/ReplaySession.h"
#include "game/rules/GameMode.h"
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
std::atomic<bool> stopAsked{false};

void OnStopSignal(int)
{
    stopAsked = true;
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

// The game joins the host named on the command line, as the menu's "Join" would. False (with
// a log line) when the host does not answer.
bool CommandLineMatch::Join()
{
    const MatchOptions& options = game.Options();
    if (!MatchNetwork::Join(options.join, static_cast<uint16_t>(options.port),
                            static_cast<uint16_t>(options.clientPort)))
        return false;
    WriteLog("Command line match: joined %s:%i\n", options.join.c_str(), options.port);
    return true;
}

bool CommandLineMatch::Host()
{
    const MatchOptions& options = game.Options();
    // Whether players on the internet can reach us, asked while the game port is still free.
    game.MasterServer().Configure(MasterServerSettings::Read(game.Settings()));
    const uint16_t port = static_cast<uint16_t>(options.port);
    const std::string reach =
        MasterServerClient::ReachabilityText(game.MasterServer().ProbeReachability(port), port);
    if (!reach.empty())
        WriteLog("%s\n", reach.c_str());
    if (!MatchNetwork::Host(game.MasterServer(), game.Settings(), port,
                            static_cast<uint16_t>(options.clientPort), options.serverName))
        return false;
    game.SetServerName(options.serverName);
    WriteLog("Command line match: hosting \"%s\" on port %i\n", options.serverName.c_str(), options.port);
    return true;
}

void CommandLineMatch::CloseNetwork()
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
    MasterServerClient& master = game.MasterServer();
    if (NetServer::Get())
    {
        // As the menu leaves a hosted game: off the master server's list first.
        master.Configure(MasterServerSettings::Read(game.Settings()));
        master.RemoveServer();
    }
    MatchNetwork::Close(master);
}

void CommandLineMatch::Begin()
{
    const MatchOptions& options = game.Options();
    following = true;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    if (!options.join.empty())
    {
        // The host sends the level, the mode, the players and this peer's own slot.
        if (!Join())
        {
            game.FailRun();
            game.RequestQuit();
            return;
        }
        game.StartMatch();
        return;
    }
    if (options.host && !Host())
    {
        game.FailRun();
        game.RequestQuit();
        return;
    }
    Array<std::string> rotation;
    if (!options.levels.empty())
        for (const std::string& name : options.levels)
            rotation.Push(name);
    else
        rotation = game.MapList();
    int current = 0;
    if (!options.level.empty())
    {
        current = rotation.Find(options.level);
        if (current < 0)
            current = rotation.Push(options.level);
    }
    game.SetMapList(rotation, current);

    // For this run only: the stored settings stay as they are.
    game.PlayForThisRun(options.roundsPerMap >= 1 ? options.roundsPerMap : game.RoundsPerMap(),
                        options.timeLimit >= 0 ? options.timeLimit : game.TimeLimit());
    if (!options.mode.empty())
    {
        GameMode* chosen = nullptr;
        for (GameMode* mode : game.Modes())
            if (strcasecmp(options.mode.c_str(), mode->Name()) == 0)
                chosen = mode;
        if (chosen)
            game.PlayModeForThisRun(chosen);
        else
            WriteLog("Command line: no game mode called \"%s\"; playing %s\n", options.mode.c_str(),
                     game.CurrentMode() ? game.CurrentMode()->Name() : "none");
    }

    int index = game.MapIndex();
    std::string level = rotation.count > 0 ? rotation[index] : std::string();
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    if (game.Replay())
        game.Replay()->SeedMatch();
    bool loaded = board && !level.empty() && board->Load(level);
    // A level named by --level is what was asked for; a rotation's first level that cannot load
    // is passed over as the rotation does later on.
    for (int tried = 1; !loaded && board && options.level.empty() && tried < rotation.count; ++tried)
    {
        WriteLog("Level \"%s\" could not be loaded; the rotation goes on without it\n", level.c_str());
        index = (index + 1) % rotation.count;
        game.SetMapList(rotation, index);
        level = rotation[index];
        loaded = board->Load(level);
    }
    if (!loaded)
    {
        if (options.level.empty() && rotation.count > 1)
            WriteLog("Command line match: no level of the rotation could be loaded; ending\n");
        else
            WriteLog("Command line match: level \"%s\" could not be loaded; ending\n", level.c_str());
        game.FailRun();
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
        waitingForPeers = true;
        // What the clients send while the host waits is part of the match.
        if (game.Replay())
            game.Replay()->OnMatchStart();
        WriteLog("Command line match: waiting for %i clients\n", options.waitFor);
        return;
    }
    game.StartMatch();
    WriteLog("Command line match: %s, %s, %i players, %i rounds per level, %i minutes a round\n",
             level.c_str(), game.CurrentMode() ? game.CurrentMode()->Name() : "no mode",
             game.GetCharacters().count, game.RoundsPerMap(), game.TimeLimit());
}

void CommandLineMatch::OnRoundEnded(const std::string& resultsText)
{
    ++roundsPlayed;
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    const std::string line = "Round " + std::to_string(roundsPlayed) + " results (" +
                             (board ? board->LevelName() : std::string()) + "): " + ResultsLine(resultsText);
    WriteLog("%s\n", line.c_str());
    lastResults.push_back(line);
    if (lastResults.size() > kSummaryRounds)
        lastResults.pop_front();
    const MatchOptions& options = game.Options();
    if (options.quitAfter > 0 && roundsPlayed >= options.quitAfter)
    {
        // Closing the network is the frame's to do, outside every message loop and command.
        finishRequested = true;
        return;
    }
    // A joined client follows the host's rounds; only the host starts the next one.
    // A replay goes on to the next round when the recording did.
    continueMatch = !ZarnokGame::IsClient() && options.replay.empty();
}

void CommandLineMatch::OnNoLevelLeft()
{
    // The frame closes the network and ends the program; the match did not end as asked.
    game.FailRun();
    finishRequested = true;
}

void CommandLineMatch::OnHostLost(bool dropped)
{
    if (dropped)
        WriteLog("Command line match: the host has dropped this client; ending\n");
    else
        WriteLog("Command line match: the host is gone; ending\n");
    game.EndMatch();
    CloseNetwork();
    game.RequestQuit();
}

void CommandLineMatch::OnFrame()
{
    // The round's board check waits for the clients' last words; the next round, or the end,
    // comes after it.
    const bool checkHeld = game.BoardCheckHeld();
    if (finishRequested && !checkHeld)
    {
        finishRequested = false;
        CloseNetwork();
        game.EndMatch();
        game.RequestQuit();
        return;
    }
    if (stopAsked)
    {
        WriteLog("Command line match: stopped by a signal\n");
        stopAsked = false;
        CloseNetwork();
        game.RequestQuit();
        return;
    }
    if (!following)
        return;
    if (waitingForPeers)
    {
        NetServer* server = NetServer::Get();
        if (server && server->GetClientCount() >= game.Options().waitFor)
        {
            waitingForPeers = false;
            game.StartMatch();
        }
        return;
    }
    if (!continueMatch || checkHeld)
        return;
    continueMatch = false;
    game.NextRound(false);
}

void CommandLineMatch::OnShutdown()
{
    if (roundsPlayed == 0)
        return;
    // Standard output only: the log has each line once already.
    std::printf("Command line match: %i rounds played\n", roundsPlayed);
    for (const std::string& line : lastResults)
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}
