/*
 * Runs a board figure's life around its walking step: numbering and net registration, respawn, the
 * tick, hits, modifiers, pickups and teleports. For a living figure whose logic runs on this peer,
 * Update lets the controller renew its wishes before Move acts on them; modifiers, gait blend,
 * publishing and the view follow. The tile pointer and the tile's actor list have to change
 * together, so LeaveTile comes before the pointer is overwritten and EnterTile after. Hit takes
 * the figure off the board, and Respawn puts it back with its start values.
 */
#include "game/actors/ZarnokCharacter.h"

#include "core/Log.h"
#include "game/actors/ActorWorld.h"
#include "game/actors/Bomb.h"
#include "game/actors/FigureBoard.h"
#include "game/actors/Modifier.h"
#include "game/actors/ShieldModifier.h"
#include "game/actors/TeleportEffect.h"
#include "game/actors/TileFlash.h"
#include "game/actors/TimedModifiers.h"
#include "game/actors/ZarnokController.h"
#include "game/actors/ZarnokPickup.h"
#include "game/net/NetClient.h"
#include "game/net/NetServer.h"
#include "game/world/ActorMgr.h"
#include "game/world/Tile.h"

#include <algorithm>
#include <cstdlib>

namespace
{
int nextPlayerNumber = 0;
// Lets the destructor see when the last figure is gone, so that numbering starts at 0 again.
int liveFigures = 0;

struct ColourEntry
{
    const char* name;
    float rgb[3];
};

const ColourEntry colours[8] = {
    {"Yellow", {1.0f, 0.95f, 0.05f}}, {"Green", {0.0f, 0.36f, 0.1f}}, {"Blue", {0.15f, 0.2f, 0.9f}},
    {"Cyan", {0.2f, 0.8f, 0.95f}},    {"Red", {0.55f, 0.0f, 0.14f}},  {"Orange", {0.92f, 0.36f, 0.0f}},
    {"Purple", {1.0f, 0.0f, 1.0f}},   {"White", {1.0f, 1.0f, 1.0f}},
};

// The figure model is drawn at this size.
const float modelScale[3] = {0.5f, 0.5f, 0.45f};
// Ticks a full change between standing and walking takes. Respawn starts idleTicks here, so a
// fresh figure that stands still is fully idle at once.
const int blendTicks = 8;

Vantor::Matrix4 ModelScale()
{
    return Vantor::Matrix4::Scale(modelScale[0], modelScale[1], modelScale[2]);
}

// A tile where nothing that matters to a scattered pickup stands.
bool IsFreeTile(const Tile* t)
{
    if (!t)
        return false;
    for (Actor* a : t->actors)
    {
        int k = a->Kind();
        if (k == kKindBlock || k == kKindBomb || k == kKindCharacter || k == kKindPickup)
            return false;
    }
    return true;
}

// Uses the same test as the random search in ScatterPickups, so a true answer means that search
// has a tile it can end on.
bool BoardHasFreeTile(const FigureBoard& board)
{
    for (int row = 0; row < board.Length(); ++row)
        for (int col = 0; col < board.Width(); ++col)
            if (IsFreeTile(board.TileAt(col, row)))
                return true;
    return false;
}
} // namespace

// Registration comes before the net id, because IsNetworked is asked only once a server or client
// had its chance to take the figure. The Respawn call inside the constructor runs this class's own
// version and publishes nothing, as the figure has not moved yet.
ZarnokCharacter::ZarnokCharacter(int colourIndex_, ZarnokController* controller_, int number_,
                                 FigureBoard* board_)
    : Character(controller_), colourIndex(colourIndex_), currentColourIndex(colourIndex_),
      board(board_ ? board_ : &FigureBoard::Current())
{
    ++liveFigures;
    if (number_ == -1)
    {
        number = nextPlayerNumber++;
    }
    else
    {
        // A given number pushes the counter past itself: number 5 with the counter at 2 leaves it
        // at 6, while number 1 leaves it at 2.
        number = number_;
        if (nextPlayerNumber < number + 1)
            nextPlayerNumber = number + 1;
    }
    if (NetServer* server = NetServer::Get())
        server->Register(this, false, false);
    else if (NetClient* client = NetClient::Get())
        client->Register(this, false, false);
    if (IsNetworked())
        netId = number + kNetIdBase;

    ColourOf(colourIndex, colour);
    teamTag.SetColour(colour);
    colourName = ColourName(colourIndex);

    // Where a view starts the walk and idle cycles: drawn whether a view comes or not, so a
    // headless match takes the draws a shown one does.
    stridePhases[0] = std::rand();
    stridePhases[1] = std::rand();
    Respawn();

    // Respawn writes only the translation, so the drawing scale is put in here; Move later
    // rebuilds the whole matrix, scale included.
    SetTransform(ModelScale() * transform);
}

