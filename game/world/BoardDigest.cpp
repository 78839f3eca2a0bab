/*
 * Walks the board row by row and feeds block and pickup positions into two separate running
 * hashes, so each result depends on tile order and on the order of actors within a tile.
 */
#include "game/world/BoardDigest.h"

#include "game/world/Actor.h"
#include "game/world/PickUp.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"

void HashBoardTiles(BoardHash& blocks, BoardHash& pickups)
{
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    if (!board)
        return;
    for (int row = 0; row < board->Length(); ++row)
        for (int col = 0; col < board->Width(); ++col)
        {
            Tile* t = board->GetTile(col, row);
            // Null for an empty cell, and for every cell while no level is loaded, so such a board
            // leaves both hashes unchanged.
            if (!t)
                continue;
            for (Actor* a : t->actors)
            {
                if (a->Kind() == kKindBlock)
                {
                    blocks.Add(col);
                    blocks.Add(row);
                }
                else if (a->Kind() == kKindPickup)
                {
                    pickups.Add(col);
                    pickups.Add(row);
                    pickups.Add(static_cast<const PickUp*>(a)->PickupKind());
                }
            }
        }
}
