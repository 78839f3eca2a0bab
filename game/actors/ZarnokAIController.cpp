/*
 * Plays a figure by random choices weighed against the tiles around it. Each update clears the
 * bomb wish, keeps or picks a target and advances two random timers, then ShouldDecide says
 * whether Decide may set new wishes. Wishes 0 to 3 are held directions and 4 is the bomb;
 * directions stay set between decisions, which keeps the figure walking. The mode shifts between
 * roaming, fleeing and waiting, and both ShouldDecide and Decide change it.
 */
#include "game/actors/ZarnokAIController.h"

#include "game/actors/ActorHost.h"
#include "game/actors/Bomb.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/world/ActorMgr.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
const int kBombWish = 4;
// Neighbour steps by direction: 0 = +z, 1 = -z, 2 = +x, 3 = -x.
const int stepCol[4] = {0, 0, 1, -1};
const int stepRow[4] = {1, -1, 0, 0};
const int opposite[4] = {1, 0, 3, 2};

// The direction indexes the step tables unchecked, so it must be 0 to 3. Without a board or a
// start tile the result is null, which ClassifyTile reads as kNothing.
const Tile* Neighbour(const Tile* tile, int d, int steps = 1)
{
    ZarnokEnvironmentMgr* env = ZarnokEnvironmentMgr::Get();
    if (!env || !tile)
        return nullptr;
    return env->GetTile(tile->col + stepCol[d] * steps, tile->row + stepRow[d] * steps);
}

// Figures the match still holds; a pointer not in this list may point at freed memory and is
// never followed.
bool InMatch(const ZarnokCharacter* figure)
{
    ActorHost* host = GetActorHost();
    if (!host || !figure)
        return false;
    for (int i = 0; i < host->FigureCount(); ++i)
        if (host->Figure(i) == figure)
            return true;
    return false;
}

float Distance(const Vantor::Vector3& a, const Vantor::Vector3& b)
{
    return (a - b).Length();
}
} // namespace

ZarnokAIController::ZarnokAIController()
{
    // Creates indices 0 to 4 up front, since SetWish ignores an index that does not exist and the
    // decision code writes to them directly.
    for (int i = 0; i < 5; ++i)
        wishes.Push(false);
    coin = std::rand() % 2;
}

bool ZarnokAIController::IsDirectionHeld(int direction)
{
    // The bound is 4 and not the wish count, so that the bomb wish at index 4 cannot pass for a
    // direction.
    return direction >= 0 && direction < 4 && wishes[direction];
}

bool ZarnokAIController::IsActionPressed(int action)
{
    return action >= 0 && action < wishes.Count() && wishes[action];
}

void ZarnokAIController::SetWish(int i, bool on)
{
    if (i >= 0 && i < wishes.Count())
        wishes[i] = on;
}

bool ZarnokAIController::AnyWish() const
{
    for (int i = 0; i < wishes.Count(); ++i)
        if (wishes[i])
            return true;
    return false;
}

void ZarnokAIController::Update(Character* character)
{
    ZarnokCharacter* figure = static_cast<ZarnokCharacter*>(character);
    wishes[kBombWish] = false;
    target = FindTarget(figure);
    // Draws a new coin on every 101st update; EscapeDirection uses it to choose between the
    // longest and the second longest run.
    if (++coinTimer > 100)
    {
        coin = std::rand() % 2;
        coinTimer = 0;
    }
    // Adds 0, 1 or 2 per tick, about 1 on average, so roughly every 100 ticks the figure goes back
    // to roaming, even out of fleeing or waiting.
    calm += std::rand() % 3;
    if (calm > 100)
    {
        mode = kRoam;
        calm = 0;
    }
    // A figure between tiles has no tile to read the board from.
    if (!figure->GetTile())
        return;
    if (ShouldDecide(figure))
        Decide(figure);
}

ZarnokCharacter* ZarnokAIController::FindTarget(ZarnokCharacter* figure)
{
    // Must come before the next test, which reads through the pointer and so needs a figure the
    // match still holds.
    if (target && !InMatch(target))
        target = nullptr;
    // A living opponent stays the target even when another one comes nearer.
    if (target && !target->IsDead() && target->Team() != figure->Team())
        return target;

    ActorHost* host = GetActorHost();
    if (!host)
        return nullptr;
    ZarnokCharacter* best = nullptr;
    float bestDistance = 0.0f;
    Vantor::Vector3 here = figure->Position();
    for (int i = 0; i < host->FigureCount(); ++i)
    {
        ZarnokCharacter* other = host->Figure(i);
        if (other == figure || other->IsDead() || other->Team() == figure->Team())
            continue;
        float d = Distance(here, other->Position());
        if (!best || d < bestDistance)
        {
            best = other;
            bestDistance = d;
        }
    }
    return best;
}

