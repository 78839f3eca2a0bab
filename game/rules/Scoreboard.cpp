/*
 * Turns the match's figures into display text in two stages: ScoreRows reads each figure and works
 * out who controls it from the controller's dynamic type, and ScoreCells formats those rows
 * without touching the figures again. RoundLine stands apart and only builds a caption.
 */
#include "game/rules/Scoreboard.h"

#include "game/actors/Character.h"
#include "game/actors/ZarnokAIController.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokInputController.h"

std::vector<ScoreRow> ScoreRows(const Array<ZarnokCharacter*>& characters,
                                const std::map<std::string, std::string>& names, const std::string& localName)
{
    std::vector<ScoreRow> rows;
    for (ZarnokCharacter* figure : characters)
    {
        ScoreRow row;
        row.colour = figure->colourName;
        row.wins = figure->wins;
        row.kills = figure->kills;
        row.in = !figure->IsDead();
        ZarnokController* controller = figure->controller;
        // dynamic_cast gives null for a null controller too, so a figure without one falls through
        // to "Network".
        if (auto* input = dynamic_cast<ZarnokInputController*>(controller))
        {
            if (input->Joystick() >= 0)
                row.controller = "Joystick " + std::to_string(input->Joystick());
            else
                row.controller =
                    input->Keys().count > 0 && input->Keys()[0] == ZarnokInputController::kRightKeys[0]
                        ? "Right Keyboard"
                        : "Left Keyboard";
            row.name = localName;
        }
        else if (dynamic_cast<ZarnokAIController*>(controller))
        {
            row.controller = "AI";
            row.name = "Computer";
        }
        else
        {
            row.controller = "Network";
            auto known = names.find(row.colour);
            if (known != names.end())
                row.name = known->second;
        }
        // Catches an empty localName as well as a network player whose colour is not in names.
        if (row.name.empty())
            row.name = "Player";
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::vector<std::string>> ScoreCells(const std::vector<ScoreRow>& rows)
{
    std::vector<std::vector<std::string>> cells;
    cells.push_back({"", "Name", "Control", "Wins", "Kills", ""});
    // The cells must keep the header's column order; the in/out column has a blank heading.
    for (const ScoreRow& row : rows)
        cells.push_back({row.colour, row.name, row.controller, std::to_string(row.wins),
                         std::to_string(row.kills), row.in ? "in" : "out"});
    return cells;
}

// Round 3 of 5 with an empty level gives "Round 3 of 5", without the dash.
std::string RoundLine(int round, int rounds, const std::string& level)
{
    std::string line = "Round " + std::to_string(round) + " of " + std::to_string(rounds);
    return level.empty() ? line : line + " - " + level;
}
