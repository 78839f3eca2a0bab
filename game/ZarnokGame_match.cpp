// The match flow of the game: starting a match and its rounds, pausing, the end of a round and
// of the match, the level rotation and the characters of the match.
#include "core/Log.h"
#include "engine/render/RenderWindow.h"
#include "game/MatchObserver.h"
#include "game/Scene.h"
#include "game/ZarnokGame.h"
#include "game/actors/Character.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokController.h"
#include "game/net/NetClient.h"
#include "game/replay/ReplaySession.h"
#include "game/rules/GameMode.h"
#include "game/rules/Results.h"
#include "game/world/ActorMgr.h"
#include "game/world/ZarnokEnvironmentMgr.h"

#include <algorithm>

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
    session.Connect();
    if (ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get())
    {
        board->RegisterNet();
        board->SetMapDeferred(IsClient());
    }
    deathmatch.OnRoundStart();
    session.BeginMatch();
    mapWaitStart = -1;
    unsigned now = Now();
    nextMasterPing = static_cast<int>(now);
    roundsLeft = settings.RoundsPerMap();
    roundEndTime = static_cast<int>(now) + settings.TimeLimit() * minute;
    menu.ClearChat();
    // The last match's shake would draw from this match's random stream.
    shake.Stop();
    if (replay)
        replay->OnMatchStart();
}

void ZarnokGame::StartRound()
{
    state = Playing;
    session.ForgetHostResults();
    if (currentMode)
        currentMode->OnRoundStart();
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    if (board)
    {
        // A joined client has the host's rebuilt board by now (the round start waits for it).
        // The level is read again; one that has gone since its last round is passed over.
        if (!IsClient() && !board->Load())
        {
            WriteLog("Level \"%s\" could not be loaded; the rotation goes on without it\n",
                     board->LevelName().c_str());
            if (!AdvanceRotation())
            {
                // Nothing runs on no board until the match has ended.
                PauseScene(true);
                EndForWantOfALevel();
                return;
            }
            roundsLeft = settings.RoundsPerMap();
        }
        board->ClearNonBlockActors();
    }
    DeleteBombsAndEffects();
    for (Character* c : characters)
        c->Respawn();
    PauseScene(false);
}

void ZarnokGame::ClearBoardActors()
{
    if (ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get())
        board->ClearNonBlockActors();
    DeleteBombsAndEffects();
    // Pickups go with their board. Only taken off its tiles, a pickup would stay in the actor
    // list, updated and drawn on the next board with a tile the load frees.
    if (ActorMgr* actors = GetActorMgr())
        actors->DeleteLayer(ActorMgr::kPickups);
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
    observer.OnMatchEnded();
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
    // The host's outcome decides every peer's page: it goes out before the round's end does,
    // on the same reliable channel.
    if (IsHosting())
    {
        session.SendOutcome(RoundResultsText());
        session.SendGameCommand(CommandShowResults, 2, true);
    }
    menu.SetPage(Menu::PageResults);
    state = Results;
    PauseScene(true);
    session.TakeBoardCheck();
    if (replay)
        replay->OnRoundEnd();
    if (observer.FollowsMatch())
        observer.OnRoundEnded(RoundResultsText());
}

void ZarnokGame::RequestEndMatch()
{
    // The round's check goes out before the match's end does.
    session.SendHeldBoardCheck(true);
    pendingCommand = CommandEndMatch;
    session.SendGameCommand(CommandEndMatch, 2, false);
}

void ZarnokGame::NextRound(bool fromNetwork)
{
    if (replay && !fromNetwork)
        replay->Flow(kFlowNextRound);
    // The last round's check is of the last round's board.
    session.SendHeldBoardCheck(true);
    if (IsHosting())
        session.ReleaseHeldSeats();
    roundEndTime = static_cast<int>(Now()) + settings.TimeLimit() * minute;
    if (!IsClient())
    {
        --roundsLeft;
        if (roundsLeft < 1)
        {
            if (!AdvanceRotation())
            {
                // Nothing runs on no board until the match has ended.
                PauseScene(true);
                EndForWantOfALevel();
                return;
            }
            roundsLeft = settings.RoundsPerMap();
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
        session.SendGameCommand(CommandStartRound, 0, false);
    if (IsHosting())
        session.SendGameCommand(CommandStartRound, 2, true);
}

bool ZarnokGame::AdvanceRotation()
{
    if (mapList.count == 0)
        return true;
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    // Until the next round starts the frame keeps stepping: nothing of the old board may be left
    // standing on tiles the load frees.
    ClearBoardActors();
    // A level that cannot load is passed over, as the menu's Start refuses one: a round is
    // never played on no board.
    bool loaded = false;
    for (int tried = 0; tried < mapList.count && !loaded; ++tried)
    {
        mapIndex = (mapIndex + 1) % mapList.count;
        loaded = !board || board->Load(mapList[mapIndex]);
        if (!loaded)
            WriteLog("Level \"%s\" could not be loaded; the rotation goes on without it\n",
                     mapList[mapIndex].c_str());
    }
    menu.SelectMap(mapIndex);
    return loaded;
}

void ZarnokGame::EndForWantOfALevel()
{
    WriteLog("No level of the rotation could be loaded; the match ends\n");
    if (observer.FollowsMatch())
    {
        observer.OnNoLevelLeft();
        return;
    }
    if (window)
        Vantor::ShowMessage("No level of the rotation could be loaded; the match has ended.", "Zarnok",
                            Vantor::MessageIcon::Information);
    RequestEndMatch();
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
        session.SendGameCommand(CommandResume, 0, false);
    if (IsHosting())
        session.SendGameCommand(CommandResume, 2, true);
}

void ZarnokGame::RoundOver()
{
    // A joined peer's round ends when the host's does, never by its own count.
    if (IsClient() && !applyingHostCommand)
        return;
    pendingCommand = CommandShowResults;
    // The host announces the end with its outcome, once its figures have stopped.
    if (!IsHosting())
        session.SendGameCommand(CommandShowResults, 2, false);
}

std::string ZarnokGame::RoundResultsText()
{
    if (IsClient() && !session.HostResults().empty())
        return session.HostResults();
    return ::ResultsText(characters, currentMode && currentMode->IsTeamGame(), settings.AiInStats());
}

void ZarnokGame::AddCharacter(ZarnokCharacter* c)
{
    characters.Push(c);
    if (replay)
        replay->OnFigureAdded(c);
    if (currentMode)
        currentMode->OnCharacterAdded(c);
}

void ZarnokGame::RemoveCharacter(ZarnokCharacter* c)
{
    if (!characters.Remove(c))
        return;
    session.ForgetFigure(c);
    // The actor list must not keep updating a deleted figure.
    if (ActorMgr* actors = GetActorMgr())
        if (actors->LayerCount() > ActorMgr::kCharacters)
            actors->Remove(c, ActorMgr::kCharacters, true);
    if (currentMode)
        currentMode->OnCharacterRemoved(c);
    delete c->controller;
    delete c;
}

void ZarnokGame::ShakeCamera(float magnitude, int frames)
{
    shake.Start(magnitude, frames);
}
