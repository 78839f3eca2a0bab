// Computer players on any board the level reader accepts: sizes from 1 x 1 up, empty cells,
// crates everywhere, bombs going off, and a player leaving in the middle of the round while
// another computer player may have it as its target.
#include "game/ZarnokGame.h"
#include "game/actors/ZarnokAIController.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/world/ActorMgr.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"
#include "tests/support/TempFolder.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
class Input
{
public:
    Input(const uint8_t* data, size_t size) : data(data), size(size) {}
    int Next(int modulo)
    {
        int v = at < size ? data[at++] : 0;
        return modulo > 0 ? v % modulo : v;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

const std::string& Folder()
{
    // Removed with everything in it when the fuzzer ends.
    static TempFolder folder("fuzz-ai");
    static const std::string path = folder.Ok() ? folder.Path() : std::string("./");
    return path;
}

struct Player
{
    std::unique_ptr<ZarnokAIController> ai;
    std::unique_ptr<ZarnokCharacter> figure;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ZarnokGame* game = new ZarnokGame();
    Input in(data, size);
    int width = in.Next(8) + 1;
    int length = in.Next(8) + 1;
    std::srand(static_cast<unsigned>(in.Next(256)));
    static const char codes[] = {'.', '.', '+', 'd', '0', 'r'};
    std::string level = "[info]\nwidth = " + std::to_string(width) + "\nlength = " + std::to_string(length) +
                        "\npickuppcnt = 50\n[pickups]\nfire = 50\nbomb = 50\n[data]\n";
    for (int r = 0; r < length; ++r)
    {
        for (int c = 0; c < width; ++c)
            level += codes[in.Next(sizeof(codes))];
        level += "\n";
    }
    std::ofstream(Folder() + "fuzz.ini") << level;

    CreateActorMgr();
    ZarnokEnvironmentMgr* board = CreateEnvironment();
    board->SetLevelRoot(Folder());
    if (board->Load("fuzz"))
    {
        std::vector<Player> players(in.Next(4) + 2);
        for (size_t i = 0; i < players.size(); ++i)
        {
            Player& p = players[i];
            p.ai = std::make_unique<ZarnokAIController>();
            p.figure =
                std::make_unique<ZarnokCharacter>(static_cast<int>(i), p.ai.get(), static_cast<int>(i));
            p.figure->teamTag.SetTeam(in.Next(3));
            if (Tile* t = board->GetTile(in.Next(width), in.Next(length)))
                p.figure->SetTile(t, false);
            GetActorMgr()->Add(p.figure.get(), ActorMgr::kCharacters);
            game->GetCharacters().Push(p.figure.get());
        }
        int steps = in.Next(200) + 1;
        int leaveAt = in.Next(steps);
        size_t leaver = static_cast<size_t>(in.Next(static_cast<int>(players.size())));
        for (int s = 0; s < steps; ++s)
        {
            if (s == leaveAt)
            {
                ZarnokCharacter* f = players[leaver].figure.get();
                game->GetCharacters().Remove(f);
                GetActorMgr()->Remove(f, ActorMgr::kCharacters, true);
                players[leaver].figure.reset();
            }
            GetActorMgr()->Update();
        }
        // As a match ends: the figures go, the board goes with its blocks and pickups (bombs
        // only leave it), then the bombs and effects.
        game->GetCharacters().count = 0;
        GetActorMgr()->ClearLayer(ActorMgr::kCharacters);
        players.clear();
        board->Unload(false);
        GetActorMgr()->DeleteLayer(ActorMgr::kBombs);
        GetActorMgr()->DeleteLayer(ActorMgr::kEffects);
    }
    DestroyEnvironment();
    DestroyActorMgr();
    return 0;
}
