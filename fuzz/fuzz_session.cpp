// The game object's message handler on both sides of a session: any payloads, first as they
// reach a client, then as they reach the host's session from a joined client (so the sender is
// known and what is applied is passed on). The clock runs: a game step (1/30 s) after each one.
#include "../fuzz/Payloads.h"
#include "core/Timer.h"
#include "engine/net/RemoteClient.h"
#include "game/ZarnokGame.h"
#include "game/net/Envelope.h"
#include "game/net/NetClient.h"
#include "game/net/NetServer.h"
#include "game/world/ActorMgr.h"
#include "game/world/ZarnokEnvironmentMgr.h"
#include "tests/support/TempFolder.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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

int64_t clockMs = 0;

// A host whose client has no connection: what it passes on goes nowhere.
class Host : public NetServer
{
public:
    int Join() { return AddClient(std::make_unique<Vantor::RemoteClient>()); }
};

template <typename Deliver> void Feed(ZarnokGame& game, const uint8_t* data, size_t size, Deliver deliver)
{
    ForEachPayload(data, size,
                   [&](int index, const uint8_t* bytes, size_t length)
                   {
                       if (index >= 64)
                           return;
                       deliver(index, bytes, length);
                       clockMs += 1000 / 30;
                       game.Step(true);
                   });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ZarnokGame* game = new ZarnokGame();
    CreateActorMgr();
    ZarnokEnvironmentMgr* board = CreateEnvironment();
    board->SetLevelRoot(Folder());
    board->Load("fuzz");
    clockMs = 0;
    SetTimer(new Timer([] { return clockMs; }, 1000));
    {
        NetClient* client = new NetClient();
        Feed(*game, data, size,
             [&](int index, const uint8_t* bytes, size_t length)
             { game->Session().HandleMessage(bytes, length, 2 - (index % 3)); });
        delete client;
    }
    {
        Host* server = new Host();
        game->ConnectSession();
        server->Join();
        const int32_t sender = server->GetClient(0)->clientId;
        Feed(*game, data, size,
             [&](int index, const uint8_t* bytes, size_t length)
             {
                 std::vector<uint8_t> m =
                     BuildObjectMessage(sender, ZarnokGame::kGameNetId, 2 - (index % 3), bytes, length);
                 if (server->GetClientCount() > 0)
                     server->HandlePayload(0, index & 1, m.data(), m.size());
             });
        game->DisconnectSession();
        delete server;
    }
    SetTimer(nullptr);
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
