// The game object's message handler on both sides of a session: any payloads, first as they
// reach a client, then as they reach the host from a client.
#include "../fuzz/Payloads.h"
#include "game/ActorMgr.h"
#include "game/ZarnokGame.h"
#include "game/net/NetClient.h"
#include "game/net/NetServer.h"
#include "game/world/ZarnokEnvironmentMgr.h"
#include "tests/support/TempFolder.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
const std::string& Folder()
{
    // Removed with everything in it when the fuzzer ends.
    static TempFolder scratch("fuzz-session");
    static std::string folder = []
    {
        std::string f = scratch.Ok() ? scratch.Path() : std::string("./");
        std::ofstream(f + "fuzz.ini") << "[info]\nwidth = 4\nlength = 3\npickuppcnt = 0\n[pickups]\n[data]\n"
                                         "+..d\n.dd.\nd..+\n";
        return f;
    }();
    return folder;
}

void Feed(ZarnokGame& game, const uint8_t* data, size_t size)
{
    ForEachPayload(data, size,
                   [&](int index, const uint8_t* bytes, size_t length)
                   {
                       if (index < 64)
                           game.HandleMessage(bytes, length, 2 - (index % 3));
                   });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ZarnokGame* game = new ZarnokGame();
    CreateActorMgr(4);
    ZarnokEnvironmentMgr* board = CreateEnvironment();
    board->SetLevelRoot(Folder());
    board->Load("fuzz");
    {
        NetClient* client = new NetClient();
        Feed(*game, data, size);
        delete client;
    }
    {
        NetServer* server = new NetServer();
        Feed(*game, data, size);
        delete server;
    }
    while (game->GetCharacters().Count() > 0)
        game->RemoveCharacter(game->GetCharacters()[0]);
    GetActorMgr()->ClearLayer(ActorMgr::kCharacters);
    board->Unload(false);
    GetActorMgr()->DeleteLayer(ActorMgr::kBombs);
    GetActorMgr()->DeleteLayer(ActorMgr::kEffects);
    DestroyEnvironment();
    DestroyActorMgr();
    return 0;
}
