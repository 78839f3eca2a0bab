#include "game/actors/Character.h"

#include "engine/render/DebugDraw.h"
#include "engine/render/Mesh.h"
#include "game/actors/ZarnokController.h"

Character::Character(ZarnokController* c, const std::string& modelName)
    : mesh(Vantor::LoadMesh(modelName)), controller(c)
{
}

Character::~Character()
{
    if (mesh)
        Vantor::ReleaseMesh(mesh);
}

bool Character::Update()
{
    if (IsDead())
        return true;
    if (controller)
        controller->Update(this);
    Move();
    return true;
}

void Character::DebugDraw()
{
    if (!mesh)
        return;
    const Vantor::Matrix4& world = mesh->World();
    Vantor::Vector3 centre(world.m[12], world.m[13], world.m[14]);
    Vantor::DrawWireSphere(centre, kBoundsRadius, Vantor::DebugColour{1.0f, 1.0f, 1.0f, 1.0f});
}

bool Character::Damage(int amount, Character* attacker)
{
    health -= amount;
    if (health > 0)
        return true;
    return Hit(attacker);
}

bool Character::Hit(Character*)
{
    health = 0;
    return true;
}