bool ZarnokAIController::ShouldDecide(ZarnokCharacter* figure)
{
    if (!figure->NextTile())
        return true;
    int r = std::rand();
    // A figure that holds no direction still gets a decision in about 6 of 100 ticks, so it does
    // not stand forever.
    if (!AnyWish() && r % 100 < 6)
        return true;
    Vantor::Vector3 pos = figure->Position();
    const Vantor::Vector3& centre = figure->GetTile()->position;
    // A walking figure keeps its direction until it is within one step of the tile's centre along
    // its axis. At speed 0.4, an offset of 0.5 returns false here, while 0.3 goes on to the danger
    // test.
    if ((wishes[0] || wishes[1]) && std::fabs(pos.z - centre.z) > figure->speed)
        return false;
    if ((wishes[2] || wishes[3]) && std::fabs(pos.x - centre.x) > figure->speed)
        return false;
    if (IsTileDangerous(figure, figure->GetTile()) ||
        (figure->NextTile() && IsTileDangerous(figure, figure->NextTile())))
    {
        mode = kFlee;
        return true;
    }
    return false;
}

void ZarnokAIController::Decide(ZarnokCharacter* figure)
{
    // Starts from no wishes, so each return below that sets none leaves the figure standing still.
    for (int i = 0; i < wishes.Count(); ++i)
        wishes[i] = false;
    const Tile* tile = figure->GetTile();
    int here = ClassifyTile(tile, figure);

    bool open[4] = {false, false, false, false};
    bool danger[4] = {false, false, false, false};
    bool blockNear = false;
    static const int lookOrder[4] = {2, 3, 0, 1};
    for (int d : lookOrder)
    {
        const Tile* n = Neighbour(tile, d);
        int c = ClassifyTile(n, figure);
        // Bombs, blocks and missing tiles stay closed; a tile with another figure on it counts as
        // passable.
        open[d] = c == kFree || c == kFigure || c == kPickup;
        if (c == kBlock)
            blockNear = true;
        if (open[d] && IsTileDangerous(figure, n))
            danger[d] = true;
    }

    if (mode == kFlee || mode == kWait)
    {
        if (IsTileDangerous(figure, tile))
        {
            // Takes the first passable neighbour out of danger, in direction order. If there is
            // none, EscapeDirection looks further along each line than one tile.
            for (int d = 0; d < 4; ++d)
                if (open[d] && !danger[d])
                {
                    wishes[d] = true;
                    return;
                }
            wishes[EscapeDirection(tile, figure)] = true;
            return;
        }
        mode = kWait;
        int r = std::rand();
        // Out of danger, the figure waits without a wish and has a 1 in 50 chance per decision to
        // roam again. One with maxBombs at 0 roams at once.
        if (r % 50 != 0 && figure->maxBombs != 0)
            return;
        mode = kRoam;
    }

    for (int d = 0; d < 4; ++d)
        if (danger[d])
        {
            // With danger next to it, the figure gives up bombing a block in 79 of 100 cases (21
            // to 99); an opponent in line can still prompt a bomb.
            if (std::rand() % 100 > 20)
                blockNear = false;
            break;
        }

    if ((blockNear || EnemyInLine(figure)) && here != kBomb)
    {
        int r = std::rand();
        if (r % 100 > 49)
        {
            wishes[kBombWish] = true;
            // Leaves the draw at the end nothing to pick, so the figure holds no direction while
            // it drops the bomb.
            for (bool& o : open)
                o = false;
        }
    }

    auto openCount = [&open]()
    {
        int n = 0;
        for (bool o : open)
            n += o ? 1 : 0;
        return n;
    };
    if (openCount() > 1 && mode == kRoam)
        SteerTowardTarget(figure, open);
    // Counted again because steering may have closed directions. Turning back is ruled out only
    // while another way remains, and the mask keeps the index within 0 to 3.
    if (openCount() > 1 && mode == kRoam)
        open[opposite[figure->Facing() & 3]] = false;

    // The limit ends the loop when nothing is open. With one open direction, all 20 draws miss in
    // about 0.3 percent of cases, and the figure then stands until a later decision.
    for (int i = 0; i < 20; ++i)
    {
        int d = std::rand() % 4;
        if (open[d])
        {
            wishes[d] = true;
            return;
        }
    }
}

void ZarnokAIController::SteerTowardTarget(ZarnokCharacter* figure, bool open[4])
{
    if (!target || !InMatch(target))
        return;
    Vantor::Vector3 v = target->Position() - figure->Position();
    float length = v.Length();
    // Two figures on the same spot give length 0; skipping the division leaves a zero vector,
    // which closes no direction.
    if (length > 0.0f)
        v = v * (1.0f / length);
    float z = v.z;
    float x = v.x;
    int count = 0;
    for (int d = 0; d < 4; ++d)
        count += open[d] ? 1 : 0;
    // Each test closes the direction leading away from the target along one axis.
    const struct
    {
        // 0.707 is about the cosine of 45 degrees. For a target 3 away in x and 4 in z at equal
        // height, the unit vector is (0.6, 0.8), so only direction 1, away in z, is closed.
        bool applies;
        int close;
    } rules[4] = {{z >= 0.707f, 1}, {z <= -0.707f, 0}, {x >= 0.707f, 3}, {x <= -0.707f, 2}};
    for (const auto& rule : rules)
    {
        // Keeps at least one direction open, so steering alone cannot strand the figure.
        if (count <= 1)
            return;
        if (rule.applies && open[rule.close])
        {
            open[rule.close] = false;
            --count;
        }
    }
}

