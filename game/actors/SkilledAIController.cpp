#include "game/actors/SkilledAIController.h"

#include "game/actors/ActorWorld.h"
#include "game/actors/Bomb.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokPickup.h"
#include "game/world/ActorMgr.h"
#include "game/world/LevelFile.h"
#include "game/world/Tile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
const int stepCol[4] = {0, 0, 1, -1};
const int stepRow[4] = {1, -1, 0, 0};
// Score points a tick of walking costs.
const float kTickCost = 0.25f;
const float kCrateValue = 6.0f;
const float kInReachValue = 8.0f;
const float kTrapValue = 40.0f;
const float kGoalKept = 4.0f;
// A bomb spot that proved unsafe is not tried again for this long.
const int kRefuseTicks = 45;
// Opponents and team mates further than this (tiles, both axes summed) are not searched for.
const int kNearby = 7;

int PickupOn(const Tile* t)
{
    if (!t)
        return kPickupNone;
    for (Actor* a : t->actors)
        if (a->Kind() == kKindPickup)
            return static_cast<ZarnokPickup*>(a)->PickupKind();
    return kPickupNone;
}

bool Unwanted(int kind)
{
    return kind == kPickupSnail || kind == kPickupDisease || kind == kPickupReverse;
}

int Manhattan(int a, int b, int width)
{
    return std::abs(a % width - b % width) + std::abs(a / width - b / width);
}

// Whether a bomb on the tile kicked that way has room to slide.
bool SlidesFree(const Tile* t, int d)
{
    const Tile* beyond = BoardTile(t->col + stepCol[d], t->row + stepRow[d]);
    if (!beyond)
        return false;
    for (Actor* a : beyond->actors)
    {
        int k = a->Kind();
        if (k == kKindBomb || k == kKindBlock || k == kKindPickup || k == kKindCharacter)
            return false;
    }
    return true;
}
} // namespace

SkilledAIController::SkilledAIController(int l) : level(std::max(kWeakest, std::min(kStrongest, l)))
{
}

float SkilledAIController::Noise(float amount) const
{
    return amount * static_cast<float>(std::rand() % 1000) / 1000.0f;
}

SafeRoutes::Walker SkilledAIController::WalkerOf(const ZarnokCharacter* f) const
{
    SafeRoutes::Walker w;
    w.tile = f->GetTile();
    w.position = f->Position();
    w.speed = f->speed;
    return w;
}

int SkilledAIController::IndexOf(const ZarnokCharacter* f) const
{
    const Tile* t = f ? f->GetTile() : nullptr;
    return t ? forecast.Index(t->col, t->row) : -1;
}

void SkilledAIController::ReadFigures(ZarnokCharacter* me)
{
    opponents.clear();
    mates.clear();
    ActorMgr* actors = GetActorMgr();
    if (!actors)
        return;
    for (Actor* a : actors->Layer(ActorMgr::kCharacters))
    {
        if (a->Kind() != kKindCharacter || a == me)
            continue;
        ZarnokCharacter* f = static_cast<ZarnokCharacter*>(a);
        int i = IndexOf(f);
        if (f->IsDead() || i < 0)
            continue;
        (f->Team() == me->Team() ? mates : opponents).push_back(Figure{f, i});
    }
}

void SkilledAIController::Update(Character* character)
{
    ZarnokCharacter* me = static_cast<ZarnokCharacter*>(character);
    bomb = false;
    ++tick;
    if (!me->GetTile())
    {
        held = -1;
        return;
    }
    // Weaker players react late: their wishes stay until the next decision.
    if (tick < nextDecision)
        return;
    nextDecision = tick + (level == kStrongest ? 1 : level == 2 ? 3 : 6);
    Decide(me);
}

