#pragma once

class FigureObserver;

// The marker over a figure in team games, as the simulation keeps it: the team number the game
// modes and the computer player compare, whether the marker is enabled and whether it shows now
// (only while enabled and the figure is in the round), and the colour the figure had when the
// tag was made, which the marker keeps. The figure's view draws the marker and hears of every
// change of Shown. Main thread only.
class TeamTag
{
public:
    TeamTag() = default;
    TeamTag(const TeamTag&) = delete;
    TeamTag& operator=(const TeamTag&) = delete;

    // Off hides the marker; on shows it unless it is shown already.
    void SetEnabled(bool on);
    // Shows the marker when enabled and not shown yet.
    void SetTeam(int t);
    // The figure left the round.
    void Hide();
    void SetColour(const float rgb[3]);
    // Borrowed; null tells nobody.
    void SetObserver(FigureObserver* o) { observer = o; }

    bool Enabled() const { return enabled; }
    bool Shown() const { return shown; }
    int Team() const { return team; }
    const float* Colour() const { return colour; }

private:
    void Show();

    bool enabled = false;
    int team = 0;
    float colour[3] = {1.0f, 1.0f, 1.0f};
    bool shown = false;
    FigureObserver* observer = nullptr;
};
