/*
 * Forwards a figure's board queries and pickup calls to the process-wide board functions, through
 * one adapter without state of its own that Current hands out.
 */
#include "game/actors/FigureBoard.h"

#include "game/actors/ActorWorld.h"

namespace
{
class EnvironmentBoard : public FigureBoard
{
public:
    bool Loaded() const override { return BoardLoaded(); }
    int Width() const override { return BoardWidth(); }
    int Length() const override { return BoardLength(); }
    Tile* TileAt(int col, int row) const override { return BoardTile(col, row); }
    Tile* SpawnTile(int number) const override { return BoardSpawnTile(number); }
    void CollectPickup(Tile* tile, ZarnokCharacter* figure) override { BoardCollectPickup(tile, figure); }
    void RemovePickups(Tile* tile) override { BoardRemovePickups(tile); }
};
} // namespace

FigureBoard& FigureBoard::Current()
{
    // Built on the first call and shared by later ones; it keeps no level data, so the reference
    // stays good when the loaded level changes.
    static EnvironmentBoard board;
    return board;
}
