#include "engine/render/RenderLayer.h"

#include "engine/render/Camera.h"
#include "engine/render/Effect.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTarget.h"

#include <SDL2/SDL_opengl.h>

namespace Vantor
{
namespace
{
// Lights handed to one object at most.
constexpr int kMaxObjectLights = 8;
// A long layer reaches the renderer in this many pieces (at material boundaries), none smaller
// than the minimum: a software renderer rasterises a piece on its threads while the drawing
// thread sets up the next one, where one piece per frame would leave those threads waiting for
// the swap.
constexpr int kLayerPieces = 4;
constexpr int kMinPieceTriangles = 1000;
} // namespace

RenderLayer::~RenderLayer()
{
    while (materials)
    {
        MaterialNode* node = materials;
        materials = node->next;
        while (node->entries)
        {
            Entry* e = node->entries;
            node->entries = e->next;
            delete e;
        }
        delete node;
    }
    while (lights)
    {
        LightNode* l = lights;
        lights = l->next;
        delete l;
    }
}

void RenderLayer::Add(Mesh* mesh)
{
    if (!mesh)
        return;
    meshes.Push(mesh);
    for (int i = 0; i < mesh->SubsetCount(); ++i)
    {
        Material* material = mesh->Subset(i).material;
        if (!material)
            continue;
        MaterialNode* node = materials;
        while (node && node->material != material)
            node = node->next;
        if (!node)
        {
            node = new MaterialNode();
            node->material = material;
            // Before the first node of greater or equal order: among equal orders the material
            // added last draws first.
            MaterialNode** link = &materials;
            while (*link && (*link)->material->RenderOrder() < material->RenderOrder())
                link = &(*link)->next;
            node->next = *link;
            *link = node;
        }
        Entry* e = new Entry();
        e->mesh = mesh;
        e->subset = i;
        e->still = mesh->Still();
        if (e->still)
        {
            ++stillEntries;
            ++stillVersion;
        }
        e->next = node->entries;
        node->entries = e;
    }
}

void RenderLayer::Remove(Mesh* mesh)
{
    int at = meshes.Find(mesh);
    if (at < 0)
        return;
    meshes.RemoveAt(at);
    // Every subset that has a material left one entry; remove those of this mesh only.
    int left = 0;
    for (int i = 0; i < mesh->SubsetCount(); ++i)
        if (mesh->Subset(i).material)
            ++left;
    MaterialNode** nodeLink = &materials;
    while (*nodeLink && left > 0)
    {
        MaterialNode* node = *nodeLink;
        Entry** link = &node->entries;
        while (*link && left > 0)
        {
            if ((*link)->mesh == mesh)
            {
                Entry* gone = *link;
                *link = gone->next;
                if (gone->still)
                {
                    --stillEntries;
                    ++stillVersion;
                }
                delete gone;
                --left;
            }
            else
            {
                link = &(*link)->next;
            }
        }
        if (!node->entries)
        {
            *nodeLink = node->next;
            delete node;
        }
        else
        {
            nodeLink = &node->next;
        }
    }
}

void RenderLayer::AddLight(Light* light)
{
    LightNode* n = new LightNode();
    n->light = light;
    n->next = lights;
    lights = n;
}

void RenderLayer::SetClipPlanes(const float (*planes)[4], int count)
{
    clipPlaneCount = count < 0 ? 0 : (count > 6 ? 6 : count);
    for (int i = 0; i < clipPlaneCount; ++i)
        for (int k = 0; k < 4; ++k)
            clipPlanes[i][k] = planes[i][k];
}

bool RenderLayer::NodeCovers(Part part, const MaterialNode* node)
{
    for (const Entry* e = node->entries; e; e = e->next)
        if (Covers(part, e))
            return true;
    return false;
}

bool RenderLayer::StillUsesTime() const
{
    for (MaterialNode* node = materials; node; node = node->next)
    {
        Effect* effect = node->material->GetEffect();
        if (effect && effect->UsesTime() && NodeCovers(Part::Still, node))
            return true;
    }
    return false;
}

int RenderLayer::Draw(Part part)
{
    if (!camera)
        return 0;
    const int passes = target ? target->Begin() : 1;

    for (int c = 0; c < clipPlaneCount; ++c)
    {
        double eq[4] = {clipPlanes[c][0], clipPlanes[c][1], clipPlanes[c][2], clipPlanes[c][3]};
        glClipPlane(GL_CLIP_PLANE0 + c, eq);
        glEnable(GL_CLIP_PLANE0 + c);
    }

    // The game adds no projectors: only a layer that has some fills the list, and it keeps its
    // room from frame to frame.
    projectorValues.count = 0;
    for (Camera* p : projectors)
    {
        EffectProjector v;
        v.view = p->View();
        v.projection = p->Projection();
        projectorValues.Push(v);
    }

    // The last material that draws resets its passes, so nothing after the layer (text, the
    // GUI) runs under its program; a material without an effect or passes draws nothing and
    // resets nothing.
    MaterialNode* lastDrawn = nullptr;
    int layerTriangles = 0;
    for (MaterialNode* node = materials; node; node = node->next)
    {
        Effect* effect = node->material->GetEffect();
        if (!effect || effect->PassCount() <= 0 || !NodeCovers(part, node))
            continue;
        lastDrawn = node;
        int nodeTriangles = 0;
        for (Entry* e = node->entries; e; e = e->next)
            if (Covers(part, e))
                nodeTriangles += int(e->mesh->Subset(e->subset).indexCount / 3);
        layerTriangles += nodeTriangles * effect->PassCount();
    }
    const int piece = layerTriangles / kLayerPieces;

    const Matrix4& projection = camera->Projection();
    const Matrix4& view = camera->View();
    const Vector3 eye = camera->Position();
    int triangles = 0;
    BeginMeshBatch();
    for (int p = 0; p < passes; ++p)
    {
        if (target)
            target->BeginPass(p, clearTarget);
        for (Hook* h : hooks)
            h->Before();
        // A target or a hook may have changed any state: the passes start from nothing known
        // and then set only what changes from one material to the next.
        Effect::BeginStateRun();
        int handedOver = triangles;
        for (MaterialNode* node = materials; node; node = node->next)
        {
            Material* material = node->material;
            Effect* effect = material->GetEffect();
            if (!effect || !NodeCovers(part, node))
                continue;
            for (int k = effect->NextPass(); k != -1; k = effect->NextPass())
            {
                material->SetPassParameters(k);
                effect->SetTime(time);
                effect->SetPassState();
                const uint32_t format = material->VertexFormat(k);
                for (Entry* e = node->entries; e; e = e->next)
                {
                    if (!Covers(part, e))
                        continue;
                    Mesh* mesh = e->mesh;
                    effect->SetObjectParameters(projection, view, mesh->World(), eye);
                    if (effect->UsesLights())
                    {
                        Vector3 touching[kMaxObjectLights];
                        int n = 0;
                        const Vector3& centre = mesh->BoundsCentre();
                        for (LightNode* l = lights; l && n < kMaxObjectLights; l = l->next)
                        {
                            Vector3 pos(l->light->x, l->light->y, l->light->z);
                            float reach = l->light->range + mesh->BoundsRadius();
                            Vector3 d = pos - centre;
                            if (reach * reach > d.Dot(d))
                                touching[n++] = pos;
                        }
                        effect->SetLights(touching, n);
                    }
                    if (effect->UsesProjectors() && projectorValues.count > 0)
                        effect->SetProjectors(projectorValues.items, projectorValues.count);
                    triangles += mesh->Draw(material, e->subset, format);
                }
                // Only the last material's passes are reset; the next material's own states
                // replace those of the one before.
                if (node == lastDrawn)
                    material->ResetPassState();
            }
            if (piece >= kMinPieceTriangles && node != lastDrawn && triangles - handedOver >= piece)
            {
                glFlush();
                handedOver = triangles;
            }
        }
        Effect::EndStateRun();
        for (Hook* h : hooks)
            h->After();
    }
    EndMeshBatch();

    for (int c = 0; c < 6; ++c)
        glDisable(GL_CLIP_PLANE0 + c);
    if (target)
        target->End();
    return triangles;
}

RenderLayer::MaterialNode* RenderLayer::NodeAt(int index) const
{
    MaterialNode* node = materials;
    for (int i = 0; node && i < index; ++i)
        node = node->next;
    return node;
}

int RenderLayer::MaterialCount() const
{
    int n = 0;
    for (MaterialNode* node = materials; node; node = node->next)
        ++n;
    return n;
}

Material* RenderLayer::MaterialAt(int index) const
{
    MaterialNode* node = NodeAt(index);
    return node ? node->material : nullptr;
}

int RenderLayer::EntryCount(int materialIndex) const
{
    MaterialNode* node = NodeAt(materialIndex);
    int n = 0;
    for (Entry* e = node ? node->entries : nullptr; e; e = e->next)
        ++n;
    return n;
}
} // namespace Vantor