void SkilledAIController::Decide(ZarnokCharacter* me)
{
    forecast.Build();
    int n = forecast.Width() * forecast.Length();
    if (n == 0)
    {
        held = -1;
        return;
    }
    if (static_cast<int>(refused.size()) != n)
        refused.assign(n, 0);
    avoid.assign(n, 0);
    for (int i = 0; i < n; ++i)
        avoid[i] = Unwanted(PickupOn(forecast.At(i))) ? 1 : 0;
    ReadFigures(me);
    // An opponent drops its bomb wherever it stands: a way out that runs past it is the one that
    // gets shut. Fleeing and choosing where to drop keep clear of opponents.
    fleeAvoid = avoid;
    if (level > kWeakest)
        for (const Figure& o : opponents)
        {
            int col = o.index % forecast.Width(), row = o.index / forecast.Width();
            fleeAvoid[o.index] = 1;
            for (int d = 0; d < 4; ++d)
            {
                int j = forecast.Index(col + stepCol[d], row + stepRow[d]);
                if (j >= 0)
                    fleeAvoid[j] = 1;
            }
        }

    float margin = level == kWeakest ? 0.0f : 1.0f;
    SafeRoutes::Walker w = WalkerOf(me);
    bool threatened = forecast.FirstBlast(IndexOf(me)) < BlastForecast::kNever;
    routes.Plan(forecast, w, margin, threatened ? &fleeAvoid : &avoid);
    if (routes.SafeCount() == 0 && threatened)
        routes.Plan(forecast, w, margin, &avoid);
    if (routes.SafeCount() == 0)
        routes.Plan(forecast, w, margin);
    int kick = me->canKick ? KickDirection(me) : -1;
    if (routes.SafeCount() == 0)
    {
        if (kick >= 0)
            held = kick;
        else
            LastResort(me);
        return;
    }

    int here = IndexOf(me);
    bool canBomb = me->bombsOut < me->maxBombs;
    // Never a second bomb on a tile already in some bomb's reach: the way out is the first's.
    if (canBomb && forecast.ClosedUntil(here) <= -BlastForecast::kNever &&
        (forecast.BlastCount(here) == 0 || level == kWeakest) && routes.SafeToStay(here))
    {
        float value = BombValue(me, here);
        bool opponentNear = false;
        for (const Figure& o : opponents)
            opponentNear = opponentNear || Manhattan(o.index, here, forecast.Width()) <= 4;
        // Looking for a trap is the dearest search: a third of the ticks is quick enough.
        bool lookForTrap = opponentNear && level > kWeakest && (tick + me->Number()) % 3 == 0;
        bool worth = (value > 0.0f || lookForTrap) && refused[here] <= tick;
        // The careless level drops now and then without looking.
        bool careless = level == kWeakest && std::rand() % 100 < 3;
        bool skip = level == 2 && std::rand() % 100 < 15;
        if (careless || (worth && !skip))
        {
            if (careless || BombIsSafe(me, value))
            {
                // Beside an opponent only a bomb that shuts it in is worth the risk of its answer.
                bool close = false;
                for (const Figure& o : opponents)
                    close = close || Manhattan(o.index, here, forecast.Width()) <= 3;
                if (careless || (value > 0.0f && (!close || level < kStrongest || value >= kTrapValue)))
                {
                    bomb = true;
                    // The bomb lands on the tile the figure stands on after its move: stand still.
                    held = -1;
                    goal = here;
                    return;
                }
            }
            else
                refused[here] = tick + kRefuseTicks;
        }
    }

    if (kick >= 0)
    {
        held = kick;
        return;
    }
    goal = ChooseGoal(me, routes, canBomb);
    HeadFor(me, routes, goal);
}

float SkilledAIController::BombValue(ZarnokCharacter* me, int index) const
{
    int crates = forecast.CratesInReach(index, me->flameRange);
    float value = kCrateValue * static_cast<float>(crates);
    for (const Figure& o : opponents)
        if (forecast.Reaches(index, me->flameRange, o.index))
            value += kInReachValue;
    return value;
}

