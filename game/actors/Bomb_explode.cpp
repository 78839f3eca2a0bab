// A bomb going off: the arms over the tiles, the chain, what the flames hit, and the host's
// explosion message with its replay on the clients.
#include "core/Log.h"
#include "engine/render/SpanReader.h"
#include "game/actors/ActorWorld.h"
#include "game/actors/Bomb.h"
#include "game/actors/Explosion.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/net/NetClient.h"
#include "game/net/NetServer.h"
#include "game/world/ActorMgr.h"
#include "game/world/Tile.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
// The server's table is asked first, the client's when there is no server. The answer is null when
// neither runs, and it may be a net object other than a bomb, so callers must check its type.
NetObject* FindNetObject(int32_t id)
{
    if (NetServer* server = NetServer::Get())
        return server->FindObject(id);
    if (NetClient* client = NetClient::Get())
        return client->FindObject(id);
    return nullptr;
}

void AddToSet(Array<Bomb*>& set, Bomb* b)
{
    if (set.Find(b) < 0)
        set.Push(b);
}

void ListExplosion(Explosion* explosion)
{
    if (ActorMgr* actors = GetActorMgr())
        actors->Add(explosion, ActorMgr::kEffects);
    else
        delete explosion;
}
} // namespace

// The first loop starts on the bomb's own tile, the other three one step away, so the centre is
// handled once. With col 5 and range 2 the first arm visits 5, 4, 3 and the second 6, 7; 3 and 7
// get end pieces. A false from ProcessTile ends that arm and leaves the others to run.
void Bomb::SpreadArms(Explosion* explosion, Array<Tile*>* tiles, Array<Bomb*>* chain, bool replay)
{
    const int col = tile->col;
    const int row = tile->row;
    for (int c = col; c >= col - range; --c)
    {
        int piece = c == col ? kPieceCentre : c == col - range ? kPieceEndMinusX : kPieceMiddleX;
        if (!ProcessTile(BoardTile(c, row), piece, explosion, kPieceEndMinusX, tiles, chain, replay))
            break;
    }
    for (int c = col + 1; c <= col + range; ++c)
    {
        int piece = c == col + range ? kPieceEndPlusX : kPieceMiddleX;
        if (!ProcessTile(BoardTile(c, row), piece, explosion, kPieceEndPlusX, tiles, chain, replay))
            break;
    }
    for (int r = row - 1; r >= row - range; --r)
    {
        int piece = r == row - range ? kPieceEndMinusZ : kPieceMiddleZ;
        if (!ProcessTile(BoardTile(col, r), piece, explosion, kPieceEndMinusZ, tiles, chain, replay))
            break;
    }
    for (int r = row + 1; r <= row + range; ++r)
    {
        int piece = r == row + range ? kPieceEndPlusZ : kPieceMiddleZ;
        if (!ProcessTile(BoardTile(col, r), piece, explosion, kPieceEndPlusZ, tiles, chain, replay))
            break;
    }
}

bool Bomb::ProcessTile(Tile* t, int piece, Explosion* explosion, int armCode, Array<Tile*>* tiles,
                       Array<Bomb*>* chain, bool replay)
{
    // Stopping on a tile this explosion already has keeps chained bombs from flaming it twice.
    // Example: a bomb at column 5 with range 3 covers 6 and meets a bomb at 7. That one spreads
    // from 7, stops at once on 6, and goes on to 8 and beyond with its own range.
    if (!t || explosion->HasTile(t))
        return false;

    // A chained bomb leaves this very list, so the bombs are gathered first.
    Array<Bomb*> met;
    for (Actor* a : t->actors)
        if (a->Kind() == kKind)
            met.Push(static_cast<Bomb*>(a));
    for (Bomb* b : met)
    {
        // A replay sets off just the bombs the host listed. Another bomb found here still stops
        // the arm, but it does not explode and the tile gets no flame piece from this arm.
        if (!replay)
            b->ChainExplode(explosion, tiles, chain, false);
        else if (chain && chain->Find(b) >= 0)
            b->ChainExplode(explosion, tiles, chain, true);
    }
    // The chained bomb's own centre covers this tile.
    if (met.count > 0)
        return false;

    // Blocked tiles are listed too, so that the root bomb can burn what stopped the arm. The flame
    // there is drawn as the arm's end, even when range is left.
    tiles->Push(t);
    if (TileHolds(t, kKindBlock))
    {
        explosion->AddPiece(t, armCode);
        return false;
    }
    explosion->AddPiece(t, piece);
    return true;
}

