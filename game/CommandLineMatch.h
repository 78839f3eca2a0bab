#pragma once

class ZarnokGame;

// The match the command line asks for, played without the menu: the level and its rotation,
// the mode, the six player slots, rounds per map and the time limit, then round after round
// until the program is told to end after so many rounds. One results line per round goes to
// the log. Values from the command line are used for this run only; "settings.ini" keeps its
// own.

// Right after Init: loads the level, creates the players and starts the match. A level that
// cannot be loaded, a host that cannot listen or a join that fails ends the program at the
// first update with a failure status.
void BeginCommandLineMatch(ZarnokGame& game);
// From ShowResults: logs the round's results; ends the match and the program after the last
// round asked for, else asks for the next round.
void OnCommandLineResults(ZarnokGame& game);
// From each update after the pending command: starts the next round once results were shown.
void StepCommandLineMatch(ZarnokGame& game);
// Leaves a networked command-line match: the leave messages, then the server or client closes.
void CloseCommandLineNetwork(ZarnokGame& game);
// At the very end of the program: the results lines of the rounds played go to standard output
// once more, after everything the shutdown writes, so a terminal run ends with them.
void EndCommandLineMatch(ZarnokGame& game);
