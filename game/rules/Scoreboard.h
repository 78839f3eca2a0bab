#pragma once
#include "core/Array.h"

#include <map>
#include <string>
#include <vector>

class ZarnokCharacter;

// The table behind Tab and under the results: one row per figure of the match, in list order.
struct ScoreRow
{
    std::string colour;
    // The player's name: the chat name of a network player once it is known, this peer's own
    // name for its local players in a network game, else the colour's "Player".
    std::string name;
    // "Left Keyboard", "Right Keyboard", "Joystick N", "AI" or "Network".
    std::string controller;
    int wins = 0;
    int kills = 0;
    bool in = false;
};

// names: chat names by colour name; localName: this peer's own name (empty offline).
std::vector<ScoreRow> ScoreRows(const Array<ZarnokCharacter*>& characters,
                                const std::map<std::string, std::string>& names,
                                const std::string& localName);
// The rows as text cells under a header: colour, name, controller, wins, kills, "in"/"out".
std::vector<std::vector<std::string>> ScoreCells(const std::vector<ScoreRow>& rows);
// "Round 3 of 5 - classic": the round of the level and the rounds it is played for.
std::string RoundLine(int round, int rounds, const std::string& level);