int ZarnokAIController::ClassifyTile(const Tile* tile, const ZarnokCharacter* self) const
{
    if (!tile)
        return kNothing;
    // The first actor in the list with a matching kind decides. The asking figure is skipped, so
    // its own tile shows what else lies there.
    for (Actor* a : tile->actors)
    {
        switch (a->Kind())
        {
        case kKindBomb:
            return kBomb;
        case kKindBlock:
            return kBlock;
        case kKindCharacter:
            if (a != self)
                return kFigure;
            break;
        case kKindPickup:
            return kPickup;
        default:
            break;
        }
    }
    return kFree;
}

bool ZarnokAIController::IsTileDangerous(const ZarnokCharacter* figure, const Tile* tile) const
{
    ActorMgr* actors = GetActorMgr();
    if (!actors || !tile)
        return false;
    for (Actor* a : actors->Layer(ActorMgr::kBombs))
    {
        if (a->Kind() != kKindBomb)
            continue;
        const Bomb* bomb = static_cast<const Bomb*>(a);
        const Tile* at = bomb->GetTile();
        if (!at)
            continue;
        if (at == tile)
            return true;
        // n is the distance and d the direction from the bomb to the tile. With the bomb at row 2,
        // the tile at row 5 and range 3, n is 3 and d is 0; d stays -1 when the bomb is out of
        // line or range.
        int n = 0;
        int d = -1;
        if (at->col == tile->col && std::abs(at->row - tile->row) <= bomb->Range())
        {
            n = std::abs(at->row - tile->row);
            d = tile->row > at->row ? 0 : 1;
        }
        else if (at->row == tile->row && std::abs(at->col - tile->col) <= bomb->Range())
        {
            n = std::abs(at->col - tile->col);
            d = tile->col > at->col ? 2 : 3;
        }
        if (d < 0)
            continue;
        for (int k = 1; k <= n; ++k)
        {
            int c = ClassifyTile(Neighbour(at, d, k), figure);
            if (c == kNothing || c == kBlock)
                return false;
        }
        return true;
    }
    return false;
}

bool ZarnokAIController::EnemyInLine(const ZarnokCharacter* figure) const
{
    ActorMgr* actors = GetActorMgr();
    if (!actors || !figure->GetTile())
        return false;
    const Tile* tile = figure->GetTile();
    for (Actor* a : actors->Layer(ActorMgr::kCharacters))
    {
        if (a == figure || a->Kind() != kKindCharacter)
            continue;
        const ZarnokCharacter* other = static_cast<const ZarnokCharacter*>(a);
        if (!other->GetTile())
            continue;
        int n = 0;
        if (other->GetTile()->col == tile->col)
            n = std::abs(other->GetTile()->row - tile->row);
        else if (other->GetTile()->row == tile->row)
            n = std::abs(other->GetTile()->col - tile->col);
        else
            continue;
        // The range itself is excluded: with flameRange 3, a figure 2 tiles away counts and one 3
        // tiles away does not.
        if (n < figure->flameRange)
            return true;
    }
    return false;
}

int ZarnokAIController::EscapeDirection(const Tile* tile, const ZarnokCharacter* figure) const
{
    struct Run
    {
        int direction;
        int length;
    } runs[4];
    static const int order[4] = {2, 3, 0, 1};
    ZarnokEnvironmentMgr* env = ZarnokEnvironmentMgr::Get();
    // No run is longer than the board is wide or long, so the walk always ends.
    int limit = env ? std::max(env->Width(), env->Length()) + 1 : 1;
    for (int i = 0; i < 4; ++i)
    {
        int d = order[i];
        // The length is the step at which the walk was stopped, so 1 means blocked at once and 3
        // means two passable tiles.
        int k = 1;
        for (; k <= limit; ++k)
        {
            int c = ClassifyTile(Neighbour(tile, d, k), figure);
            if (c == kBomb || c == kBlock || c == kNothing)
                break;
        }
        runs[i] = {d, k};
    }
    // Sorts the runs with the longest first, which the choice below relies on.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (runs[j].length < runs[i].length)
                std::swap(runs[i], runs[j]);
    // Finds the last run with at least two passable tiles. If only the first qualifies, i is 0 and
    // the coin has no say; otherwise coin 0 takes the longest run and coin 1 the second longest.
    for (int i = 3; i >= 0; --i)
        if (runs[i].length > 2)
            return runs[std::min(i, coin)].direction;
    // No run has two passable tiles, so the longest is taken, even if it is blocked at once.
    return runs[0].direction;
}
