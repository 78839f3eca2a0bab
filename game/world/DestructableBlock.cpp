#include "game/world/DestructableBlock.h"

#include "engine/math/Matrix4.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderLayer.h"
#include "game/world/Presentation.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"

#include <cstdlib>

namespace
{
const float quarterTurn = 1.5707964f;
}

DestructableBlock::DestructableBlock(Tile* t, const std::string& modelName)
    : mesh(PresentationOn() ? Vantor::LoadMesh(modelName) : nullptr), tile(t)
{
    // Drawn every time the block is made, so the stream of rolls is the same with or without a
    // model.
    int k = std::rand() % 4;
    if (!mesh)
        return;
    Vantor::Matrix4 world = Vantor::Matrix4::RotationY(quarterTurn * static_cast<float>(k));
    if (tile)
    {
        world.m[12] = tile->position.x;
        world.m[13] = tile->position.y;
        world.m[14] = tile->position.z;
    }
    mesh->SetTransform(world);
    // A crate stands until it breaks; breaking takes it out of the layer.
    mesh->SetStill(true);
    if (Vantor::RenderLayer* layer = ZarnokEnvironmentMgr::GetLayer())
        layer->Add(mesh);
}

DestructableBlock::~DestructableBlock()
{
    if (!mesh)
        return;
    if (Vantor::RenderLayer* layer = ZarnokEnvironmentMgr::GetLayer())
        layer->Remove(mesh);
    Vantor::ReleaseMesh(mesh);
}
