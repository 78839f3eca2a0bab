/*
 * Builds the grid from a level file or from a host's cell kinds, changes it as blocks break and
 * pickups go, and tears it down again. The loads share one order: detach the characters, unload
 * the old tiles, read the level, fill the tiles and spawn list, then set the loaded flag that
 * GetTile checks. The deciding side rolls for what a broken block leaves and sends the outcome; a
 * client applies it. Blocks and pickups are deleted with their tile, while other actors are only
 * taken off its list.
 */
#include "game/world/ZarnokEnvironmentMgr.h"

#include "core/Log.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderLayer.h"
#include "game/net/NetExtension.h"
#include "game/net/NetworkRole.h"
#include "game/world/ActorMgr.h"
#include "game/world/BoardStage.h"
#include "game/world/DestructableBlock.h"
#include "game/world/PickUp.h"
#include "game/world/Presentation.h"
#include "game/world/Tile.h"

#include <cstdio>
#include <cstdlib>

namespace
{
const float tileSpacing = 2.54f;

// Progress lines of the board go to standard output, not to the log.
void Say(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void SayTile(const char* prefix, const Tile* tile)
{
    std::printf("%s%i %i\n", prefix, tile->col, tile->row);
    std::fflush(stdout);
}
} // namespace

ZarnokEnvironment::ZarnokEnvironment() : makePickup(defaultPickupMaker)
{
    // The layer is requested only here, so a board made before a stage is installed keeps index
    // -1.
    if (BoardStage* stage = GetBoardStage())
        layerIndex = stage->AddBoardLayer();
}

ZarnokEnvironment::~ZarnokEnvironment()
{
    Unload(false);
}

// Asks the stage anew on each call, so once the stage is removed callers get null instead of an
// old pointer.
Vantor::RenderLayer* ZarnokEnvironment::RenderLayer() const
{
    BoardStage* stage = GetBoardStage();
    return stage ? stage->BoardLayer(layerIndex) : nullptr;
}

Vantor::RenderLayer* ZarnokEnvironment::GetLayer()
{
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    return board ? board->RenderLayer() : nullptr;
}

Tile* ZarnokEnvironment::GetSpawnTile(int index)
{
    if (index < 0 || index >= spawnTiles.count)
        return nullptr;
    return spawnTiles[index];
}

Tile* ZarnokEnvironment::GetTile(int col, int row)
{
    return loaded ? TileAt(col, row) : nullptr;
}

bool ZarnokEnvironment::IsHost() const
{
    // A registered peer decides before the process-wide role, so two boards in one process can
    // each answer for their own side.
    if (NetExtension* peer = GetHome())
        return peer->IsServerSide();
    return IsHostRole();
}

bool ZarnokEnvironment::IsClientSide() const
{
    if (NetExtension* peer = GetHome())
        return !peer->IsServerSide();
    return IsClientRole();
}

void ZarnokEnvironment::DetachCharacters()
{
    ActorMgr* actors = GetActorMgr();
    // The characters' layer is indexed below, so it has to exist first.
    if (!actors || actors->LayerCount() <= ActorMgr::kCharacters)
        return;
    for (Actor* actor : actors->Layer(ActorMgr::kCharacters))
        actor->Detach();
}

void ZarnokEnvironment::LoadScenery(const std::string& path)
{
    // The old scenery goes even when nothing replaces it: an empty path or a switched-off
    // presentation returns only after this.
    DropScenery();
    if (path.empty() || !PresentationOn())
        return;
    scenery = Vantor::LoadMesh(path);
    if (scenery)
        scenery->SetStill(true);
    if (scenery)
        if (Vantor::RenderLayer* layer = RenderLayer())
            layer->Add(scenery);
}

void ZarnokEnvironment::DropScenery()
{
    if (!scenery)
        return;
    // The layer has to let go of the mesh before it is released, or it would hold a pointer to a
    // mesh this board has given up.
    if (Vantor::RenderLayer* layer = RenderLayer())
        layer->Remove(scenery);
    Vantor::ReleaseMesh(scenery);
    scenery = nullptr;
}

void ZarnokEnvironment::ApplyBackground(const float* colour)
{
    // The copy is kept even without a render device, so BackgroundColour() still answers in a
    // headless run.
    for (int i = 0; i < 3; ++i)
        backgroundColour[i] = colour[i];
    if (Vantor::RenderDevice* device = Vantor::GetRenderDevice())
        device->SetClearColour(colour[0], colour[1], colour[2], 1.0f);
}

bool ZarnokEnvironment::Load(const std::string& name)
{
    Say("begin load map");
    DetachCharacters();
    // Set before the read, so after a failed load the nameless Load() tries this name again and
    // not the previous level.
    levelName = name;
    Unload(false);
    if (!ReadLevel(name, true))
        return false;
    ShuffleSpawnPoints();
    SendMap();
    loaded = true;
    Say("end load map");
    return true;
}

bool ZarnokEnvironment::Load()
{
    Say("begin load map");
    DetachCharacters();
    Unload(true);
    // The scenery stayed through Unload(true), so ReadLevel is told not to load it a second time.
    if (!ReadLevel(levelName, false))
        return false;
    ShuffleSpawnPoints();
    SendMap();
    loaded = true;
    Say("end load map");
    return true;
}

bool ZarnokEnvironment::ReadLevelFile(const std::string& name)
{
    return levelSource ? levelSource(name, level) : level.Read(name, levelRoot);
}

bool ZarnokEnvironment::ReadLevel(const std::string& name, bool withScenery)
{
    // The name becomes part of a path: only a plain name is looked up.
    if (!IsPlainLevelName(name))
    {
        WriteLog("Level name \"%s\" is not a plain name; no level loaded\n", name.c_str());
        return false;
    }
    if (!ReadLevelFile(name))
    {
        // A nameless Load() has kept the scenery until now; without a readable level it goes as
        // well.
        DropScenery();
        return false;
    }
    if (withScenery)
        LoadScenery(level.scenery);
    ApplyBackground(level.background);
    width = level.width;
    length = level.length;
    pickupPercent = level.pickupPercent;

    tiles.Reserve(width * length);
    // Positions start at minus half the board and step by one tile: a length of 4 gives z = -5.08,
    // -2.54, 0 and 2.54.
    float z = -(static_cast<float>(length) / 2.0f) * tileSpacing;
    for (int row = 0; row < length; ++row)
    {
        float x = -(static_cast<float>(width) / 2.0f) * tileSpacing;
        for (int col = 0; col < width; ++col)
        {
            char code = level.CodeAt(col, row);
            Tile* tile = nullptr;
            if (code != '0')
            {
                tile = new Tile();
                tile->col = col;
                tile->row = row;
                tile->position = Vantor::Vector3(x, 0.0f, z);
                // 'd' always gets a block and 'r' gets one for three of the four remainders; other
                // codes stay bare floor. The short-circuit matters to the random stream: only an
                // 'r' cell rolls here, and each block made then rolls once more for its turn.
                if (code == '+')
                    spawnTiles.Push(tile);
                else if (code == 'd' || (code == 'r' && std::rand() % 4 != 0))
                    tile->actors.Push(new DestructableBlock(tile));
            }
            // Empty cells are stored as null rather than skipped, because TileAt finds a cell by
            // row * width + col.
            tiles.Push(tile);
            x += tileSpacing;
        }
        z += tileSpacing;
    }
    return true;
}

bool ZarnokEnvironment::LoadFromServer(const std::string& name, const uint8_t* kinds, size_t count)
{
    DetachCharacters();
    levelName = name;
    Unload(false);
    if (!IsPlainLevelName(name))
    {
        WriteLog("Level name from the host is not a plain name; the map is refused\n");
        return false;
    }
    if (!ReadLevelFile(name))
        return false;
    // Checked before anything is built, because the loop below indexes kinds without a further
    // test. A level of 11 x 9 needs exactly 99 bytes.
    size_t cells = static_cast<size_t>(level.width) * static_cast<size_t>(level.length);
    if (count != cells || (count && !kinds))
    {
        WriteLog("Map of %s from the host has %zu cells; the level file has %zu\n", name.c_str(), count,
                 cells);
        return false;
    }
    LoadScenery(level.scenery);
    ApplyBackground(level.background);
    // The level's pickup percentage is not taken over here: a client returns from KillDynamicTile
    // before the roll that would use it.
    width = level.width;
    length = level.length;

    tiles.Reserve(width * length);
    float z = -(static_cast<float>(length) / 2.0f) * tileSpacing;
    for (int row = 0; row < length; ++row)
    {
        float x = -(static_cast<float>(width) / 2.0f) * tileSpacing;
        for (int col = 0; col < width; ++col)
        {
            uint8_t kind = kinds[row * width + col];
            Tile* tile = nullptr;
            if (kind != kCellEmpty)
            {
                tile = new Tile();
                tile->col = col;
                tile->row = row;
                tile->position = Vantor::Vector3(x, 0.0f, z);
                // A kind that is neither kCellEmpty nor kCellBlock makes plain floor.
                if (kind == kCellBlock)
                    tile->actors.Push(new DestructableBlock(tile));
            }
            tiles.Push(tile);
            // The spawn cells are the client's own file's, whatever the host says of them.
            if (level.CodeAt(col, row) == '+')
                spawnTiles.Push(tile);
            x += tileSpacing;
        }
        z += tileSpacing;
    }
    loaded = true;
    return true;
}

void ZarnokEnvironment::Unload(bool keepScenery)
{
    Say("begin unload map");
    if (!keepScenery)
        DropScenery();
    // The list only points at tiles the grid owns, so it is emptied without deleting anything.
    spawnTiles.count = 0;
    for (Tile* tile : tiles)
    {
        if (!tile)
            continue;
        // Each pass takes the first entry off the list, so the loop ends when the list is empty.
        // KillPickup serves for blocks as well as pickups; a null entry counts as kKindOther and
        // is just removed.
        while (tile->actors.count > 0)
        {
            Actor* actor = tile->actors[0];
            int kind = actor ? actor->Kind() : kKindOther;
            if (kind == kKindPickup || kind == kKindBlock)
                KillPickup(tile, actor);
            else
                tile->actors.RemoveAt(0);
        }
        delete tile;
    }
    tiles.count = 0;
    width = 0;
    length = 0;
    loaded = false;
    Say("end unload map");
}

void ZarnokEnvironment::KillPickup(Tile* tile, Actor* actor)
{
    if (!tile)
        return;
    SayTile("KillPickup(Tile* tile, Actor* actor) deleting actor from tile: ", tile);
    // Taken off the list before the delete, so the tile is not left with a dangling pointer.
    tile->actors.Remove(actor);
    delete actor;
}

void ZarnokEnvironment::CollectPickup(Tile* tile, Character* character)
{
    if (!tile)
        return;
    // The cast relies on Kind(): an actor answering kKindPickup must derive from PickUp. A null
    // result stays null through the cast.
    PickUp* pickup = static_cast<PickUp*>(tile->FirstOfKind(kKindPickup));
    if (!pickup || !pickup->Collect(character))
        return;
    KillPickup(tile, pickup);
    // A client learns where figures walk from unreliable state messages and may miss the step
    // onto this tile; the host's word keeps every board's pickups the same.
    if (IsHost())
    {
        int32_t fields[3] = {kMessagePickupsRemoved, tile->col, tile->row};
        Send(EncodeFields(fields, 3), -1);
    }
}

void ZarnokEnvironment::RemovePickups(Tile* tile)
{
    if (!tile)
        return;
    for (int i = 0; i < tile->actors.count; ++i)
    {
        Actor* actor = tile->actors[i];
        if (actor && actor->Kind() == kKindPickup)
        {
            KillPickup(tile, actor);
            // Removal swaps the last entry into slot i, so that slot is looked at again. From
            // [pickup A, block, pickup B], removing A leaves [pickup B, block], and B would be
            // missed without the step back.
            --i;
        }
    }
    // Sent even when the tile held no pickup on this side.
    if (IsHost())
    {
        int32_t fields[3] = {kMessagePickupsRemoved, tile->col, tile->row};
        Send(EncodeFields(fields, 3), -1);
    }
}

Actor* ZarnokEnvironment::MakePickup(int kind, Tile* tile)
{
    // This also turns away kPickupNone, so callers can pass on a roll that matched no range
    // without testing it.
    if (kind < 0 || kind >= kPickupKindCount || !tile || !makePickup)
        return nullptr;
    return makePickup(kind, tile);
}

void ZarnokEnvironment::KillDynamicTile(Tile* tile, Actor* block)
{
    if (!tile)
        return;
    SayTile("KillDynamicTile(Tile* tile, Actor* actor) deleting destructable actor from tile: ", tile);
    tile->actors.Remove(block);
    delete block;
    // A client stops here, before any roll: the pickup kind has to come from the host or the
    // boards would differ.
    if (IsClientSide())
        return;
    int kind = kPickupNone;
    int c = std::rand() % 100;
    if (pickupPercent >= c)
    {
        // A second, separate roll picks the kind: with teleport at [0, 10) and kick at [10, 30),
        // 25 leaves a kick.
        int d = std::rand() % 100;
        kind = level.PickupForRoll(d);
        // A pickup that could not be made is reported as none, so clients are not told of one this
        // board lacks.
        if (!MakePickup(kind, tile))
            kind = kPickupNone;
    }
    int32_t fields[4] = {kMessageBlockDestroyed, tile->col, tile->row, kind};
    Send(EncodeFields(fields, 4), -1);
}

void ZarnokEnvironment::KillDynamicTile(Tile* tile, int pickupKind)
{
    if (!tile)
        return;
    for (int i = 0; i < tile->actors.count; ++i)
    {
        Actor* actor = tile->actors[i];
        if (actor && actor->Kind() == kKindBlock)
        {
            SayTile("KillDynamicTile(Tile* tile, int pickupType) deleting destructable actor from tile: ",
                    tile);
            tile->actors.RemoveAt(i);
            delete actor;
            --i;
        }
    }
    // Reached whether or not a block was found, so a tile without one still gets the pickup; -1
    // makes nothing.
    MakePickup(pickupKind, tile);
}

void ZarnokEnvironment::ClearNonBlockActors()
{
    for (Tile* tile : tiles)
    {
        if (!tile)
            continue;
        for (int i = 0; i < tile->actors.count; ++i)
        {
            Actor* actor = tile->actors[i];
            // Null entries go too. As in RemovePickups, i steps back after a removal so the entry
            // swapped into the hole is checked.
            if (!actor || actor->Kind() != kKindBlock)
            {
                tile->actors.RemoveAt(i);
                --i;
            }
        }
    }
}

void ZarnokEnvironment::ShuffleSpawnPoints()
{
    int n = spawnTiles.count;
    for (int i = 0; i < n; ++i)
    {
        // With no spawn points the loop body does not run, so the remainder is never taken by
        // zero. When r equals i the tile stays where it is for that step.
        int r = std::rand() % n;
        Tile* t = spawnTiles[i];
        spawnTiles[i] = spawnTiles[r];
        spawnTiles[r] = t;
    }
    // The order comes from this process's rand(), so clients cannot work it out and need it sent.
    if (IsHost())
        Send(BuildSpawnMessage(), -1);
}

ZarnokEnvironmentMgr* CreateEnvironment()
{
    if (!ZarnokEnvironmentMgr::Get())
        new ZarnokEnvironmentMgr();
    return ZarnokEnvironmentMgr::Get();
}

void DestroyEnvironment()
{
    // Without a board this deletes a null pointer, which does nothing.
    delete ZarnokEnvironmentMgr::Get();
}

namespace
{
BoardStage* boardStage = nullptr;
}

void SetBoardStage(BoardStage* stage)
{
    // Boards already made keep their layer index and look it up in the new stage from now on.
    boardStage = stage;
}

BoardStage* GetBoardStage()
{
    return boardStage;
}
