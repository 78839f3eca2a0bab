#pragma once
#include "core/Singleton.h"
#include "game/net/NetObject.h"
#include "game/world/LevelFile.h"
#include "game/world/TileEnvironmentMgr.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Vantor
{
class Mesh;
class RenderLayer;
} // namespace Vantor
class Actor;
class Character;

// The board of the running round: the grid read from a level file, what stands on each tile,
// the spawn points and the pickup chances. The one place where blocks turn into pickups and
// pickups are removed; the host (or the offline game) decides, and replicates every change to
// the clients as net object 5. Its render layer draws the scenery, the blocks and everything
// the actors put there. Main thread only.
//
// ZarnokEnvironment is the whole board; ZarnokEnvironmentMgr adds the process-wide instance
// (tests run a host's and a client's board in one process). The network role follows the peer
// the board is registered with, else the process's server or client; neither means offline.
class ZarnokEnvironment : public TileEnvironmentMgr, public NetObject
{
public:
    static constexpr int32_t kNetId = 5;

    // Message kinds of the environment's net object.
    enum Message : int32_t
    {
        kMessageBlockDestroyed = 0, // col, row, pickup kind (-1 none)
        kMessagePickupsRemoved = 1, // col, row
        kMessageMap = 2,            // level name + NUL, width * length kind bytes
        kMessageSpawnPoints = 3,    // col, row per spawn point
    };
    // Kind bytes of the map message.
    enum CellKind : uint8_t
    {
        kCellEmpty = 0,
        kCellFloor = 1,
        kCellBlock = 2,
    };

    // Makes the pickup of a kind code (0-9) lying on a tile: it puts itself on the tile's list
    // and in actor layer 3. Null for any other code. A new board takes the default maker, which
    // the actors install (the game's pickups); none makes no pickups.
    using PickupMaker = Actor* (*)(int kind, Tile* tile);
    static void SetDefaultPickupMaker(PickupMaker maker) { defaultPickupMaker = maker; }

    // Empty and unloaded; its render layer is added to the scene (when one exists).
    ZarnokEnvironment();
    // Unloads everything (the scenery too).
    ~ZarnokEnvironment() override;

    // Null for an index outside the spawn list.
    Tile* GetSpawnTile(int index) override;
    // Null while no level is loaded, off the board and on empty cells.
    virtual Tile* GetTile(int col, int row);

    // Server and offline side. With a name: that level, its scenery loaded anew. Without: the
    // current level rebuilt ("r" re-rolled, spawn points reshuffled), keeping the scenery.
    // Every figure is detached first, because the tiles go. False when the file cannot be read
    // (nothing is loaded then).
    bool Load(const std::string& name);
    bool Load();
    // Client side, from the map message: the level file for scenery, colour, size and spawn
    // cells, the cells from the host's kinds (count bytes). False when the name is not a plain
    // level name, the file cannot be read, or count disagrees with the file's width * length.
    bool LoadFromServer(const std::string& name, const uint8_t* kinds, size_t count);
    // Deletes the tiles with their blocks and pickups; characters and bombs only leave them.
    void Unload(bool keepScenery);

    // A figure entered the tile: the first pickup there is offered; taken, it is deleted.
    void CollectPickup(Tile* tile, Character* character);
    // Deletes every pickup on the tile; the host tells the clients.
    void RemovePickups(Tile* tile);
    // Takes the actor off the tile and deletes it.
    void KillPickup(Tile* tile, Actor* actor);
    // An explosion destroyed the block. The host (or offline game) rolls for a pickup there and
    // tells the clients what appeared; a client only removes the block.
    void KillDynamicTile(Tile* tile, Actor* block);
    // The client's mirror: removes the tile's blocks, then makes a pickup of that kind (0-9).
    void KillDynamicTile(Tile* tile, int pickupKind);
    // Everything but blocks leaves the tiles (nothing is deleted).
    void ClearNonBlockActors();
    // Shuffles the spawn list with rand(); the host sends the new order.
    void ShuffleSpawnPoints();
    // The map, one block-destroyed message per lying pickup, then the spawn list: to every peer,
    // or to one joining client (by client index).
    void SendMap();
    void SendMapTo(int clientIndex);
    // Registers with the server or client that exists, under net id 5.
    void RegisterNet();
    // The same with a given peer (tests).
    void RegisterWith(NetExtension* peer);

