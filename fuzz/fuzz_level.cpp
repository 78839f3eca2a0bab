// Level files on arbitrary bytes: a level either loads with a grid of exactly its size (1..256
// each way) or is refused; rebuilding and unloading it never fail.
#include "core/Log.h"
#include "game/world/LevelFile.h"
#include "game/world/PickUp.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetLogSink([](const std::string&) {});
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ZarnokEnvironment board;
    board.SetLevelSource([text](const std::string& name, LevelFile& level)
                         { return level.Parse(text, name); });
    board.SetPickupMaker(nullptr);
    bool loaded = board.Load("fuzz");
    if (loaded)
    {
        if (board.Width() < 1 || board.Width() > LevelFile::kMaxSide || board.Length() < 1 ||
            board.Length() > LevelFile::kMaxSide || board.Tiles().count != board.Width() * board.Length())
            std::abort();
        for (int i = 0; i < board.SpawnCount(); ++i)
            if (!board.GetSpawnTile(i))
                std::abort();
        for (int roll = 0; roll < 100; ++roll)
            (void)board.PickupForRoll(roll);
        if (!board.Load())
            std::abort();
    }
    board.Unload(false);
    return 0;
}
