#pragma once
#include "game/world/Actor.h"

#include <string>

namespace Vantor
{
class Mesh;
}
struct Tile;

// A crate on a tile: it stands until an explosion destroys it (the tile environment deletes it).
// Its model joins the environment's render layer on construction and leaves it on destruction.
// The caller appends the block to the tile's actors.
class DestructableBlock : public Actor
{
public:
    static constexpr const char* kModel = "dynamic_woodbox.mdl";

    // Turned about the vertical axis by a quarter turn times rand() % 4, at the tile's position.
    DestructableBlock(Tile* tile, const std::string& modelName = kModel);
    ~DestructableBlock() override;
    DestructableBlock(const DestructableBlock&) = delete;
    DestructableBlock& operator=(const DestructableBlock&) = delete;

    bool Update() override { return true; }
    int Kind() const override { return kKindBlock; }

    Vantor::Mesh* mesh = nullptr;
    Tile* tile = nullptr;
};