bool SkilledAIController::BombIsSafe(ZarnokCharacter* me, float& value)
{
    int here = IndexOf(me);
    BlastForecast::Extra extra;
    extra.tile = me->GetTile();
    extra.fuse = me->fuseTicks;
    extra.range = me->flameRange;
    float margin = level == kWeakest ? 0.0f : 1.0f;
    int width = forecast.Width();
    // The way out must hold even when every opponent nearby answers with a bomb where it stands:
    // that is how a figure gets shut in a corridor between two bombs.
    if (level == kStrongest)
    {
        std::vector<BlastForecast::Extra> answers(1, extra);
        for (const Figure& o : opponents)
        {
            ZarnokCharacter* f = o.figure;
            if (Manhattan(o.index, here, width) > kNearby || f->bombsOut >= f->maxBombs || o.index == here ||
                forecast.ClosedUntil(o.index) > -BlastForecast::kNever)
                continue;
            BlastForecast::Extra e;
            e.tile = f->GetTile();
            e.fuse = f->fuseTicks;
            e.range = f->flameRange;
            answers.push_back(e);
        }
        if (answers.size() > 1)
        {
            trial.Build(answers.data(), static_cast<int>(answers.size()));
            trialRoutes.Plan(trial, WalkerOf(me), margin, &fleeAvoid, 1);
            if (trialRoutes.SafeCount() == 0)
                return false;
        }
    }
    trial.Build(&extra, 1);
    // A single pocket to hide in is one an opponent's bomb shuts: a few tiles must be left.
    const int kRoom = level == kStrongest ? 3 : 1;
    trialRoutes.Plan(trial, WalkerOf(me), margin, &fleeAvoid, kRoom);
    if (trialRoutes.SafeCount() < kRoom)
        return false;
    // A way out that only just works is no way out once an opponent drops a bomb in it.
    if (level == kStrongest &&
        trialRoutes.SafeArrival(trialRoutes.Soonest()) > static_cast<float>(me->fuseTicks) - 8.0f)
        return false;
    for (const Figure& m : mates)
    {
        if (Manhattan(m.index, here, width) > kNearby)
            continue;
        other.Plan(trial, WalkerOf(m.figure), margin, nullptr, 1);
        if (other.SafeCount() == 0)
            return false;
    }
    if (level == kWeakest)
        return true;
    for (const Figure& o : opponents)
    {
        if (Manhattan(o.index, here, width) > kNearby)
            continue;
        other.Plan(trial, WalkerOf(o.figure), 0.0f, nullptr, 3);
        if (other.SafeCount() == 0)
            value += kTrapValue;
        else if (other.SafeCount() <= 2)
            value += kInReachValue;
    }
    return true;
}

float SkilledAIController::PickupValue(ZarnokCharacter* me, int index) const
{
    switch (PickupOn(forecast.At(index)))
    {
    case kPickupFire:
        return me->flameRange < 5 ? 14.0f : 4.0f;
    case kPickupBomb:
        return me->maxBombs < 4 ? 14.0f : 4.0f;
    case kPickupKick:
        return me->canKick ? 0.0f : 10.0f;
    case kPickupSpeed:
        return me->speed < 0.5f ? 8.0f : 1.0f;
    case kPickupShield:
        return 10.0f;
    case kPickupRandom:
        return 2.0f;
    case kPickupTeleport:
        return -4.0f;
    default:
        return 0.0f;
    }
}

float SkilledAIController::TileValue(ZarnokCharacter* me, int index, bool canBomb) const
{
    float value = PickupValue(me, index);
    int width = forecast.Width();
    if (canBomb && refused[index] <= tick)
        value += BombValue(me, index);
    int nearest = 1 << 20;
    for (const Figure& o : opponents)
        nearest = std::min(nearest, Manhattan(o.index, index, width));
    if (!opponents.empty())
        value += std::max(0.0f, 6.0f - 0.4f * static_cast<float>(nearest));
    // An opponent's bomb is quick to close a dead end.
    if (nearest <= 3)
    {
        int exits = 0;
        for (int d = 0; d < 4; ++d)
        {
            int j = forecast.Index(index % width + stepCol[d], index / width + stepRow[d]);
            exits += j >= 0 && forecast.ClosedUntil(j) <= 0 ? 1 : 0;
        }
        if (exits <= 1)
            value -= 5.0f;
    }
    return value;
}