ZarnokCharacter::~ZarnokCharacter()
{
    // The tile's list must drop its pointer to the figure before the memory goes.
    Detach();
    // The counter stays a number a new figure can have, however the numbers were given.
    --liveFigures;
    nextPlayerNumber = liveFigures <= 0 ? 0 : std::max(nextPlayerNumber - 1, 0);
    // Bombs outlive a figure whose player left; they must not reach back into it.
    if (ActorMgr* actors = GetActorMgr())
        if (actors->LayerCount() > ActorMgr::kBombs)
            for (Actor* a : actors->Layer(ActorMgr::kBombs))
                if (a->Kind() == Bomb::kKind)
                    static_cast<Bomb*>(a)->ForgetFigure(this);
    SetView(nullptr);
}

void ZarnokCharacter::SetView(std::unique_ptr<FigureObserver> v)
{
    // The tag gets the new pointer first: after the move v is empty, and the assignment deletes
    // the old view, which the tag must no longer point to by then.
    teamTag.SetObserver(v.get());
    view = std::move(v);
}

int ZarnokCharacter::NextPlayerNumber()
{
    return nextPlayerNumber;
}

int ZarnokCharacter::StepX(int d)
{
    return d == 2 ? 1 : d == 3 ? -1 : 0;
}

int ZarnokCharacter::StepZ(int d)
{
    return d == 0 ? 1 : d == 1 ? -1 : 0;
}

float ZarnokCharacter::FacingYaw(int d)
{
    // Degrees converted with the game's own factor, not the exact pi / 180.
    switch (d)
    {
    case 0:
        return -90.0f * 0.01745f;
    case 1:
        return 90.0f * 0.01745f;
    case 3:
        return 180.0f * 0.01745f;
    // Direction 2 (+x) is the zero yaw and shares this answer with any index outside 0 to 3.
    default:
        return 0.0f;
    }
}

const char* ZarnokCharacter::ColourName(int index)
{
    return index >= 0 && index < 8 ? colours[index].name : "?";
}

bool ZarnokCharacter::ColourOf(int index, float rgb[3])
{
    if (index < 0 || index >= 8)
        return false;
    for (int i = 0; i < 3; ++i)
        rgb[i] = colours[index].rgb[i];
    return true;
}

bool ZarnokCharacter::RunsLogic() const
{
    return !IsNetworked() || IsOwnedLocally();
}

Vantor::Vector3 ZarnokCharacter::Position() const
{
    return transform.GetTranslation();
}

void ZarnokCharacter::SetPosition(const Vantor::Vector3& p)
{
    Vantor::Matrix4 m = transform;
    m.SetTranslation(p);
    SetTransform(m);
}

void ZarnokCharacter::SetTransform(const Vantor::Matrix4& m)
{
    transform = m;
    if (view)
        view->Moved();
}

void ZarnokCharacter::Respawn()
{
    Character::Respawn();
    // Goes before the resets below, so the start values stand whatever deleting a modifier does to
    // them.
    DeleteModifiers();
    reversed = false;
    canKick = false;
    maxBombs = 1;
    flameRange = 1;
    fuseTicks = 50;
    bombsOut = 0;
    facing = 1;
    // The same angle as FacingYaw(1), so the model already looks along the facing set above and
    // does not turn on the first tick.
    orientation = Vantor::Quaternion::FromAxisAngle(0.0f, 1.0f, 0.0f, 90.0f * 0.01745f);
    walkTicks = 0;
    idleTicks = blendTicks;
    speed = 0.4f;
    for (int& c : collected)
        c = 0;

    LeaveTile(tile, this);
    // May be null when the board has no spawn tile for the number; the figure then stands on no
    // list, and Move returns early.
    tile = board->SpawnTile(number);
    nextTile = nullptr;
    if (tile)
    {
        EnterTile(tile, this);
        SetPosition(TilePosition(tile));
    }

    if (view)
        view->Respawned();
    SetColour(colourIndex);
    teamTag.SetTeam(colourIndex);
    PublishMovement();
}

bool ZarnokCharacter::Update()
{
    if (IsDead())
        return true;
    if (RunsLogic())
    {
        if (controller)
            controller->Update(this);
        Move();
    }
    // Runs on every peer, unlike the block above, so modifiers and gait also advance for figures
    // moved by messages.
    UpdateModifiers();
    UpdateGait();
    PublishMovement();
    if (view)
        view->Stepped();
    return true;
}

