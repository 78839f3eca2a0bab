// The match flow of the game: starting a match and its rounds, pausing, the end of a round and
// of the match, the level rotation and the characters of the match.
#include "core/Log.h"
#include "game/ActorMgr.h"
#include "game/CommandLineMatch.h"
#include "game/Scene.h"
#include "game/ZarnokGame.h"
#include "game/actors/Character.h"
#include "game/actors/ZarnokController.h"
#include "game/net/NetClient.h"
#include "game/replay/ReplaySession.h"
#include "game/rules/GameMode.h"
#include "game/world/ZarnokEnvironmentMgr.h"

namespace
{
void PauseScene(bool on)
{
    if (Scene* scene = GetScene())
        scene->SetPaused(on);
}

void DeleteBombsAndEffects()
{
    if (ActorMgr* actors = GetActorMgr())
    {
        actors->DeleteLayer(ActorMgr::kBombs);
        actors->DeleteLayer(ActorMgr::kEffects);
    }
}

const int minute = 60000;
} // namespace

void ZarnokGame::StartMatch()
{
    state = Playing;
    PauseScene(false);
    ConnectSession();
    if (ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get())
        board->RegisterNet();
    unsigned now = Now();
    nextMasterPing = static_cast<int>(now);
    roundsLeft = roundsPerMap;
    roundEndTime = static_cast<int>(now) + timeLimit * minute;
    menu.ClearChat();
    // The last match's shake would draw from this match's random stream.
    shakeFrames = 0;
    if (replay)
        replay->OnMatchStart();
}

void ZarnokGame::StartRound()
{
    state = Playing;
    if (currentMode)
        currentMode->OnRoundStart();
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    if (board)
    {
        if (!IsClient())
        {
            board->Load();
        }
        else
        {
            // The host sends the rebuilt board; until it is here there is nothing to stand on.
            // A client whose connection went stops waiting (the match is left on the next update).
            NetClient* client = NetClient::Get();
            while (client && !board->IsLoaded() && !connectionLost && client->IsConnected())
                client->Update();
        }
        board->ClearNonBlockActors();
    }
    DeleteBombsAndEffects();
    for (Character* c : characters)
        c->Respawn();
    PauseScene(false);
}

void ZarnokGame::Pause()
{
    if (replay)
        replay->Flow(kFlowPause);
    menu.SetPage(Menu::PagePause);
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
    if (replay)
        replay->OnMatchEnd();
    menu.SetPage(Menu::PageMain);
    state = MatchOver;
    while (characters.count > 0)
        RemoveCharacter(characters[0]);
    if (ActorMgr* actors = GetActorMgr())
        actors->ClearLayer(ActorMgr::kCharacters);
    if (ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get())
        board->Unload(false);
    DeleteBombsAndEffects();
    PauseScene(true);
}

void ZarnokGame::ShowResults()
{
    menu.SetPage(Menu::PageResults);
    state = Results;
    PauseScene(true);
    TakeBoardCheck();
    if (replay)
        replay->OnRoundEnd();
    if (options.startMatch)
        OnCommandLineResults(*this);
}

void ZarnokGame::RequestEndMatch()
{
    pendingCommand = CommandEndMatch;
    SendGameCommand(CommandEndMatch, 2, false);
}

void ZarnokGame::NextRound(bool fromNetwork)
{
    if (replay && !fromNetwork)
        replay->Flow(kFlowNextRound);
    roundEndTime = static_cast<int>(Now()) + timeLimit * minute;
    if (!IsClient())
    {
        --roundsLeft;
        if (roundsLeft < 1)
        {
            AdvanceRotation();
            roundsLeft = roundsPerMap;
        }
    }
    if (fromNetwork || !IsClient())
    {
        menu.SetPage(Menu::PageNone);
        pendingCommand = CommandStartRound;
    }
    if (ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get())
        board->MarkStale();
    if (!fromNetwork && IsClient())
        SendGameCommand(CommandStartRound, 0, false);
    if (IsHosting())
        SendGameCommand(CommandStartRound, 2, true);
}

void ZarnokGame::AdvanceRotation()
{
    if (mapList.count == 0)
        return;
    mapIndex = (mapIndex + 1) % mapList.count;
    menu.SelectMap(mapIndex);
    if (ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get())
        board->Load(mapList[mapIndex]);
}

void ZarnokGame::RequestResume(bool fromNetwork)
{
    if (replay && !fromNetwork)
        replay->Flow(kFlowResume);
    if (fromNetwork || !IsClient())
    {
        menu.SetPage(Menu::PageNone);
        pendingCommand = CommandResume;
    }
    if (!fromNetwork && IsClient())
        SendGameCommand(CommandResume, 0, false);
    if (IsHosting())
        SendGameCommand(CommandResume, 2, true);
}

void ZarnokGame::RoundOver()
{
    pendingCommand = CommandShowResults;
    SendGameCommand(CommandShowResults, 2, false);
}

void ZarnokGame::AddCharacter(Character* c)
{
    characters.Push(c);
    if (replay)
        replay->OnFigureAdded(c);
    if (currentMode)
        currentMode->OnCharacterAdded(c);
}

void ZarnokGame::RemoveCharacter(Character* c)
{
    if (!characters.Remove(c))
        return;
    // The actor list must not keep updating a deleted figure.
    if (ActorMgr* actors = GetActorMgr())
        if (actors->LayerCount() > ActorMgr::kCharacters)
            actors->Remove(c, ActorMgr::kCharacters, true);
    if (currentMode)
        currentMode->OnCharacterRemoved(c);
    delete c->controller;
    delete c;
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
