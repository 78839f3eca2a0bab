#pragma once
#include "core/Array.h"

#include <string>

class ZarnokCharacter;

// The results page's text for the characters of a match, in list order. A character counts when
// aiInStats is set or a person plays it. Team game:
//   "Winner : %s\nMost Greedy : %s - %i"
// otherwise:
//   "Winner : %s\nKills : %s - %i\nMost Greedy : %s - %i"
// The winner is the first counting character still in the round (its team's colour and " Team"
// in a team game), "-" when there is none; the best counts go to the earliest on a tie, and are
// "-" with 0 when nobody has more than 0.
std::string ResultsText(const Array<ZarnokCharacter*>& characters, bool teamGame, bool aiInStats);

// The same on one line, the lines joined with ", " (for logs).
std::string ResultsLine(const std::string& resultsText);
