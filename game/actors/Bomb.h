#pragma once
#include "core/Array.h"
#include "engine/math/Matrix4.h"
#include "game/net/NetObject.h"
#include "game/world/Actor.h"

#include <cstdint>
#include <memory>

class BombView;
class Explosion;
struct Tile;
class ZarnokCharacter;

// A bomb lying on (or sliding over) the board. Only the host, or an offline game, counts the
// fuse and decides the explosion: the arms walk over the tiles, stop at blocks, set off every
// bomb they reach in the same tick and the same Explosion, and the mode rules on every figure in
// the flames. Clients replay the host's explosion message. ActorMgr layer 1 owns it; while it
// lives it stands on exactly one tile's list until it explodes. Main thread only.
class Bomb : public Actor, public NetObject
{
public:
    static constexpr int kKind = kKindBomb;
    static constexpr float kSlideStep = 0.5f;

    // Bomb messages (the first 32-bit field of every payload).
    enum Message : int32_t
    {
        kMessageKick = 0,
        kMessagePosition = 1,
        kMessageExplode = 2,
    };

    // Flame pieces handed to the explosion, one per covered tile.
    enum Piece : int
    {
        kPieceMiddleZ = 0,
        kPieceMiddleX = 1,
        kPieceCentre = 2,
        kPieceEndMinusZ = 3,
        kPieceEndPlusZ = 4,
        kPieceEndMinusX = 5,
        kPieceEndPlusX = 6,
    };

    // The caller guarantees a tile. netId -1: the bomb asks the server or client for an id (it
    // publishes itself when the id arrives). A known id is taken as it is (publish: announce it
    // as if it had just been handed out). Offline there is no id.
    // The bomb must be off every tile's list when it is deleted (it left on exploding, or the
    // round start or the level's unload took it off).
    Bomb(ZarnokCharacter* owner, Tile* tile, int fuse, int range, int32_t netId, bool publish);
    ~Bomb() override;

    bool Update() override;
    void DebugDraw() override;
    int Kind() const override { return kKind; }

    int GetCreateDataSize() override { return 0; }
    void WriteCreateData(uint8_t*) override {}
    // Any length and any values: malformed or impossible messages are dropped with a log line.
    void HandleMessage(const uint8_t* bytes, size_t length, int32_t audience) override;
    const NetClassInfo* GetClassInfo() override { return nullptr; }
    // Publishes the bomb through its owner, and a kick that waited for the id.
    void SetNetId(int32_t id) override;

    // A figure walked into the bomb. Host or offline: true when the bomb can slide that way.
    // A client asks the host and answers true.
    bool Kick(int dx, int dz, ZarnokCharacter* kicker);
    bool IsSliding() const { return kickDx != 0 || kickDz != 0; }
    // The state a joining client is told of: exploded, and the slide direction (unit steps).
    void RestoreState(bool hasExploded, int dx, int dz)
    {
        exploded = hasExploded;
        kickDx = dx;
        kickDz = dz;
    }
    // Off the current tile's list and onto t's. A null tile is refused (the bomb stays put).
    void MoveToTile(Tile* t);

    // The host's and the offline game's explosion (replay false) and a client's chained bombs
    // (replay true). At the root pass null for explosion, tiles and chain.
    void Explode(Explosion* explosion, Array<Tile*>* tiles, Array<Bomb*>* chain, bool replay);
    void ChainExplode(Explosion* explosion, Array<Tile*>* tiles, Array<Bomb*>* chain, bool replay);
    // A client's replay of the host's explosion, with every bomb of the chain.
    void ExplodeReplay(const Array<Bomb*>& chain);

    // The figure is being deleted (its player left): the bomb keeps its colour and player number
    // but never reaches the figure again.
    void ForgetFigure(const ZarnokCharacter* figure);

    // Null when the figure that dropped it has left the match.
    ZarnokCharacter* Owner() const { return owner; }
    // Player number of the figure that dropped it (also after it left).
    int OwnerNumber() const { return ownerNumber; }
    const float* OwnerColour() const { return ownerColour; }
    ZarnokCharacter* LastKicker() const { return lastKicker; }
    Tile* GetTile() const { return tile; }
    int Fuse() const { return fuse; }
    int Range() const { return range; }
    bool Exploded() const { return exploded; }
    int KickDx() const { return kickDx; }
    int KickDz() const { return kickDz; }
    float Scale() const { return scale; }
    // Null where the match is not shown.
    const BombView* View() const { return view.get(); }
    // Where the bomb stands, pulse included (what its model shows).
    const Vantor::Matrix4& Transform() const { return transform; }
    Vantor::Vector3 Position() const { return transform.GetTranslation(); }

private:
    // False where the arm stops.
    bool ProcessTile(Tile* t, int piece, Explosion* explosion, int armCode, Array<Tile*>* tiles,
                     Array<Bomb*>* chain, bool replay);
    void SpreadArms(Explosion* explosion, Array<Tile*>* tiles, Array<Bomb*>* chain, bool replay);
    void Slide(Vantor::Matrix4& m);
    void SetTransform(const Vantor::Matrix4& m);
    void ClampStep(const Vantor::Vector3& pos, Vantor::Vector3& step) const;
    void SendKick();
    void SendExplode(const Array<Bomb*>& chain);
    void HandleKick(const uint8_t* bytes, size_t length);
    // On the host, while a client's kick is handled: whether that client has a figure that
    // could have kicked it, the bomb named on that tile. Logs and refuses the relay when not.
    bool KickFromSenderPossible(const Tile* named) const;
    void HandlePosition(const uint8_t* bytes, size_t length);
    void HandleExplode(const uint8_t* bytes, size_t length);
    void OwnerExploded();

    ZarnokCharacter* owner = nullptr;
    int ownerNumber = -1;
    float ownerColour[3] = {1.0f, 1.0f, 1.0f};
    int fuse = 0;
    bool exploded = false;
    float scale = 1.0f;
    int range = 1;
    std::unique_ptr<BombView> view;
    Vantor::Matrix4 transform;
    Tile* tile = nullptr;
    int kickDx = 0;
    int kickDz = 0;
    bool kickSent = false;
    ZarnokCharacter* lastKicker = nullptr;
};
