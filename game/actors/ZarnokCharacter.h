#pragma once
#include "core/Array.h"
#include "engine/math/Matrix4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "game/actors/Character.h"
#include "game/actors/FigureObserver.h"
#include "game/actors/TeamTag.h"
#include "game/net/NetObject.h"
#include "game/world/LevelFile.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

class Bomb;
class FigureBoard;
class Modifier;
struct Tile;
class ZarnokPickup;

// The player figure: walks the board tile by tile, drops and kicks bombs, takes pickups, carries
// timed modifiers and keeps the match statistics of its player. Whoever drives it (keyboard,
// joystick, computer, a remote peer) speaks through its controller. On a network the peer that
// owns it runs its logic and publishes its state; every other peer applies its messages.
//
// The game owns the figure and its controller and lists the figure in ActorMgr layer 0. While in
// the round the figure stands on exactly one tile's list; out of the round it stands on none,
// shows nothing and carries no modifiers. The figure loads, draws and plays nothing: a view
// (SetView) follows it for that, and a headless match has none. Main thread only.
class ZarnokCharacter : public Character, public NetObject
{
public:
    static constexpr int kKind = kKindCharacter;
    // The model a figure is shown with, named to the peers in its create data.
    static constexpr const char* kModel = "character.mdl";
    static constexpr int kMaxBombs = 500;
    static constexpr int kMaxFlameRange = 500;
    // Ticks a bomb of a figure burns at most (every figure drops bombs with this fuse).
    static constexpr int kMaxFuse = 50;
    static constexpr int kPickupKinds = kPickupKindCount;
    static constexpr int kDropAction = 4;
    // Net ids of figures are the player number plus this.
    static constexpr int kNetIdBase = 10;

    // Figure messages (the first 32-bit field of every payload).
    enum Message : int32_t
    {
        kMessageState = 0,
        kMessageBombDropped = 1,
        kMessageOut = 2,
        kMessageTeleport = 3,
        kMessagePickupPlaced = 4,
        kMessageShieldLost = 5,
    };

    // number -1 takes the next free player number. Registers with the server or client when one
    // exists (net id number + 10, never announced), then respawns onto the spawn tile of its
    // number when a level is loaded. board null: the process's board (FigureBoard::Current);
    // otherwise borrowed, and it must outlive the figure.
    ZarnokCharacter(int colourIndex, ZarnokController* controller, int number = -1,
                    FigureBoard* board = nullptr);
    // Leaves the board, tells every bomb still in play that its owner is gone, then deletes the
    // view.
    ~ZarnokCharacter() override;

    // The view that shows the figure from now on (null: none), owned by the figure. It is told
    // every change as it happens; what happened before it came (the first respawn) it reads
    // from the figure when it is made.
    void SetView(std::unique_ptr<FigureObserver> view);
    FigureObserver* View() const { return view.get(); }

    bool Update() override;
    // The view's debug lines.
    void DebugDraw() override;
    int Kind() const override { return kKind; }
    void Move() override;
    // Back to the start values on the spawn tile of its number (bombs, range, speed, pickups,
    // modifiers, colour, team).
    void Respawn() override;
    // An explosion reached the figure. A shield absorbs the hit (false); otherwise the figure
    // scatters its pickups, leaves the round and true is returned. False for a figure already
    // out.
    bool Hit(Character* attacker) override;

    int GetCreateDataSize() override;
    void WriteCreateData(uint8_t* dest) override;
    // Any length and any values: malformed or impossible messages are dropped with a log line.
    void HandleMessage(const uint8_t* bytes, size_t length, int32_t audience) override;
    const NetClassInfo* GetClassInfo() override { return nullptr; }

    // A bomb on the own tile when one is left and none lies there yet.
    void DropBomb();
    // Walking into a bomb: true when the figure kicked it away (it may kick each bomb once).
    bool TryKick(Bomb* bomb, int dx, int dz);
    // One of its bombs went off.
    void BombExploded();
    // Deathmatch credit; a suicide counts nothing.
    void CountKill(Character* victim);
    // The colour worn now: 0-7 set the body colour, any other index only the number.
    void SetColour(int index);
    // Moves the figure onto the tile's list (null: onto none); unless keepPosition the model
    // moves to the tile's centre.
    void SetTile(Tile* newTile, bool keepPosition);
    // Off the board: no tile, no modifiers, nothing shown.
    void Detach() override;
    // Swaps places with other (this is the figure the teleport chose). Without tiles the swap
    // is decided here and published; from a message the tiles are given.
    void TeleportSwap(ZarnokCharacter* other, Tile* otherTile, Tile* myTile);
    // A pickup that counts was taken: statistics, sound, a reliable state message.
    void OnPickup(ZarnokPickup* pickup);
    // Puts every collected pickup back on free tiles, giving up on the rest when no free tile
    // is left.
    void ScatterPickups();
    void CreatePickup(int kind, int col, int row);
    void SendState(bool final);
    void SendBombDropped(int32_t id, Bomb* bomb);

