#pragma once
// A small round for the figure and bomb message fuzzers: a 6 x 5 board with a few blocks and
// pickups, two figures, two bombs with net ids of their own and one object with an id that is no
// bomb. As a joined peer the figures belong to the host (so this peer applies what it is told);
// as the host they and their bombs belong to two joined clients, whose messages arrive through
// the host's session (so the sender is known and what is applied is passed on). Each input gets
// a fresh world; between messages the actors take one step.
#include "engine/net/RemoteClient.h"
#include "game/actors/Bomb.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokController.h"
#include "game/actors/ZarnokPickup.h"
#include "game/net/Envelope.h"
#include "game/net/NetClient.h"
#include "game/net/NetServer.h"
#include "game/world/ActorMgr.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"
#include "tests/support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

class IdleController : public ZarnokController
{
public:
    void Update(Character*) override {}
    bool IsHuman() override { return true; }
    bool IsDirectionHeld(int) override { return false; }
    bool IsActionPressed(int) override { return false; }
};

// A host whose clients have no connection: what it passes on goes nowhere.
class FuzzHost : public NetServer
{
public:
    int Join() { return AddClient(std::make_unique<Vantor::RemoteClient>()); }
};

class ActorFuzzWorld
{
public:
    static constexpr int32_t kBombIds[2] = {201, 202};

    explicit ActorFuzzWorld(bool hosting = false)
    {
        if (hosting)
        {
            host = std::make_unique<FuzzHost>();
            host->Join();
            host->Join();
        }
        else
        {
            client = std::make_unique<NetClient>();
        }
        CreateActorMgr();
        ZarnokEnvironmentMgr* board = CreateEnvironment();
        board->SetLevelRoot(LevelFolder());
        board->Load("fuzz");
        for (int i = 0; i < 2; ++i)
        {
            figures[i] = std::make_unique<ZarnokCharacter>(i, &controllers[i], i);
            figures[i]->SetTile(board->GetTile(i * 5, i * 4), false);
            GetActorMgr()->Add(figures[i].get(), ActorMgr::kCharacters);
            bombs[i] = new Bomb(figures[i].get(), board->GetTile(2 + i, 2), 50, 2, kBombIds[i], false);
            GetActorMgr()->Add(bombs[i], ActorMgr::kBombs);
            if (host)
            {
                figures[i]->SetOwner(host->GetClient(i)->clientId);
                bombs[i]->SetOwner(host->GetClient(i)->clientId);
            }
        }
        ZarnokPickup::Create(kPickupShield, board->GetTile(1, 0));
        ZarnokPickup::Create(kPickupTeleport, board->GetTile(5, 3));
        // A registered object under a net id that names a figure, not a bomb.
        notABombId = figures[0]->GetNetId();
    }

    ~ActorFuzzWorld()
    {
        for (auto& f : figures)
            f.reset();
        // Bombs leave the tiles before they go; the board deletes the pickups with the tiles.
        for (Actor* a : GetActorMgr()->Layer(ActorMgr::kBombs))
            if (Tile* t = static_cast<Bomb*>(a)->GetTile())
                t->actors.Remove(a);
        GetActorMgr()->ClearLayer(ActorMgr::kCharacters);
        GetActorMgr()->DeleteLayer(ActorMgr::kBombs);
        GetActorMgr()->DeleteLayer(ActorMgr::kEffects);
        DestroyEnvironment();
        DestroyActorMgr();
        client.reset();
        host.reset();
    }

    void Step() { GetActorMgr()->Update(); }

    // Host only: a message for that net id as it arrives from client 0 or 1, on the reliable
    // channel, with the audience picked by `audience` (0, 1 or 2 and one no peer acts on).
    void FromClient(int client, int32_t netId, int audience, const uint8_t* bytes, size_t length)
    {
        const int32_t sender = host->GetClient(client & 1)->clientId;
        std::vector<uint8_t> message = BuildObjectMessage(sender, netId, audience & 3, bytes, length);
        host->HandlePayload(client & 1, 0, message.data(), message.size());
    }

    // The bomb under that net id if it is still listed, else null.
    static Bomb* ListedBomb(int32_t id)
    {
        for (Actor* a : GetActorMgr()->Layer(ActorMgr::kBombs))
            if (static_cast<Bomb*>(a)->GetNetId() == id)
                return static_cast<Bomb*>(a);
        return nullptr;
    }

    std::unique_ptr<NetClient> client;
    std::unique_ptr<FuzzHost> host;
    IdleController controllers[2];
    std::unique_ptr<ZarnokCharacter> figures[2];
    Bomb* bombs[2] = {};
    int32_t notABombId = -1;

private:
    // Rows from the last line up, each read from its end; written once per process.
    static std::string LevelFolder()
    {
        // Removed with everything in it when the fuzzer ends.
        static TempFolder scratch("fuzz-actors");
        static std::string folder = []
        {
            std::string path = scratch.Ok() ? scratch.Path() : std::string("./");
            if (FILE* f = std::fopen((path + "fuzz.ini").c_str(), "wb"))
            {
                std::fputs("[info]\nwidth = 6\nlength = 5\npickuppcnt = 50\n[pickups]\nfire = 50\nbomb = 50\n"
                           "[data]\n+....+\n.d0.d.\n......\n.d..d.\n+....+\n",
                           f);
                std::fclose(f);
            }
            return path;
        }();
        return folder;
    }
};
