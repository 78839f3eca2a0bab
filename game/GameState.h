#pragma once

// Where the match stands. 4 is not used.
enum GameState : int
{
    Idle = 0,
    Paused = 1,
    Playing = 2,
    MatchOver = 3,
    Results = 5,
};

// A match-flow request, run and cleared by the next update. The values travel in game command
// messages, so they must not change.
enum GameCommand : int
{
    CommandEndMatch = 3,
    CommandStartRound = 4,
    CommandShowResults = 5,
    CommandResume = 6,
    CommandNone = 7,
};