    // The roll that decides what a destroyed block leaves (d in 0-99), kPickupNone when beyond
    // every range.
    int PickupForRoll(int roll) const { return level.PickupForRoll(roll); }

    bool IsLoaded() const { return loaded; }
    // The next round start rebuilds (or, on a client, receives) the level.
    void MarkStale() { loaded = false; }
    const std::string& LevelName() const { return levelName; }
    int SpawnCount() const { return spawnTiles.count; }
    int PickupPercent() const { return pickupPercent; }
    const PickupRange* PickupRanges() const { return level.ranges; }
    const float* BackgroundColour() const { return backgroundColour; }
    Vantor::Mesh* Scenery() const { return scenery; }
    int LayerIndex() const { return layerIndex; }
    // This board's render layer, or null without a scene.
    Vantor::RenderLayer* RenderLayer() const;
    // The process-wide board's render layer, or null (no scene, or no board).
    static Vantor::RenderLayer* GetLayer();

    void SetPickupMaker(PickupMaker maker) { makePickup = maker; }
    // Called when the host's map cannot be followed (missing or foreign level); the game leaves
    // the match then.
    void SetMapRefusedHandler(std::function<void()> handler) { onMapRefused = std::move(handler); }
    // With deferral on, a map message is only kept (and the message loop held); the frame
    // applies it with ApplyArrivedMap once the old round's bombs and effects are gone.
    void SetMapDeferred(bool on) { mapDeferred = on; }
    bool HasArrivedMap() const { return mapArrived; }
    void ApplyArrivedMap();
    // Folder the level files are read from ("data/levels/" unless tests say otherwise).
    void SetLevelRoot(const std::string& root) { levelRoot = root; }
    // Reads a level by name in place of the files under the level root (levels held in memory);
    // null goes back to the files.
    using LevelSource = std::function<bool(const std::string& name, LevelFile& level)>;
    void SetLevelSource(LevelSource source) { levelSource = std::move(source); }

    // NetObject: the four messages above. Malformed ones are dropped with a log line.
    void HandleMessage(const uint8_t* bytes, size_t length, int32_t audience) override;
    int GetCreateDataSize() override { return 0; }
    void WriteCreateData(uint8_t*) override {}
    const NetClassInfo* GetClassInfo() override { return nullptr; }

private:
    bool ReadLevel(const std::string& name, bool withScenery);
    bool ReadLevelFile(const std::string& name);
    void LoadScenery(const std::string& path);
    void DropScenery();
    void ApplyBackground(const float* colour);
    void DetachCharacters();
    Actor* MakePickup(int kind, Tile* tile);
    static std::vector<uint8_t> EncodeFields(const int32_t* fields, int count);
    std::vector<uint8_t> BuildMapMessage() const;
    std::vector<uint8_t> BuildSpawnMessage() const;
    // One message per lying pickup, to everyone or to one client (clientIndex >= 0).
    void SendPickups(int clientIndex);
    void Send(const std::vector<uint8_t>& message, int clientIndex);
    bool IsHost() const;
    bool IsClientSide() const;
    void HandleMap(const uint8_t* bytes, size_t length);
    void HandleSpawnPoints(const uint8_t* bytes, size_t length);

    static inline PickupMaker defaultPickupMaker = nullptr;

    int layerIndex = -1;
    Vantor::Mesh* scenery = nullptr;
    Array<Tile*> spawnTiles;
    std::string levelName;
    int pickupPercent = 0;
    LevelFile level;
    bool loaded = false;
    float backgroundColour[3] = {0.0f, 0.0f, 0.0f};
    PickupMaker makePickup = nullptr;
    std::string levelRoot = "data/levels/";
    LevelSource levelSource;
    std::function<void()> onMapRefused;
    bool mapDeferred = false;
    // The last map message kept under deferral (without its kind).
    std::vector<uint8_t> arrivedMap;
    bool mapArrived = false;
};

class ZarnokEnvironmentMgr : public ZarnokEnvironment, public Vantor::Singleton<ZarnokEnvironmentMgr>
{
};

// The process-wide board: Create makes it once, Destroy deletes it and clears the pointer.
ZarnokEnvironmentMgr* CreateEnvironment();
void DestroyEnvironment();
