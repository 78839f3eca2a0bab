/*
 * Loads an item's mesh by name on construction and releases it on destruction.
 */
#include "game/world/PickUp.h"

#include "engine/render/Mesh.h"

PickUp::PickUp(const std::string& modelName) : mesh(Vantor::LoadMesh(modelName))
{
}

PickUp::~PickUp()
{
    if (mesh)
        Vantor::ReleaseMesh(mesh);
}
