/*
 * Collects flat coloured triangles in one mesh so that an effect made of many shapes is a single
 * draw. The owner calls Begin, then Disc and Chip as often as it likes, then End, which publishes
 * the index count and shows or hides the mesh. Geometry and mesh are created together or not at
 * all, and the null pointers are what turn the calls into no-ops where nothing is drawn.
 */
#include "game/actors/FxBatch.h"

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshGeometry.h"
#include "game/actors/ActorWorld.h"

#include <cmath>

namespace
{
const float kTwoPi = 6.2831853f;
}

FxBatch::FxBatch()
{
    // Leaving early keeps geometry and mesh null, the state that Begin, Disc, Chip and End test
    // for.
    if (!IsPresenting())
        return;
    Vantor::Material* material = Vantor::LoadMaterial("fx_batch.mat");
    if (!material)
        return;
    geometry = new Vantor::MeshGeometry();
    // Rebuilt every tick: drawn from client memory, nothing to upload.
    geometry->storage = Vantor::MeshGeometry::ClientMemory;
    geometry->name = "fx_batch";
    // World-space triangles anywhere on the board: bounds that never cull them.
    geometry->boundsRadius = 1000.0f;
    mesh = new Vantor::Mesh();
    mesh->SetGeometry(geometry);
    Vantor::MeshSubset subset;
    subset.material = material;
    subset.materialName = "fx_batch.mat";
    mesh->subsets.Push(subset);
}

FxBatch::~FxBatch()
{
    if (shown)
        HideMesh(mesh);
    Vantor::ReleaseMesh(mesh);
}

void FxBatch::Begin()
{
    if (!geometry)
        return;
    // All three go back to 0 together, since the indices count from the first vertex of the
    // current build.
    geometry->positions.count = 0;
    geometry->colours.count = 0;
    geometry->indices.count = 0;
}

int FxBatch::Vertex(const Vantor::Vector3& p, const Colour& c)
{
    // Position and colour are pushed as a pair, so the returned index fits both arrays. There is
    // no null test here; Disc and Chip make it before calling.
    geometry->positions.Push(p);
    Vantor::MeshGeometry::Float4 colour;
    colour.x = c.r, colour.y = c.g, colour.z = c.b, colour.w = c.a;
    geometry->colours.Push(colour);
    return geometry->positions.count - 1;
}

// A horizontal disc of 17 vertices: the middle, a ring of 8 at 0.65 of the radius and a ring of 8
// at the rim, with the colours blending between them. wobble scales the radius per direction and
// must have 8 entries; null gives an even disc.
void FxBatch::Disc(const Vantor::Vector3& at, float radius, const Colour& centre, const Colour& mid,
                   const Colour& rim, const float* wobble)
{
    if (!geometry)
        return;
    const int middle = Vertex(at, centre);
    const int inner = geometry->positions.count;
    for (int ring = 0; ring < 2; ++ring)
        for (int i = 0; i < 8; ++i)
        {
            const float a = kTwoPi * static_cast<float>(i) / 8.0f;
            const float r = radius * (wobble ? wobble[i] : 1.0f) * (ring == 0 ? 0.65f : 1.0f);
            Vertex(at + Vantor::Vector3(std::cos(a) * r, 0.0f, std::sin(a) * r), ring == 0 ? mid : rim);
        }
    auto triangle = [this](int a, int b, int c)
    {
        geometry->indices.Push(static_cast<uint32_t>(a));
        geometry->indices.Push(static_cast<uint32_t>(b));
        geometry->indices.Push(static_cast<uint32_t>(c));
    };
    const int outer = inner + 8;
    for (int i = 0; i < 8; ++i)
    {
        // The modulo closes the ring. In an empty batch the middle is 0, the inner ring 1 to 8 and
        // the outer 9 to 16, so sector 7 gives the triangles 0-1-8, 8-1-9 and 8-9-16.
        const int j = (i + 1) % 8;
        triangle(middle, inner + j, inner + i);
        triangle(inner + i, inner + j, outer + j);
        triangle(inner + i, outer + j, outer + i);
    }
}

void FxBatch::Chip(const Vantor::Vector3& at, float length, float width, float angle, const Colour& colour)
{
    if (!geometry)
        return;
    // u and v are half the length and half the width, at right angles in the ground plane. At
    // angle 0, a length of 0.8 and a width of 0.16 put the corners at 0.4 either way in x and 0.08
    // in z.
    const Vantor::Vector3 u(std::cos(angle) * length * 0.5f, 0.0f, std::sin(angle) * length * 0.5f);
    const Vantor::Vector3 v(-std::sin(angle) * width * 0.5f, 0.0f, std::cos(angle) * width * 0.5f);
    const int a = Vertex(at - u - v, colour), b = Vertex(at + u - v, colour);
    const int c = Vertex(at + u + v, colour), d = Vertex(at - u + v, colour);
    // Two triangles sharing the diagonal from a to c.
    for (int i : {a, b, c, a, c, d})
        geometry->indices.Push(static_cast<uint32_t>(i));
}

bool FxBatch::End()
{
    if (!mesh)
        return false;
    // The subset has its own index count, which must be set after each rebuild or the draw would
    // use the last one.
    mesh->subsets[0].indexCount = static_cast<uint32_t>(geometry->indices.count);
    // The mesh is shown or hidden only when the batch changes between empty and filled; shown
    // remembers which, also for the destructor.
    const bool any = geometry->indices.count > 0;
    if (any && !shown)
        ShowMesh(mesh);
    else if (!any && shown)
        HideMesh(mesh);
    shown = any;
    return any;
}