void ZarnokCharacter::UpdateModifiers()
{
    const bool logicHere = RunsLogic();
    for (int i = 0; i < modifiers.count; ++i)
    {
        Modifier* m = modifiers[i];
        // Only the peer that moves the figure drops a diseased figure's bombs.
        if (m->Kind() == DiseaseModifier::kKind && !logicHere)
            continue;
        if (m->Update())
            continue;
        // The modifier may have been taken off already (a respawn from inside its update).
        if (modifiers.Remove(m))
        {
            delete m;
            --i;
        }
    }
}

void ZarnokCharacter::UpdateGait()
{
    if (!moved)
    {
        ++idleTicks;
        walkTicks = 0;
        // The two weights add up to 1. In the walking branch, the third moving tick gives 3/8 =
        // 0.375 walk and 0.625 idle, and from the eighth on it is 1 and 0.
        idleWeight = static_cast<float>(idleTicks < blendTicks ? idleTicks : blendTicks) / blendTicks;
        walkWeight = 1.0f - idleWeight;
    }
    else
    {
        ++walkTicks;
        idleTicks = 0;
        walkWeight = static_cast<float>(walkTicks < blendTicks ? walkTicks : blendTicks) / blendTicks;
        idleWeight = 1.0f - walkWeight;
    }
}

// Sends an ordinary state on every moving tick, one final state on the tick the figure stops, and
// nothing while it stands. It relies on Move having set moved and movedLastTick for this tick.
void ZarnokCharacter::PublishMovement()
{
    if (!IsNetworked() || !IsOwnedLocally())
        return;
    if (movedLastTick && !moved)
        SendState(true);
    else if (moved)
        SendState(false);
}

bool ZarnokCharacter::Hit(Character* attacker)
{
    if (!tile)
        return false;
    // Made before the shield is looked for, so an absorbed hit shows the effect too.
    if (ActorMgr* actors = GetActorMgr())
        actors->Make<DeathEffect>(ActorMgr::kEffects, tile, colour);

    if (Modifier* shield = FindModifier(ShieldModifier::kKind))
    {
        RemoveModifier(shield);
        delete shield;
        if (IsHosting())
        {
            SendFields({kMessageShieldLost});
        }
        return false;
    }

    // The laugh is rolled whether anyone hears it: the match takes the same draws shown or not.
    const int voice = std::rand() % 3;
    if (view)
        view->Died(voice);

    // Must come before Detach: while the figure is still on its tile, that tile does not count as
    // free and gets no pickup.
    ScatterPickups();
    if (attacker == this)
        ++suicides;
    else
        ++deaths;
    Detach();
    health = 0;

    SendFields({kMessageOut});
    return true;
}

void ZarnokCharacter::ScatterPickups()
{
    // Where a figure's pickups land is the host's roll (or the offline game's), whoever owns
    // the figure: the host places them and tells every peer.
    if (IsJoined())
        return;
    const int width = board->Width();
    const int length = board->Length();
    if (width <= 0 || length <= 0)
        return;
    for (int k = 0; k < kPickupKinds; ++k)
    {
        for (int n = 0; n < collected[k]; ++n)
        {
            // A full board would keep the search below going for ever.
            if (!BoardHasFreeTile(*board))
            {
                WriteLog("No free tile left for the pickups of player %i\n", number);
                return;
            }
            Tile* t = nullptr;
            do
            {
                // Two statements fix the order of the draws, row first and then column; as
                // arguments of one call their order would be up to the compiler. On a board 13
                // wide and 11 long, draws of 25 and 30 give row 3 and column 4.
                int a = std::rand();
                int b = std::rand();
                t = board->TileAt(b % width, a % length);
            } while (!IsFreeTile(t));
            CreatePickup(k, t->col, t->row);
        }
    }
}

void ZarnokCharacter::CreatePickup(int kind, int col, int row)
{
    Tile* t = board->TileAt(col, row);
    if (!t || kind < 0 || kind >= kPickupKinds)
    {
        WriteLog("Player %i: no pickup of kind %i on tile (%i, %i)\n", number, kind, col, row);
        return;
    }
    ZarnokPickup::Create(kind, t);
    SendFields({kMessagePickupPlaced, kind, col, row});
}

void ZarnokCharacter::DropBomb()
{
    if (!tile || bombsOut >= maxBombs || TileHolds(tile, Bomb::kKind))
        return;
    if (view)
        view->BombDropped();
    // Takes one of the maxBombs places, which BombExploded gives back. With maxBombs at 1, further
    // presses do nothing until that bomb has gone off.
    ++bombsOut;
    if (ActorMgr* actors = GetActorMgr())
        actors->Make<Bomb>(ActorMgr::kBombs, this, tile, fuseTicks, flameRange, -1, false);
}

