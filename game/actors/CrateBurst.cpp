/*
 * Throws ten splinters and three dust clouds out from one point and redraws them on every tick
 * until the burst has run its time. Create decides whether there is anything to draw on and hands
 * the burst to the effects layer; the constructor rolls all the random values once, and Update
 * only ages, moves and draws. Each tick's picture is built afresh between the batch's Begin and
 * End.
 */
#include "game/actors/CrateBurst.h"

#include "game/actors/ActorWorld.h"
#include "game/world/ActorMgr.h"
#include "game/world/Presentation.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kGravity = 0.05f;
// The crate's wood (woodbox.tga's planks and frame), premultiplied by the splinter's opacity.
const float kWood[3] = {0.62f, 0.42f, 0.22f};
} // namespace

CrateBurst* CrateBurst::Create(const Vantor::Vector3& at)
{
    ActorMgr* actors = GetActorMgr();
    if (!actors || !IsPresenting() || !PresentationOn())
        return nullptr;
    CrateBurst* burst = new CrateBurst(at);
    // Tested before Add, so a burst that cannot draw is deleted here while nothing else holds it.
    if (!burst->batch.Active())
    {
        delete burst;
        return nullptr;
    }
    actors->Add(burst, ActorMgr::kEffects);
    return burst;
}

CrateBurst::CrateBurst(const Vantor::Vector3& at) : centre(at)
{
    // The seed comes from the position in steps of a fifth of a unit, so a burst at the same place
    // scatters the same way and the game's own random numbers are not used up.
    FxRandom random(
        static_cast<uint32_t>(std::lround(at.x * 5.0f) * 83492791 ^ std::lround(at.z * 5.0f) * 2971215073u));
    for (int i = 0; i < kSplinters; ++i)
    {
        // One slot of 36 degrees per splinter, with a shift of up to 0.8 slot: splinter 3 starts
        // between 108 and about 137 degrees, so the ring has no large gap.
        const float a = 6.2832f * (static_cast<float>(i) + random.Range(0.0f, 0.8f)) / kSplinters;
        const float out = random.Range(0.12f, 0.3f);
        Splinter s;
        s.at = at + Vantor::Vector3(std::cos(a) * 0.6f, random.Range(0.6f, 2.0f), std::sin(a) * 0.6f);
        s.velocity = Vantor::Vector3(std::cos(a) * out, random.Range(0.25f, 0.5f), std::sin(a) * out);
        s.turn = random.Range(0.0f, 6.28f);
        s.spin = random.Range(-0.5f, 0.5f);
        s.length = random.Range(0.5f, 0.9f);
        s.shade = random.Range(0.6f, 1.0f);
        splinters.Push(s);
    }
    for (auto& ring : puffWobble)
        for (float& w : ring)
            w = random.Range(0.7f, 1.15f);
}

bool CrateBurst::Update()
{
    ++age;
    // Ages 1 to 24 are drawn; at 24 t is 1, where dust and splinters have both faded to 0.
    if (age > kLifeTicks)
        return false;
    batch.Begin();
    const float t = static_cast<float>(age) / kLifeTicks;
    // Dust: three soft clouds rising a little as they spread and thin out.
    const float dust = 0.55f * (1.0f - t) * (1.0f - t);
    for (int k = 0; k < 3; ++k)
    {
        const float a = 2.1f * k, r = 0.9f + 1.4f * std::sqrt(t) + 0.2f * k;
        const Vantor::Vector3 at =
            centre + Vantor::Vector3(std::cos(a) * 0.4f, 0.6f + 0.7f * k + 0.8f * t, std::sin(a) * 0.4f);
        // The colours are premultiplied, so red, green and blue are scaled by the same d or e that
        // is the alpha.
        const float d = dust * (1.0f - 0.2f * k);
        const float e = d * 0.6f;
        batch.Disc(at, r, {0.72f * d, 0.66f * d, 0.56f * d, d}, {0.72f * e, 0.66f * e, 0.56f * e, e},
                   {0, 0, 0, 0}, puffWobble[k]);
    }
    // Splinters: fly out, fall, bounce once and lie, fading in the last third.
    const float opacity = std::min(1.0f, 3.0f * (1.0f - t));
    for (Splinter& s : splinters)
    {
        s.at += s.velocity;
        s.velocity.y -= kGravity;
        if (s.at.y < 0.05f)
        {
            s.at.y = 0.05f;
            // A splinter landing at -0.4 leaves upwards at 0.1 and keeps 30% of its sideways
            // speed.
            s.velocity = Vantor::Vector3(s.velocity.x * 0.3f, -s.velocity.y * 0.25f, s.velocity.z * 0.3f);
            s.spin *= 0.3f;
        }
        s.turn += s.spin;
        // shade darkens only the wood colour; opacity goes into colour and alpha alike, for
        // instance 0.5 at age 20.
        const float k = s.shade * opacity;
        batch.Chip(s.at, s.length, 0.16f, s.turn, {kWood[0] * k, kWood[1] * k, kWood[2] * k, opacity});
    }
    batch.End();
    return true;
}