void Bomb::ChainExplode(Explosion* explosion, Array<Tile*>* tiles, Array<Bomb*>* chain, bool replay)
{
    // The set belongs to the root bomb, which sends it to the clients. In a replay it came from
    // the host and must stay as it is.
    if (chain && !replay)
        AddToSet(*chain, this);
    Explode(explosion, tiles, chain, replay);
    // Explode has no effect on a bomb that has already exploded, so the zero fuse is what makes
    // this one's next Update return false.
    fuse = 0;
}

void Bomb::Explode(Explosion* explosion, Array<Tile*>* tiles, Array<Bomb*>* chain, bool replay)
{
    if (exploded)
        return;
    // Set before the arms spread, because two bombs in reach of each other would otherwise set
    // each other off without end.
    exploded = true;
    if (!tile)
        return;
    // The bomb must be off the list before its arms start. Otherwise ProcessTile would meet it on
    // its own centre, take it for a chained bomb and leave that tile without a flame. The tile
    // pointer stays set, since the arms and the message still need it.
    LeaveTile(tile, this);

    // No tile list means this bomb started the explosion. Its two local arrays are then shared by
    // every bomb it chains, so they gather the tiles and bombs of the whole reaction.
    const bool root = tiles == nullptr;
    Array<Tile*> rootTiles;
    Array<Bomb*> rootChain;
    if (root)
    {
        rootTiles.Reserve(2 * range);
        tiles = &rootTiles;
        chain = &rootChain;
    }
    if (!explosion)
        explosion = new Explosion(range);
    explosion->SetColour(ownerColour);
    if (root)
        ListExplosion(explosion);

    SpreadArms(explosion, tiles, chain, replay);
    // In a replay ExplodeReplay tells the owners itself; doing it here as well would count a
    // chained bomb twice.
    if (!replay)
        OwnerExploded();
    // Chained bombs are done here. The message, the camera shake and the hits happen once, in the
    // root, after all arms have spread. A crate burnt below has therefore already stopped every
    // arm that reached it.
    if (!root)
        return;

    if (!IsJoined())
    {
        SendExplode(*chain);
        WriteLog("sending explode message to all tile(%i, %i) killing %i bombs\n", tile->col, tile->row,
                 chain->count);
    }
    if (std::rand() % 3 == 0)
        ShakeGameCamera(0.1f, 5);

    for (Tile* t : *tiles)
    {
        for (int j = 0; j < t->actors.count; ++j)
        {
            Actor* a = t->actors[j];
            int kind = a->Kind();
            if (kind == kKindBlock)
            {
                BoardKillBlock(t, a);
                // Whatever follows the block in this tile's list is spared by this blast.
                break;
            }
            if (kind == kKindCharacter)
            {
                // The hit may take the figure off the list. With figures A and B in slots 0 and 1,
                // removing A moves B to slot 0; stepping j back to -1 lets the loop's increment
                // land on B. The owner passed here is null once that figure has left.
                if (ModeCharacterHit(owner, static_cast<ZarnokCharacter*>(a)) &&
                    (j >= t->actors.count || t->actors[j] != a))
                    --j;
            }
            else if (kind == kKindPickup)
            {
                BoardRemovePickups(t);
                // The list closed up: the actor moved into this slot is still to be seen.
                if (j >= t->actors.count || t->actors[j] != a)
                    --j;
            }
        }
    }
}

// The header is four 32-bit fields (16 bytes), followed by 12 bytes per chained bomb, so two
// chained bombs make 40 bytes. HandleExplode relies on these sizes. The root is not in the list:
// the message is addressed to it.
void Bomb::SendExplode(const Array<Bomb*>& chain)
{
    std::vector<uint8_t> out;
    Vantor::detail::SpanWriter w(out);
    w.I32(kMessageExplode);
    w.I32(tile->col);
    w.I32(tile->row);
    w.I32(chain.count);
    for (const Bomb* b : chain)
    {
        w.I32(b->GetNetId());
        w.I32(b->tile ? b->tile->col : -1);
        w.I32(b->tile ? b->tile->row : -1);
    }
    SendToAll(out.data(), out.size(), kAudienceEveryone, 0);
}