// A false answer blocks the walk: TryMove then gives up the neighbouring tile and the figure stays
// where it is.
bool ZarnokCharacter::TryKick(Bomb* bomb, int dx, int dz)
{
    if (!canKick || !bomb || bomb->LastKicker() == this)
        return false;
    bool r = bomb->Kick(dx, dz, this);
    if (r && view)
        view->Kicked();
    return r;
}

void ZarnokCharacter::BombExploded()
{
    // Respawn zeroes the count, so a bomb dropped earlier may go off afterwards; without the test
    // the count would reach -1 and allow one bomb too many.
    if (bombsOut > 0)
        --bombsOut;
}

void ZarnokCharacter::CountKill(Character* victim)
{
    if (victim != this)
        ++kills;
}

void ZarnokCharacter::SetColour(int index)
{
    currentColourIndex = index;
    ColourOf(index, colour);
}

void ZarnokCharacter::SetTile(Tile* newTile, bool keepPosition)
{
    LeaveTile(tile, this);
    tile = newTile;
    // A neighbour the figure was walking towards belongs to the old place; if kept, Move could
    // hand the figure over to it.
    nextTile = nullptr;
    EnterTile(tile, this);
    if (!keepPosition && tile)
        SetPosition(TilePosition(tile));
}

// Can run twice, first from Hit and later from the destructor; the second time the tile is already
// null and the modifier list empty.
void ZarnokCharacter::Detach()
{
    LeaveTile(tile, this);
    DeleteModifiers();
    tile = nullptr;
    nextTile = nullptr;
    if (view)
        view->Detached();
    teamTag.Hide();
}

Modifier* ZarnokCharacter::FindModifier(int kind) const
{
    for (Modifier* m : modifiers)
        if (m->Kind() == kind)
            return m;
    return nullptr;
}

void ZarnokCharacter::RemoveModifier(Modifier* modifier)
{
    modifiers.Remove(modifier);
}

void ZarnokCharacter::DeleteModifiers()
{
    while (modifiers.count > 0)
    {
        // Each modifier leaves the list before it is deleted, so code run by its destructor cannot
        // find it there, and the count is read afresh each round.
        Modifier* m = modifiers[0];
        modifiers.RemoveAt(0);
        delete m;
    }
}

void ZarnokCharacter::OnPickup(ZarnokPickup* pickup)
{
    SendState(true);
    int kind = pickup ? pickup->PickupKind() : kPickupNone;
    // The per-kind count is what ScatterPickups later puts back on the board. A null pickup or a
    // kind out of range raises only the total below.
    if (kind >= 0 && kind < kPickupKinds)
        ++collected[kind];
    WriteLog("about to play pick up sound\n");
    if (view)
        view->PickedUp();
    WriteLog("now playing\n");
    ++pickupsCollected;
}

void ZarnokCharacter::TeleportSwap(ZarnokCharacter* other, Tile* otherTile, Tile* myTile)
{
    // A figure out of the round stays off the board, whatever a late message says.
    if (!other || IsDead() || other->IsDead())
        return;
    if (!otherTile && !myTile)
    {
        Tile* ot = other->tile;
        SendFields({kMessageTeleport, other->number, ot ? ot->col : -1, ot ? ot->row : -1,
                    tile ? tile->col : -1, tile ? tile->row : -1});
    }
    // Both tiles are held in locals because the first SetTile below overwrites other's tile. With
    // this figure on (1, 1) and other on (5, 3), a is (5, 3) and b is (1, 1).
    Tile* a = otherTile ? otherTile : other->tile;
    Tile* b = myTile ? myTile : tile;
    // Both figures land on tile centres; a figure out of the round has nowhere to go.
    if (!a || !b)
        return;
    // SetTile does not collect, so the pickups are cleared from both tiles before the figures
    // land; neither figure gains them.
    board->RemovePickups(a);
    board->RemovePickups(b);
    ActorMgr* actors = GetActorMgr();
    // A figure that drew itself stays where it is and only shows the effect.
    if (other == this)
    {
        const float white[3] = {1.0f, 1.0f, 1.0f};
        if (actors)
            actors->Make<TeleportEffect>(ActorMgr::kEffects, tile, nullptr, colour, white);
    }
    else
    {
        other->SetTile(b, false);
        SetTile(a, false);
        if (actors)
            actors->Make<TeleportEffect>(ActorMgr::kEffects, a, b, other->colour, colour);
    }
}

void ZarnokCharacter::DebugDraw()
{
    if (view)
        view->DrawDebug();
}
