#pragma once
#include "core/Array.h"
#include "engine/render/Effect.h"

#include <cstdint>

namespace Vantor
{
class Camera;
class Material;
class Mesh;
class RenderTarget;

// A point light: its range, then its position.
struct Light
{
    float range = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Meshes grouped by material, materials in ascending render order, sorted when a mesh is added
// so a draw does no sorting and sets each effect pass up once per material; a pass sets only the
// states, program and textures that differ from the material before it. Draws nothing
// without a camera. Holds no mesh, light, camera or target: owners remove a mesh before they
// release it. Main thread only, with the GL context current for Draw.
class RenderLayer
{
public:
    // Code run around each pass of a draw.
    class Hook
    {
    public:
        virtual ~Hook() = default;
        virtual void Before() = 0;
        virtual void After() = 0;
    };

    // What a draw covers: every mesh, the still ones only (Mesh::Still) or all others.
    enum class Part
    {
        All,
        Still,
        Moving
    };

    RenderLayer() = default;
    explicit RenderLayer(Camera* c) : camera(c) {}
    RenderLayer(const RenderLayer&) = delete;
    RenderLayer& operator=(const RenderLayer&) = delete;
    ~RenderLayer();

    // Files every subset that has a material under its material's node (a new node goes
    // before the first one of greater or equal render order); subsets without material are
    // never drawn.
    void Add(Mesh* mesh);
    // Takes out every entry of the mesh; nothing happens for a mesh that was never added.
    void Remove(Mesh* mesh);
    // Runs every material's effect passes over its entries and returns the triangles drawn
    // (a subset drawn in two passes counts twice). A layer of 4,000 triangles or more is handed
    // to the driver in four pieces (glFlush between materials), so a renderer that works on
    // flushed commands while more arrive starts early.
    int Draw(Part part = Part::All);

    void SetCamera(Camera* c) { camera = c; }
    Camera* GetCamera() const { return camera; }
    void SetTime(float seconds) { time = seconds; }
    float Time() const { return time; }

    // Not owned; kept in front of earlier lights.
    void AddLight(Light* light);
    void AddHook(Hook* hook) { hooks.Push(hook); }
    void AddProjector(Camera* projector) { projectors.Push(projector); }
    // Up to six planes (a, b, c, d); more are ignored.
    void SetClipPlanes(const float (*planes)[4], int count);
    void SetTarget(RenderTarget* t, bool clearEachPass)
    {
        target = t;
        clearTarget = clearEachPass;
    }

    int MeshCount() const { return meshes.count; }
    // Subsets of still meshes filed, and a number that changes whenever one is added or removed:
    // a kept picture of the still part is current while it and the camera stay the same.
    int StillEntryCount() const { return stillEntries; }
    unsigned StillVersion() const { return stillVersion; }
    // Whether the layer draws straight into what is bound, with no target, hooks, clip planes
    // or projectors: only then may its still part be drawn elsewhere and copied back.
    bool Plain() const { return !target && hooks.count == 0 && clipPlaneCount == 0 && projectors.count == 0; }
    // Whether a still subset's effect follows the layer's time.
    bool StillUsesTime() const;
    // The materials in draw order, and the entries of one of them in draw order; for tests
    // and statistics.
    int MaterialCount() const;
    Material* MaterialAt(int index) const;
    int EntryCount(int materialIndex) const;

private:
    struct Entry
    {
        Mesh* mesh = nullptr;
        int subset = 0;
        bool still = false; // the mesh's flag when it was added
        Entry* next = nullptr;
    };
    struct MaterialNode
    {
        Material* material = nullptr;
        Entry* entries = nullptr;
        MaterialNode* next = nullptr;
    };
    struct LightNode
    {
        Light* light = nullptr;
        LightNode* next = nullptr;
    };

    MaterialNode* NodeAt(int index) const;
    static bool Covers(Part part, const Entry* e)
    {
        return part == Part::All || e->still == (part == Part::Still);
    }
    static bool NodeCovers(Part part, const MaterialNode* node);

    MaterialNode* materials = nullptr;
    LightNode* lights = nullptr;
    Array<Mesh*> meshes;
    Array<Hook*> hooks;
    float clipPlanes[6][4] = {};
    int clipPlaneCount = 0;
    Array<Camera*> projectors;
    Array<EffectProjector> projectorValues; // scratch of Draw, kept to reuse its room
    Camera* camera = nullptr;
    RenderTarget* target = nullptr;
    bool clearTarget = true;
    float time = 0.0f;
    int stillEntries = 0;
    unsigned stillVersion = 0;
};
} // namespace Vantor
