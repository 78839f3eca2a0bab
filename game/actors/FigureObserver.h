#pragma once

// What a figure tells the one who presents it (its view), at the moment it happens: the view
// shows, hides and moves its models, blends its animation and plays its sounds at the same points
// of the step the figure's state changes, so a picture follows the simulation exactly. The
// figure owns its observer and deletes it at the end of its own destructor. Main thread only.
class FigureObserver
{
public:
    virtual ~FigureObserver() = default;

    // A figure in the round finished its step.
    virtual void Stepped() {}
    // The figure's transform changed.
    virtual void Moved() {}
    // Back in the round on its spawn tile.
    virtual void Respawned() {}
    // Out of the round or off the board.
    virtual void Detached() {}
    // The team marker came up (shown) or went away.
    virtual void MarkerShown(bool) {}
    virtual void BombDropped() {}
    // Kicked a bomb away.
    virtual void Kicked() {}
    // Took a pickup that counts.
    virtual void PickedUp() {}
    // A hit took the figure out; voice is the laugh rolled for it (0 insane, 1 evil, else none).
    virtual void Died(int) {}
    // The debug lines of the figure, while the debug view is on.
    virtual void DrawDebug() {}
};
