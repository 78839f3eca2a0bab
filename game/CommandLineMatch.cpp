#include "game/CommandLineMatch.h"

#include "core/Log.h"
#include "game/ZarnokGame.h"
#include "game/rules/GameMode.h"
#include "game/rules/Results.h"
#include "game/world/ZarnokEnvironmentMgr.h"

#include <strings.h>

void BeginCommandLineMatch(ZarnokGame& game)
{
    const MatchOptions& options = game.options;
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
    if (!board || level.empty() || !board->Load(level))
    {
        WriteLog("Command line match: level \"%s\" could not be loaded; ending\n", level.c_str());
        game.RequestQuit();
        return;
    }
    for (int slot = 0; slot < MatchOptions::kSlotCount; ++slot)
        game.AddPlayerByControl(options.slots[slot], slot, -1);
    game.StartMatch();
    WriteLog("Command line match: %s, %s, %i players, %i rounds per level, %i minutes a round\n", level.c_str(),
             game.currentMode ? game.currentMode->Name() : "no mode", game.characters.count, game.roundsPerMap,
             game.timeLimit);
}

void OnCommandLineResults(ZarnokGame& game)
{
    ++game.roundsPlayed;
    std::string text = ResultsText(game.characters, game.currentMode && game.currentMode->IsTeamGame(),
                                   game.aiInStats);
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    WriteLog("Round %i results (%s): %s\n", game.roundsPlayed, board ? board->LevelName().c_str() : "",
             ResultsLine(text).c_str());
    if (game.options.quitAfter > 0 && game.roundsPlayed >= game.options.quitAfter)
    {
        game.EndMatch();
        game.RequestQuit();
        return;
    }
    game.continueMatch = true;
}

void StepCommandLineMatch(ZarnokGame& game)
{
    if (!game.continueMatch)
        return;
    game.continueMatch = false;
    game.NextRound(false);
}