// Shows the flames and retires the bombs, but burns no crate and hits no figure: the tiles
// gathered by the arms are dropped at the end.
void Bomb::ExplodeReplay(const Array<Bomb*>& chain)
{
    if (exploded || !tile)
        return;
    exploded = true;
    fuse = 0;
    OwnerExploded();
    LeaveTile(tile, this);

    Explosion* explosion = new Explosion(range);
    explosion->SetColour(ownerColour);
    Array<Tile*> tiles;
    Array<Bomb*> set = chain;
    SpreadArms(explosion, &tiles, &set, true);
    for (Bomb* b : set)
    {
        if (b == this)
            continue;
        // This covers bombs the arms reached as well as those they missed, because a replayed
        // Explode leaves the owner untold.
        b->OwnerExploded();
        LeaveTile(b->tile, b);
        // A bomb of the chain that the arms did not reach here still goes with the others.
        b->exploded = true;
        b->fuse = 0;
    }
    ListExplosion(explosion);
    if (std::rand() % 3 == 0)
        ShakeGameCamera(0.1f, 5);
}

void Bomb::HandleMessage(const uint8_t* bytes, size_t length, int32_t)
{
    SendingScope quiet(*this, false);
    if (!BoardLoaded())
        return;
    if (!bytes || length < 4)
    {
        WriteLog("Bomb %i: message of %zu bytes dropped\n", GetNetId(), length);
        return;
    }
    Vantor::detail::SpanReader r(bytes, length);
    switch (r.I32())
    {
    case kMessageKick:
        HandleKick(bytes, length);
        break;
    case kMessagePosition:
        HandlePosition(bytes, length);
        break;
    case kMessageExplode:
        HandleExplode(bytes, length);
        break;
    default:
        WriteLog("Bomb %i: unknown message dropped\n", GetNetId());
        break;
    }
}

void Bomb::HandleKick(const uint8_t* bytes, size_t length)
{
    if (length < 20)
    {
        WriteLog("Bomb %i: short kick message dropped\n", GetNetId());
        return;
    }
    Vantor::detail::SpanReader r(bytes + 4, length - 4);
    int32_t dx = r.I32();
    int32_t dz = r.I32();
    int32_t col = r.I32();
    int32_t row = r.I32();
    // Exactly one unit step passes: (0, -1) sums to 1, (1, 1) to 2 and (0, 0) to 0. The widening
    // matters because the absolute value of the smallest 32-bit integer does not fit in 32 bits.
    if (std::abs(static_cast<long long>(dx)) + std::abs(static_cast<long long>(dz)) != 1)
    {
        WriteLog("Bomb %i: kick direction (%i, %i) is not a step; dropped\n", GetNetId(), dx, dz);
        return;
    }
    Tile* t = BoardTile(col, row);
    if (!t)
    {
        WriteLog("Bomb %i: kick names no tile (%i, %i); dropped\n", GetNetId(), col, row);
        return;
    }
    if (exploded)
        return;
    if (!KickFromSenderPossible(t))
        return;
    kickDx = dx;
    kickDz = dz;
    // Only the tile changes here, not the drawn position. The next Update starts the slide, and
    // Slide checks whether the neighbouring tile is blocked.
    MoveToTile(t);
    WriteLog("kicked: moving to a new tile (%i, %i)\n", t->col, t->row);
}

bool Bomb::KickFromSenderPossible(const Tile* named) const
{
    NetServer* server = NetServer::Get();
    const int32_t sender = server ? server->CurrentSender() : -1;
    // Without a server, or with no client as sender, there is nobody to check and the kick is
    // accepted.
    if (sender < 0)
        return true;
    // A figure kicks a bomb by walking into it: the kicker stands next to the bomb, and the bomb
    // lies about where the host has it. Figures and sliding bombs travel unreliably and the kick
    // may overtake them, so the host's copies may lag a tile or two behind.
    auto apart = [](const Tile* a, const Tile* b)
    { return std::abs(a->col - b->col) + std::abs(a->row - b->row); };
    bool nearby = false;
    if (ActorMgr* actors = GetActorMgr(); actors && actors->LayerCount() > ActorMgr::kCharacters)
        for (Actor* a : actors->Layer(ActorMgr::kCharacters))
        {
            if (a->Kind() != kKindCharacter)
                continue;
            const ZarnokCharacter* figure = static_cast<const ZarnokCharacter*>(a);
            if (figure->GetOwner() == sender && !figure->IsDead() && figure->GetTile() &&
                apart(figure->GetTile(), named) <= 3)
                nearby = true;
        }
    // Distances are column plus row steps. With the host's bomb on (5, 5), a kick naming (6, 6) is
    // 2 away and passes, one naming (7, 6) is 3 away and is dropped.
    if (!nearby || apart(named, tile) > 2)
    {
        WriteLog("Bomb %i: client %d kicked it from (%i, %i) with no figure of its own beside it; dropped\n",
                 GetNetId(), sender, named->col, named->row);
        server->RefuseRelay();
        return false;
    }
    return true;
}