int SkilledAIController::ChooseGoal(ZarnokCharacter* me, const SafeRoutes& r, bool canBomb)
{
    bool fleeing = level > kWeakest && forecast.FirstBlast(IndexOf(me)) < BlastForecast::kNever;
    int n = forecast.Width() * forecast.Length();
    float noise = level == kStrongest ? 0.5f : level == 2 ? 3.0f : 6.0f;
    int best = -1;
    float bestScore = 0.0f;
    goalPassing = false;
    for (int i = 0; i < n; ++i)
    {
        float t = r.SafeArrival(i);
        if (t >= SafeRoutes::kUnreachable || avoid[i])
            continue;
        float score;
        // Under threat the way out comes first: soon, without standing about on the way.
        // (Sticking to the way out chosen: swapping between two of them wastes the fuse.)
        if (fleeing)
            score = 0.2f * TileValue(me, i, canBomb) - t - 2.0f * r.FirstWait(i) + (i == goal ? 8.0f : 0.0f);
        else
            score = TileValue(me, i, canBomb) - kTickCost * t + (i == goal ? kGoalKept : 0.0f) + Noise(noise);
        if (best < 0 || score > bestScore)
        {
            best = i;
            bestScore = score;
        }
    }
    // A pickup on a tile that flames reach later is worth a visit when there is time to leave.
    if (!fleeing)
        for (int i = 0; i < n; ++i)
        {
            float t = r.PassArrival(i);
            if (t >= SafeRoutes::kUnreachable || r.SafeArrival(i) <= t + 1.0f || avoid[i] ||
                r.PassUntil(i) - t < 45.0f)
                continue;
            float value = PickupValue(me, i);
            if (value <= 0.0f)
                continue;
            float score = value - kTickCost * t + (i == goal ? kGoalKept : 0.0f);
            if (best < 0 || score > bestScore)
            {
                best = i;
                bestScore = score;
                goalPassing = true;
            }
        }
    return best;
}

void SkilledAIController::Settle(ZarnokCharacter* me)
{
    held = -1;
    const Tile* t = me->GetTile();
    Vantor::Vector3 p = me->Position();
    float dx = p.x - t->position.x;
    float dz = p.z - t->position.z;
    if (std::fabs(dx) > me->speed && std::fabs(dx) >= std::fabs(dz))
        held = dx > 0.0f ? 3 : 2;
    else if (std::fabs(dz) > me->speed)
        held = dz > 0.0f ? 1 : 0;
}

void SkilledAIController::HeadFor(ZarnokCharacter* me, const SafeRoutes& r, int index)
{
    bool stay = !goalPassing;
    int d = stay ? r.FirstDirection(index) : r.PassDirection(index);
    float wait = stay ? r.FirstWait(index) : r.PassWait(index);
    if (index < 0 || d < 0 || wait >= 1.0f)
    {
        Settle(me);
        return;
    }
    held = d;
}

int SkilledAIController::KickDirection(ZarnokCharacter* me) const
{
    const Tile* t = me->GetTile();
    for (int d = 0; d < 4; ++d)
    {
        int b = forecast.Index(t->col + stepCol[d], t->row + stepRow[d]);
        const Tile* bt = forecast.At(b);
        if (!bt)
            continue;
        Bomb* bombThere = nullptr;
        for (Actor* a : bt->actors)
            if (a->Kind() == kKindBomb)
                bombThere = static_cast<Bomb*>(a);
        if (!bombThere || bombThere->IsSliding() || bombThere->LastKicker() == me || bombThere->Fuse() < 20)
            continue;
        // Along the line beyond the bomb: clear tiles up to an opponent.
        for (int k = 1; k <= 8; ++k)
        {
            const Tile* s = forecast.At(forecast.Index(bt->col + stepCol[d] * k, bt->row + stepRow[d] * k));
            if (!s)
                break;
            bool oppHere = false, stops = false;
            for (Actor* a : s->actors)
            {
                int kind = a->Kind();
                if (kind == kKindCharacter)
                {
                    ZarnokCharacter* f = static_cast<ZarnokCharacter*>(a);
                    if (f->Team() != me->Team() && !f->IsDead())
                        oppHere = true;
                    stops = true;
                }
                else if (kind == kKindBomb || kind == kKindBlock || kind == kKindPickup)
                    stops = true;
            }
            if (oppHere && k > 1)
                return d;
            if (stops)
                break;
        }
    }
    return -1;
}

void SkilledAIController::LastResort(ZarnokCharacter* me)
{
    const Tile* t = me->GetTile();
    int bestDir = -1;
    int bestTick = forecast.FirstBlast(IndexOf(me));
    for (int d = 0; d < 4; ++d)
    {
        int j = forecast.Index(t->col + stepCol[d], t->row + stepRow[d]);
        const Tile* nt = forecast.At(j);
        if (!nt)
            continue;
        bool open = forecast.ClosedUntil(j) <= 0;
        // Kicking a bomb away opens the way it lay in.
        if (!open && me->canKick && nt->Holds(kKindBomb) && SlidesFree(nt, d))
        {
            held = d;
            goal = -1;
            return;
        }
        if (open && forecast.FirstBlast(j) > bestTick)
        {
            bestTick = forecast.FirstBlast(j);
            bestDir = d;
        }
    }
    held = bestDir;
    goal = -1;
}