    // Whether this peer runs the figure's movement and controller (owned here, or offline).
    bool RunsLogic() const;
    // The first carried modifier of the kind code, or null.
    Modifier* FindModifier(int kind) const;
    // Takes the modifier off the list (it is not deleted).
    void RemoveModifier(Modifier* modifier);
    // Called by every Modifier constructor.
    void AddModifier(Modifier* modifier) { modifiers.Push(modifier); }
    const Array<Modifier*>& Modifiers() const { return modifiers; }

    Vantor::Vector3 Position() const;
    void SetPosition(const Vantor::Vector3& p);
    // Where the model stands, turned and scaled as it is drawn.
    const Vantor::Matrix4& Transform() const { return transform; }
    void SetTransform(const Vantor::Matrix4& m);

    Tile* GetTile() const { return tile; }
    Tile* NextTile() const { return nextTile; }
    int Facing() const { return facing; }
    int MoveDir() const { return moveDir; }
    bool Moved() const { return moved; }
    // How far the gait has blended from standing to walking: the weights the view gives its
    // walk and idle tracks.
    float WalkWeight() const { return walkWeight; }
    float IdleWeight() const { return idleWeight; }
    // Two draws of the game's random stream taken when the figure was made, from which the view
    // picks where its walk and idle cycles start; drawn here, so a match takes the same draws
    // whether it is shown or not.
    int StridePhase(int track) const { return stridePhases[track == 0 ? 0 : 1]; }
    const Vantor::Quaternion& Orientation() const { return orientation; }
    int Number() const { return number; }
    int Team() const { return teamTag.Team(); }
    const int* Collected() const { return collected; }
    FigureBoard& Board() const { return *board; }

    // Direction d's tile step: 0 +z, 1 -z, 2 +x, 3 -x.
    static int StepX(int d);
    static int StepZ(int d);
    // Yaw of the facing direction about the vertical axis.
    static float FacingYaw(int d);
    // "Yellow" .. "White" for 0-7, "?" otherwise.
    static const char* ColourName(int index);
    // False (rgb unchanged) outside 0-7.
    static bool ColourOf(int index, float rgb[3]);
    // The process-wide counter of player numbers.
    static int NextPlayerNumber();

    // Match state, read and written by the game modes, the results page and the pickups.
    int bombsOut = 0;
    int maxBombs = 1;
    int flameRange = 1;
    int fuseTicks = 50;
    float speed = 0.4f;
    bool canKick = false;
    bool reversed = false;
    float colour[3] = {1.0f, 1.0f, 1.0f};
    std::string colourName;
    int wins = 0;
    int kills = 0;
    int pickupsCollected = 0;
    int deaths = 0;
    int suicides = 0;
    std::string modelName = kModel;
    int colourIndex = 0;
    int currentColourIndex = 0;
    TeamTag teamTag;

private:
    bool TryMove(int d);
    // The turned, scaled model at its current position.
    void ApplyOrientation(const Vantor::Quaternion& q);
    void UpdateModifiers();
    void UpdateGait();
    void PublishMovement();
    void DeleteModifiers();
    void SendMessage(const void* bytes, size_t length, int channel);
    // A reliable message of 32-bit fields.
    void SendFields(std::initializer_list<int32_t> fields);
    void HandleState(const uint8_t* bytes, size_t length);
    void HandleBombDropped(const uint8_t* bytes, size_t length);
    void HandleTeleport(const uint8_t* bytes, size_t length);
    void HandlePickupPlaced(const uint8_t* bytes, size_t length);
    void HandleShieldLost();

    int number = 0;
    int facing = 1;
    int moveDir = -1;
    Vantor::Quaternion orientation;
    Tile* tile = nullptr;
    Tile* nextTile = nullptr;
    FigureBoard* board = nullptr;
    std::unique_ptr<FigureObserver> view;
    int stridePhases[2] = {};
    bool movedLastTick = false;
    bool moved = false;
    int walkTicks = 0;
    int idleTicks = 8;
    float walkWeight = 0.0f;
    float idleWeight = 1.0f;
    Array<Modifier*> modifiers;
    int collected[kPickupKinds] = {};
    Vantor::Matrix4 transform;
};
