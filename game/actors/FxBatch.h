#pragma once
#include "core/Array.h"
#include "engine/math/Vector3.h"

#include <cstdint>

namespace Vantor
{
class Mesh;
class MeshGeometry;
} // namespace Vantor

// Short-lived floor marks, sparks and chips of one event drawn as a single mesh of world-space
// triangles with premultiplied vertex colours ("fx_batch.mat"): rgb adds light, alpha darkens
// what lies below, so glows and scorches share one draw. The owner rebuilds the triangles every
// tick. Looks only: nothing here touches the game's random numbers or its rules. Without a
// render layer (headless) nothing is created. Main thread only.
class FxBatch
{
public:
    struct Colour
    {
        float r = 0, g = 0, b = 0, a = 0;
    };

    FxBatch();
    ~FxBatch();
    FxBatch(const FxBatch&) = delete;
    FxBatch& operator=(const FxBatch&) = delete;

    bool Active() const { return mesh != nullptr; }
    // The one mesh all of it is drawn with (null when not Active).
    Vantor::Mesh* GetMesh() const { return mesh; }
    void Begin();
    // A flat disc on the floor: `centre` colour in the middle, `mid` two thirds of the way out
    // and `rim` at the edge; the radius is scaled per segment by `wobble` (eight values, or null
    // for a round disc).
    void Disc(const Vantor::Vector3& at, float radius, const Colour& centre, const Colour& mid,
              const Colour& rim, const float* wobble = nullptr);
    // A small flat quad turned by `angle` about the vertical, `length` by `width`.
    void Chip(const Vantor::Vector3& at, float length, float width, float angle, const Colour& colour);
    // Hands the triangles to the mesh; returns whether any were drawn.
    bool End();

private:
    int Vertex(const Vantor::Vector3& p, const Colour& c);

    Vantor::Mesh* mesh = nullptr;
    Vantor::MeshGeometry* geometry = nullptr;
    bool shown = false;
};

// The game's own generator for looks (never the game's rand()): the same seed, the same sparks.
struct FxRandom
{
    uint32_t state;
    explicit FxRandom(uint32_t seed) : state(seed * 2654435761u + 1u) {}
    float Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state & 0xffffff) / 16777216.0f;
    }
    float Range(float lo, float hi) { return lo + (hi - lo) * Next(); }
};
