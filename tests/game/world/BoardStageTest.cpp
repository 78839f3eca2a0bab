// Where the board draws: the render layer of the stage installed when it was made.
#include "game/world/BoardStage.h"

#include "engine/render/RenderLayer.h"
#include "game/world/ZarnokEnvironmentMgr.h"

#include <gtest/gtest.h>

namespace
{
class FakeStage : public BoardStage
{
public:
    int AddBoardLayer() override
    {
        ++added;
        return 3;
    }
    Vantor::RenderLayer* BoardLayer(int index) const override { return index == 3 ? &layer : nullptr; }

    int added = 0;
    mutable Vantor::RenderLayer layer;
};
} // namespace

// A board made with a stage adds one layer there and draws into it while the stage is there; a
// board made without one has no layer, even once a stage comes.
TEST(BoardStage, BoardDrawsIntoTheLayerOfTheStageItWasMadeWith)
{
    FakeStage stage;
    BoardStage* previous = GetBoardStage();
    SetBoardStage(nullptr);
    ZarnokEnvironment headless;
    SetBoardStage(&stage);
    ZarnokEnvironment shown;

    EXPECT_EQ(stage.added, 1);
    EXPECT_EQ(shown.LayerIndex(), 3);
    EXPECT_EQ(shown.RenderLayer(), &stage.layer);
    EXPECT_EQ(headless.LayerIndex(), -1);
    EXPECT_EQ(headless.RenderLayer(), nullptr);
    SetBoardStage(nullptr);
    EXPECT_EQ(shown.RenderLayer(), nullptr);
    SetBoardStage(previous);
}