void Bomb::HandlePosition(const uint8_t* bytes, size_t length)
{
    if (length < 20)
    {
        WriteLog("Bomb %i: short position message dropped\n", GetNetId());
        return;
    }
    // The host slides its bombs itself; nobody else tells it where they are.
    if (IsHosting())
    {
        WriteLog("Bomb %i: position message on the host dropped\n", GetNetId());
        return;
    }
    Vantor::detail::SpanReader r(bytes + 4, length - 4);
    float x = r.F32();
    float z = r.F32();
    int32_t col = r.I32();
    int32_t row = r.I32();
    Tile* t = BoardTile(col, row);
    // A NaN or infinite coordinate would end up in the transform and spoil every later slide step,
    // so it is refused before anything changes.
    if (!t || !std::isfinite(x) || !std::isfinite(z))
    {
        WriteLog("Bomb %i: position message names no tile (%i, %i); dropped\n", GetNetId(), col, row);
        return;
    }
    if (exploded)
        return;
    Vantor::Matrix4 m = transform;
    m.SetTranslation(Vantor::Vector3(x, 0.0f, z));
    SetTransform(m);
    // The kick direction is left alone, so a sliding bomb carries on from the corrected place in
    // its own Update.
    MoveToTile(t);
}

void Bomb::HandleExplode(const uint8_t* bytes, size_t length)
{
    if (length < 16)
    {
        WriteLog("Bomb %i: short explode message dropped\n", GetNetId());
        return;
    }
    // Only the host decides explosions.
    if (IsHosting())
    {
        WriteLog("Bomb %i: explode message on the host dropped\n", GetNetId());
        return;
    }
    Vantor::detail::SpanReader r(bytes + 4, length - 4);
    int32_t col = r.I32();
    int32_t row = r.I32();
    int32_t n = r.I32();
    const size_t entries = (length - 16) / 12;
    // The count must fit the bytes received, or the loop below would read past the end. A 40-byte
    // message has room for two entries: a count of 3 is dropped, a count of 1 is accepted and the
    // rest ignored.
    if (n < 0 || static_cast<size_t>(n) > entries)
    {
        WriteLog("Bomb %i: explode message lists %i bombs in %zu bytes; dropped\n", GetNetId(), n, length);
        return;
    }
    Tile* t = BoardTile(col, row);
    if (!t)
    {
        WriteLog("Bomb %i: explode message names no tile (%i, %i); dropped\n", GetNetId(), col, row);
        return;
    }
    if (exploded)
        return;
    // The host's tile replaces the local one first, since the arms spread from it.
    MoveToTile(t);
    fuse = 0;
    WriteLog("explode: moving to a new tile (%i, %i), other tiles: %i\n", t->col, t->row, n);

    Array<Bomb*> chain;
    for (int32_t i = 0; i < n; ++i)
    {
        int32_t id = r.I32();
        int32_t entryCol = r.I32();
        int32_t entryRow = r.I32();
        Tile* entryTile = BoardTile(entryCol, entryRow);
        Bomb* other = dynamic_cast<Bomb*>(FindNetObject(id));
        if (!other)
        {
            WriteLog(
                "Failed to find bomb - this means games our out of sync as the client is missing a bomb!\n");
        }
        else if (!entryTile)
        {
            WriteLog("Bomb %i: explode entry names no tile (%i, %i)\n", id, entryCol, entryRow);
        }
        else if (!other->exploded)
        {
            other->MoveToTile(entryTile);
        }
        if (!entryTile)
            continue;
        // Bombs are collected by tile rather than by id, so one standing here joins the chain even
        // when the id was not found. All entries must be moved before the replay, whose arms find
        // bombs through these lists.
        for (Actor* a : entryTile->actors)
            if (a->Kind() == kKind && a != this)
                AddToSet(chain, static_cast<Bomb*>(a));
    }
    ExplodeReplay(chain);
}
