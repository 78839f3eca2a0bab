/*
 * Builds the results text from the figures' state and counters. ResultsText finds the winner
 * itself and leaves the top counts to Best, while Counts filters the figures for both. ResultsLine
 * then flattens the finished text, so it works for either format.
 */
#include "game/rules/Results.h"

#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokController.h"

#include <cstdio>

namespace
{
// A figure without a controller counts only when aiInStats is set.
bool Counts(Character* c, bool aiInStats)
{
    return aiInStats || (c->controller && c->controller->IsHuman());
}

// The earliest counting character with the highest value above 0.
void Best(const Array<ZarnokCharacter*>& characters, bool aiInStats, int ZarnokCharacter::*field,
          std::string& name, int& value)
{
    name = "-";
    value = 0;
    for (ZarnokCharacter* figure : characters)
    {
        // The strict comparison from 0 skips zeros and keeps the earliest on a tie: with 0, 3, 3
        // the second figure is named.
        if (Counts(figure, aiInStats) && figure->*field > value)
        {
            value = figure->*field;
            name = figure->colourName;
        }
    }
}
} // namespace

std::string ResultsText(const Array<ZarnokCharacter*>& characters, bool teamGame, bool aiInStats)
{
    std::string winner = "-";
    // If only uncounted AI figures are still in, the winner stays "-".
    for (ZarnokCharacter* figure : characters)
    {
        if (Counts(figure, aiInStats) && !figure->IsDead())
        {
            winner = teamGame ? std::string(ZarnokCharacter::ColourName(figure->Team())) + " Team"
                              : figure->colourName;
            break;
        }
    }
    std::string killer;
    std::string greedy;
    int kills = 0;
    int pickups = 0;
    Best(characters, aiInStats, &ZarnokCharacter::kills, killer, kills);
    Best(characters, aiInStats, &ZarnokCharacter::pickupsCollected, greedy, pickups);

    // snprintf cuts longer text to 511 characters plus the terminator instead of overrunning the
    // buffer.
    char text[512];
    if (teamGame)
        std::snprintf(text, sizeof(text), "Winner : %s\nMost Greedy : %s - %i", winner.c_str(),
                      greedy.c_str(), pickups);
    else
        std::snprintf(text, sizeof(text), "Winner : %s\nKills : %s - %i\nMost Greedy : %s - %i",
                      winner.c_str(), killer.c_str(), kills, greedy.c_str(), pickups);
    return text;
}

std::string ResultsLine(const std::string& resultsText)
{
    std::string line;
    for (char c : resultsText)
    {
        if (c == '\n')
            line += ", ";
        else
            line += c;
    }
    return line;
}
