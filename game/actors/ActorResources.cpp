#include "game/actors/ActorResources.h"

#include "engine/audio/Sound.h"
#include "engine/render/Animation.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Skeleton.h"
#include "game/actors/ZarnokPickup.h"

namespace
{
const char* const models[] = {
    "character.mdl",       "teammarker.mdl",       "blob_shadow.mdl",      "bomb.mdl",
    "explosion_ring.MDL",  "explosion_middle.MDL", "explosion_center.MDL", "explosion_end.MDL",
    "fx_death.mdl",        "pickup.mdl",           "fx_pickup.mdl",        "fx_teleport.mdl",
    "fx_shield_inner.mdl", "fx_shield_outter.mdl",
};

const char* const sounds[] = {
    "pickup.wav",    "drop.wav",      "kick.wav",      "Voice_InsaneLaugh.wav", "Voice_EvilLaugh.wav",
    "explode01.wav", "explode02.wav", "explode03.wav", "teleport.wav",
};
} // namespace

void PreloadActorResources()
{
    // The first request of a model hands out the cache's own instance; giving it back without
    // purging keeps it cached, so every actor later gets a clone.
    for (const char* name : models)
        if (Vantor::Mesh* m = Vantor::LoadMesh(name))
            Vantor::ReleaseMesh(m);
    Vantor::LoadSkeleton("character.skl");
    Vantor::LoadAnimation("walk.anm");
    Vantor::LoadAnimation("idle.anm");
    for (int kind = 0; kind < kPickupKindCount; ++kind)
        Vantor::LoadMaterial(ZarnokPickup::MaterialOf(kind));
    // A handle keeps nothing; the buffer stays in the sound system's cache.
    for (const char* name : sounds)
        Vantor::DeleteSound(Vantor::CreateSound(name));
}
