// Recordings on arbitrary bytes: the reader either refuses them with a reason or yields a match
// whose every part lies within the reader's limits.
#include "game/replay/ReplayFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Replay replay;
    std::string error;
    if (!ReadReplay(data, size, replay, error))
    {
        if (error.empty())
            std::abort();
        return 0;
    }
    const ReplayHeader& h = replay.header;
    if (h.version.size() > ReplayLimits::kString || h.players.size() > ReplayLimits::kPlayers ||
        h.levels.size() > ReplayLimits::kLevels ||
        (!h.levels.empty() && static_cast<size_t>(h.mapIndex) >= h.levels.size()))
        std::abort();
    for (const ReplayStep& s : replay.steps)
        for (const ReplayAnswers& a : s.answers)
            if (a.count > ReplayLimits::kQuestions || a.slot >= ReplayLimits::kFigureSlots)
                std::abort();
    for (const ReplayRoundEnd& r : replay.rounds)
        if (r.step > replay.steps.size() + 1)
            std::abort();
    return 0;
}
