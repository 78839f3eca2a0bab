#pragma once
#include <string>

// Whoever follows a match from outside the menu (the command-line match). The game tells it what
// happened to the match; it answers through the game's public calls, never its members. Main
// thread only.
class MatchObserver
{
public:
    virtual ~MatchObserver() = default;

    // The running match is the observer's: its rounds' results go to it and the program ends
    // with it. A match from the menu follows the menu's rules instead.
    virtual bool FollowsMatch() const = 0;
    // A round's results page was shown, with this text.
    virtual void OnRoundEnded(const std::string& resultsText) = 0;
    // No level of the rotation loads any more: the match cannot go on.
    virtual void OnNoLevelLeft() = 0;
    // The match has ended (its figures are gone).
    virtual void OnMatchEnded() = 0;
    // A joined peer's host has gone, or has dropped this peer.
    virtual void OnHostLost(bool dropped) = 0;
    // Once a frame, after the frame's command: where the next round starts or the run stops.
    virtual void OnFrame() = 0;
    // The observer is about to close the network: the frame applies no further messages.
    virtual bool Finishing() const = 0;
    // The program is ending; the log and the device are closed.
    virtual void OnShutdown() = 0;
};
