// The figure's walk: which held direction is tried in a tick, and one step of it.
#include "game/actors/ActorWorld.h"
#include "game/actors/Bomb.h"
#include "game/actors/FigureBoard.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokController.h"
#include "game/world/Tile.h"

#include <utility>

namespace
{
int Opposite(int d)
{
    return d ^ 1;
}

float Distance(const Vantor::Vector3& a, const Vantor::Vector3& b)
{
    return (a - b).Length();
}

float& AxisOf(Vantor::Vector3& v, bool alongZ)
{
    return alongZ ? v.z : v.x;
}
} // namespace

void ZarnokCharacter::Move()
{
    movedLastTick = moved;
    moved = false;
    // A figure without a tile (no spawn point for its number) has nowhere to walk from.
    if (!tile || !controller)
        return;

    bool tried = false;
    int newDir = -1;
    bool allowed[4] = {true, true, true, true};
    bool held[4] = {};
    for (int d = 0; d < 4; ++d)
        held[d] = controller->IsDirectionHeld(d);
    // Computer players read the board themselves and are not fooled by the reverse pickup.
    if (reversed && controller->IsHuman())
    {
        std::swap(held[0], held[1]);
        std::swap(held[2], held[3]);
    }

    if (moveDir != -1 && held[moveDir])
    {
        for (int d = 0; d < 4; ++d)
            if (held[d])
            {
                moveDir = d;
                break;
            }
        allowed[Opposite(moveDir)] = false;
    }

    // A held side direction is tried before the main one, so a figure turns into a passage as
    // soon as it opens.
    const int sideOrder[4] = {0, 1, 3, 2};
    for (int d : sideOrder)
    {
        if (tried || !allowed[d] || d == moveDir || !held[d])
            continue;
        moved = TryMove(d);
        tried = true;
        newDir = d;
    }

    if (moveDir != -1 && held[moveDir] && (!moved || !nextTile))
    {
        moved = TryMove(moveDir);
        tried = true;
    }

    if (!tried)
        moveDir = -1;
    else if (moveDir == -1)
        moveDir = newDir;

    if (nextTile && tile)
    {
        Vantor::Vector3 pos = Position();
        if (Distance(pos, TilePosition(nextTile)) <= Distance(pos, TilePosition(tile)))
        {
            LeaveTile(tile, this);
            tile = nextTile;
            nextTile = nullptr;
            EnterTile(tile, this);
            board->CollectPickup(tile, this);
        }
    }

    if (controller->IsActionPressed(kDropAction))
        DropBomb();

    Vantor::Quaternion target = Vantor::Quaternion::FromAxisAngle(0.0f, 1.0f, 0.0f, FacingYaw(facing));
    orientation = Vantor::Quaternion::Slerp(orientation, target, 0.4f);
    ApplyOrientation(orientation);
}

void ZarnokCharacter::ApplyOrientation(const Vantor::Quaternion& q)
{
    Vantor::Vector3 pos = Position();
    Vantor::Matrix4 m = Vantor::Matrix4::Scale(0.5f, 0.5f, 0.45f) * Vantor::Matrix4::FromQuaternion(q);
    m.SetTranslation(pos);
    SetTransform(m);
}

bool ZarnokCharacter::TryMove(int d)
{
    const int dx = StepX(d);
    const int dz = StepZ(d);
    const bool alongZ = d == 0 || d == 1;
    Vantor::Vector3 pos = Position();
    float step = (d == 1 || d == 3) ? -speed : speed;
    Vantor::Vector3 centre = TilePosition(tile);

    bool approaching = false;
    switch (d)
    {
    case 0:
        approaching = centre.z > pos.z;
        break;
    case 1:
        approaching = centre.z < pos.z;
        break;
    case 2:
        approaching = centre.x > pos.x;
        break;
    default:
        approaching = centre.x < pos.x;
        break;
    }

    if (!approaching)
    {
        Tile* n = board->TileAt(tile->col + dx, tile->row + dz);
        if (n)
        {
            nextTile = n;
        }
        else
        {
            if (!nextTile)
                return false;
            // Turned back towards the own centre while still heading for the old neighbour.
            Tile* m = board->TileAt(nextTile->col + dx, nextTile->row + dz);
            if (!m || m == tile)
            {
                nextTile = nullptr;
                return false;
            }
        }
    }

    if (nextTile)
    {
        // By index: a kick may change lists, never this one, but the count is read each time.
        for (int i = 0; nextTile && i < nextTile->actors.count; ++i)
        {
            Actor* a = nextTile->actors[i];
            int kind = a->Kind();
            if (kind == Bomb::kKind)
            {
                if (!TryKick(static_cast<Bomb*>(a), dx, dz))
                {
                    nextTile = nullptr;
                    return false;
                }
            }
            else if (kind == kKindBlock)
            {
                nextTile = nullptr;
                return false;
            }
        }
    }

    if (!nextTile && !approaching)
        return false;

    if (nextTile)
    {
        Vantor::Vector3 next = TilePosition(nextTile);
        float& cross = AxisOf(pos, !alongZ);
        float target = AxisOf(next, !alongZ);
        float off = cross - target;
        if (off > speed || off < -speed)
        {
            // Line up with the passage first, without advancing.
            cross += off > 0.0f ? -speed : speed;
            step = 0.0f;
        }
        else
        {
            cross = target;
        }
    }

    AxisOf(pos, alongZ) += step;
    facing = d;
    SetPosition(pos);
    return true;
}
