// Level files on arbitrary bytes: a level either loads with a grid of exactly its size (1..256
// each way) or is refused; rebuilding and unloading it never fail.
#include "core/Log.h"
#include "game/actors/PickUp.h"
#include "game/world/LevelFile.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
char dir[] = "/tmp/zarnok_fuzz_level_XXXXXX";

std::string Root()
{
    return std::string(dir) + "/";
}

void RemoveFolder()
{
    std::remove((Root() + "fuzz.ini").c_str());
    rmdir(dir);
}

bool Setup()
{
    if (!mkdtemp(dir))
        return false;
    std::atexit(RemoveFolder);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = Setup();
    if (!ready)
        return 0;
    SetLogSink([](const std::string&) {});
    FILE* f = std::fopen((Root() + "fuzz.ini").c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    ZarnokEnvironment board;
    board.SetLevelRoot(Root());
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
