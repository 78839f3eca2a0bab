#pragma once
#include "game/MatchObserver.h"

#include <deque>
#include <string>

class ZarnokGame;

// The match the command line asks for, played without the menu: the level and its rotation,
// the mode, the six player slots, rounds per map and the time limit, then round after round
// until the program is told to end after so many rounds. One results line per round goes to
// the log. Values from the command line are used for this run only; "settings.ini" keeps its
// own. It follows the game as its match observer and acts through the game's public calls.
class CommandLineMatch : public MatchObserver
{
public:
    explicit CommandLineMatch(ZarnokGame& game) : game(game) {}

    // Right after Init: loads the level, creates the players and starts the match. A level that
    // cannot be loaded, a host that cannot listen or a join that fails ends the program at the
    // first update with a failure status.
    void Begin();
    // Whether the running match is played by the command line's rules (a replay's is too).
    void Follow(bool on) { following = on; }
    // A host holds the match's start until this many clients have joined (the options' count).
    void WaitForPeers() { waitingForPeers = true; }
    bool WaitingForPeers() const { return waitingForPeers; }
    // Leaves a networked match: the leave messages, then the server or client closes.
    void CloseNetwork();

    bool FollowsMatch() const override { return following; }
    // Logs the round's results; ends the match and the program after the last round asked for,
    // else asks for the next round.
    void OnRoundEnded(const std::string& resultsText) override;
    void OnNoLevelLeft() override;
    void OnMatchEnded() override { following = false; }
    void OnHostLost(bool dropped) override;
    // Starts the next round once results were shown; closes the network and quits once the
    // last round was played or a signal asked to stop.
    void OnFrame() override;
    bool Finishing() const override { return finishRequested; }
    // The results lines of the rounds played go to standard output once more, after everything
    // the shutdown writes, so a terminal run ends with them.
    void OnShutdown() override;

private:
    bool Join();
    bool Host();

    ZarnokGame& game;
    bool following = false;
    // Rounds whose results were shown, and whether the match goes on to the next.
    int roundsPlayed = 0;
    bool continueMatch = false;
    // The last rounds' results lines, repeated when the program ends.
    std::deque<std::string> lastResults;
    // A host waiting for its clients before the match starts.
    bool waitingForPeers = false;
    // The last round has been played (or no level is left): the frame closes the network and
    // quits.
    bool finishRequested = false;
};
