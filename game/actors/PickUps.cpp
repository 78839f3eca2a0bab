/*
 * Applies the effect of a collected pickup to the figure taking it. Each Collect runs the base
 * part first and gives up with false if that refuses, so a refused pickup goes no further here.
 * After that it raises a capped number, sets a flag, restarts or adds a timed modifier, or swaps
 * places. The random pickup builds another pickup on its tile and hands the same character to that
 * one's Collect.
 */
#include "game/actors/PickUps.h"

#include "game/actors/ActorWorld.h"
#include "game/actors/ShieldModifier.h"
#include "game/actors/TimedModifiers.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/world/ActorMgr.h"

#include <cstdlib>

namespace
{
// Restarts the running modifier of that kind, or gives the figure a new one.
template <typename M> void RestartOrAdd(ZarnokCharacter* figure, int kind)
{
    // The cast is unchecked, so kind must be M's own kKind. The new modifier is not stored here
    // because its constructor puts it on the figure's list.
    if (Modifier* m = figure->FindModifier(kind))
        static_cast<M*>(m)->ResetDuration();
    else
        new M(figure);
}
} // namespace

bool BombExpandPickUp::Collect(Character* character)
{
    ZarnokCharacter* figure = Figure(character);
    if (!ZarnokPickup::Collect(character))
        return false;
    // With the cap at 500, a range of 499 becomes 500 and is counted; at 500 nothing changes, yet
    // Collect still returns true.
    if (figure->flameRange < ZarnokCharacter::kMaxFlameRange)
    {
        ++figure->flameRange;
        figure->OnPickup(this);
    }
    return true;
}

bool BombCountPickUp::Collect(Character* character)
{
    ZarnokCharacter* figure = Figure(character);
    if (!ZarnokPickup::Collect(character))
        return false;
    if (figure->maxBombs < ZarnokCharacter::kMaxBombs)
    {
        ++figure->maxBombs;
        figure->OnPickup(this);
    }
    return true;
}

bool SnailPickUp::Collect(Character* character)
{
    ZarnokCharacter* figure = Figure(character);
    if (!ZarnokPickup::Collect(character))
        return false;
    // Counted even when the next line only restarts a running modifier; shield, disease, speed and
    // reverse do the same.
    figure->OnPickup(this);
    RestartOrAdd<SnailModifier>(figure, SnailModifier::kKind);
    return true;
}

bool TeleportPickUp::Collect(Character* character)
{
    ZarnokCharacter* figure = Figure(character);
    if (!ZarnokPickup::Collect(character))
        return false;
    // The peer that moves the collector draws the partner and tells the others (figure message
    // 3); a draw of their own here would put the figures in other places on every peer.
    if (!figure->RunsLogic())
        return true;
    ActorMgr* actors = GetActorMgr();
    if (!actors || actors->LayerCount() <= ActorMgr::kCharacters)
        return true;
    Array<ZarnokCharacter*> candidates;
    for (Actor* a : actors->Layer(ActorMgr::kCharacters))
        if (a->Kind() == ZarnokCharacter::kKind && !static_cast<ZarnokCharacter*>(a)->IsDead())
            candidates.Push(static_cast<ZarnokCharacter*>(a));
    // Without this the modulo below would divide by zero.
    if (candidates.count == 0)
        return true;
    ZarnokCharacter* chosen = candidates[std::rand() % candidates.count];
    // Told as the collector's message: the host hears a figure only from its owner.
    figure->TeleportSwap(chosen, nullptr, nullptr);
    return true;
}

bool ShieldPickUp::Collect(Character* character)
{
    ZarnokCharacter* figure = Figure(character);
    if (!ZarnokPickup::Collect(character))
        return false;
    figure->OnPickup(this);
    RestartOrAdd<ShieldModifier>(figure, ShieldModifier::kKind);
    return true;
}

bool DiseasePickUp::Collect(Character* character)
{
    ZarnokCharacter* figure = Figure(character);
    if (!ZarnokPickup::Collect(character))
        return false;
    figure->OnPickup(this);
    RestartOrAdd<DiseaseModifier>(figure, DiseaseModifier::kKind);
    return true;
}

bool BombKickPickUp::Collect(Character* character)
{
    ZarnokCharacter* figure = Figure(character);
    if (!ZarnokPickup::Collect(character))
        return false;
    // A plain flag with no timer, so a second kick pickup leaves it as it is.
    figure->canKick = true;
    return true;
}

int RandomPickUp::Outcome(int r)
{
    // Never another random pickup.
    static const int kinds[9] = {kPickupFire, kPickupBomb,    kPickupSnail, kPickupTeleport, kPickupShield,
                                 kPickupKick, kPickupDisease, kPickupSpeed, kPickupReverse};
    // The remainder of a negative r is negative in C++, so 9 is added before the second modulo: -1
    // becomes 8, kPickupReverse.
    return kinds[((r % 9) + 9) % 9];
}

bool RandomPickUp::Collect(Character* character)
{
    if (!ZarnokPickup::Collect(character))
        return false;
    ZarnokPickup* chosen = ZarnokPickup::Create(Outcome(std::rand() % 9), tile);
    if (!chosen)
        return true;
    chosen->Collect(character);
    // Comes after Collect because the chosen pickup must still exist while its own method runs.
    BoardKillPickup(tile, chosen);
    return true;
}

bool SpeedPickUp::Collect(Character* character)
{
    ZarnokCharacter* figure = Figure(character);
    if (!ZarnokPickup::Collect(character))
        return false;
    figure->OnPickup(this);
    RestartOrAdd<SpeedModifier>(figure, SpeedModifier::kKind);
    return true;
}

bool ReversePickUp::Collect(Character* character)
{
    ZarnokCharacter* figure = Figure(character);
    if (!ZarnokPickup::Collect(character))
        return false;
    figure->OnPickup(this);
    RestartOrAdd<ReverseModifier>(figure, ReverseModifier::kKind);
    return true;
}
