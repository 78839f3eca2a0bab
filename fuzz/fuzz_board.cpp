// The board's messages on arbitrary bytes, as a client receives them from its host: the input is
// cut into payloads (Payloads.h) and each is handed to the board in turn. Nothing may read or
// write outside the grid, whatever cells, kinds, names and lengths arrive.
#include "core/Log.h"
#include "fuzz/Payloads.h"
#include "game/net/NetClient.h"
#include "game/world/PickUp.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
// The client's own copy of the level the host names "f": 4 x 3 with four spawn points.
const char levelText[] =
    "[info]\nwidth = 4\nlength = 3\npickuppcnt = 50\n\n[pickups]\nfire = 50\nbomb = 50\n\n"
    "[data]\n+rr+\nr0dr\n+rr+\n";

bool ReadLevel(const std::string& name, LevelFile& level)
{
    return name == "f" && level.Parse(levelText, name);
}

// A pickup that stands on its tile like the game's, without models.
class Item : public PickUp
{
public:
    Item(int k, Tile* tile) : kind(k) { tile->actors.Push(this); }
    bool Update() override { return true; }
    int Kind() const override { return kKindPickup; }
    bool Collect(Character*) override { return true; }
    int PickupKind() const override { return kind; }
    int kind = 0;
};

Actor* MakeItem(int kind, Tile* tile)
{
    return new Item(kind, tile);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetLogSink([](const std::string&) {});
    NetClientSession peer;
    ZarnokEnvironment board;
    board.SetLevelSource(&ReadLevel);
    board.SetPickupMaker(&MakeItem);
    board.RegisterWith(&peer);
    ForEachPayload(data, size,
                   [&](int, const uint8_t* bytes, size_t length) { board.HandleMessage(bytes, length, 2); });
    if (board.IsLoaded() && board.Tiles().count != board.Width() * board.Length())
        std::abort();
    board.Unload(false);
    return 0;
}
