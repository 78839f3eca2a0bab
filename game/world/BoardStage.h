#pragma once

namespace Vantor
{
class RenderLayer;
}

// Where a board's render layer is drawn: the app's scene, which installs a stage while it can
// draw. A board made without a stage (headless, a test) has no layer and draws nothing. Main
// thread only.
class BoardStage
{
public:
    virtual ~BoardStage() = default;
    // A new layer drawn through the stage's camera; its index, -1 when there is none.
    virtual int AddBoardLayer() = 0;
    // The layer of an index AddBoardLayer gave, or null.
    virtual Vantor::RenderLayer* BoardLayer(int index) const = 0;
};

// The installed stage (not owned), or null; installing null removes it.
void SetBoardStage(BoardStage* stage);
BoardStage* GetBoardStage();
