#include "game/actors/BlastMarks.h"

#include "game/actors/ActorWorld.h"
#include "game/world/ActorMgr.h"
#include "game/world/Presentation.h"

#include <algorithm>
#include <cmath>

namespace
{
// Just above the floor tiles (at 0), under the flames and everything standing.
const float kFloorLift = 0.03f;
const float kGravity = 0.018f;
} // namespace

BlastMarks* BlastMarks::Create()
{
    ActorMgr* actors = GetActorMgr();
    if (!actors || !IsPresenting() || !PresentationOn())
        return nullptr;
    BlastMarks* marks = new BlastMarks();
    if (!marks->batch.Active())
    {
        delete marks;
        return nullptr;
    }
    actors->Add(marks, ActorMgr::kEffects);
    return marks;
}

void BlastMarks::AddTile(const Vantor::Vector3& at)
{
    // Seeded from where the tile is, so a blast looks the same however often it is replayed.
    random = FxRandom(
        static_cast<uint32_t>(std::lround(at.x * 7.0f) * 73856093 ^ std::lround(at.z * 7.0f) * 19349663) ^
        static_cast<uint32_t>(marks.count));
    Mark mark;
    mark.at = at + Vantor::Vector3(0.0f, kFloorLift, 0.0f);
    for (float& w : mark.wobble)
        w = random.Range(0.75f, 1.1f);
    mark.turn = random.Range(0.0f, 6.28f);
    marks.Push(mark);
    for (int i = 0; i < kEmbersPerTile; ++i)
    {
        Ember e;
        e.at = at + Vantor::Vector3(random.Range(-0.9f, 0.9f), random.Range(0.3f, 1.2f),
                                    random.Range(-0.9f, 0.9f));
        e.velocity = Vantor::Vector3(random.Range(-0.08f, 0.08f), random.Range(0.12f, 0.3f),
                                     random.Range(-0.08f, 0.08f));
        e.life = 14 + static_cast<int>(random.Range(0.0f, 16.0f));
        e.size = random.Range(0.16f, 0.26f);
        embers.Push(e);
    }
}

bool BlastMarks::Update()
{
    ++age;
    if (age > kLifeTicks)
        return false;
    batch.Begin();
    const float t = static_cast<float>(age) / kLifeTicks;
    // Dark under the flames and for a while after them, then fading out to nothing.
    const float scorch = 0.85f * (1.0f - t * t);
    const float flash = age <= kFlashTicks ? 1.0f - static_cast<float>(age - 1) / kFlashTicks : 0.0f;
    // The scorch's edge smoulders for its first half second: a dark mark alone hardly shows
    // on a dark floor.
    const float smoulder = age < 15 ? 1.0f - static_cast<float>(age) / 15.0f : 0.0f;
    for (const Mark& m : marks)
    {
        // Light is added (the flash, the glowing edge); ash darkens what is below.
        // Soot, nearly black: a clear step down in lightness on the darkest floor too.
        const float ash[3] = {0.05f * scorch, 0.04f * scorch, 0.03f * scorch};
        FxBatch::Colour centre{ash[0] + 1.0f * flash, ash[1] + 0.62f * flash, ash[2] + 0.25f * flash, scorch};
        FxBatch::Colour mid{0.85f * ash[0] + 0.7f * flash + 0.45f * smoulder,
                            0.85f * ash[1] + 0.4f * flash + 0.16f * smoulder,
                            0.85f * ash[2] + 0.12f * flash + 0.02f * smoulder, scorch * 0.85f};
        FxBatch::Colour rim{0.3f * flash, 0.12f * flash, 0.03f * flash, 0.0f};
        batch.Disc(m.at, 1.3f, centre, mid, rim, m.wobble);
    }
    for (Ember& e : embers)
    {
        if (e.life <= 0)
            continue;
        --e.life;
        e.at += e.velocity;
        e.velocity.y -= kGravity;
        if (e.at.y < 0.1f)
        {
            e.at.y = 0.1f;
            e.velocity = Vantor::Vector3(e.velocity.x * 0.5f, 0.0f, e.velocity.z * 0.5f);
        }
        const float glow = std::min(1.0f, static_cast<float>(e.life) / 10.0f);
        batch.Chip(e.at, e.size, e.size, e.velocity.x * 9.0f, {1.0f * glow, 0.75f * glow, 0.3f * glow, 0.0f});
    }
    batch.End();
    return true;
}
