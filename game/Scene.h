#pragma once
#include "core/Array.h"
#include "engine/render/Camera.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vantor
{
class EdgeSmoothing;
class Font;
class RenderLayer;
class StillPicture;
} // namespace Vantor

// The game camera, the render layers and the font of the in-game text. Updated once per game
// step and drawn once per frame by the game. Main thread only, with the GL context current (the
// font is loaded on construction). The game creates the one instance with CreateScene.
class Scene
{
public:
    // Loads "arial.fnt" where the match is shown; without it the scene draws no text (the font
    // cache logs why).
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // A new layer drawn through the camera (not owned); returns its index.
    int AddLayer(Vantor::Camera* layerCamera);
    // Camera, then the queued text is emptied, then (unless paused) every layer's time becomes
    // the frame timer's seconds.
    void Update();
    // The layers in order (through the edge smoothing pass when the window leaves antialiasing
    // to it), then the queued text. The layers' still meshes (the board) are drawn once into a
    // kept picture while the cameras, the window and the set of still meshes stay the same;
    // each frame starts from a copy of it and draws what moves.
    void Render();
    // Keeping the still picture (on unless switched off, to compare or measure).
    void SetKeepStill(bool on) { keepStill = on; }
    // Times the kept picture was drawn.
    int StillRedraws() const { return stillRedraws; }

    // While paused the layers' animation time stands still; text is still drawn.
    void SetPaused(bool on) { paused = on; }
    bool Paused() const { return paused; }

    Vantor::Camera& GetCamera() { return camera; }
    // Null when "arial.fnt" did not load.
    Vantor::Font* GetFont() const { return font; }
    Vantor::RenderLayer* Layer(int i) const { return i >= 0 && i < layers.count ? layers[i] : nullptr; }
    int LayerCount() const { return layers.count; }
    // Triangles drawn by the last Render.
    int PolygonCount() const { return polygonCount; }

private:
    // What the kept picture must show now; empty when it cannot be used for these layers.
    void StillKey(int width, int height, int depthBits, const float clearColour[4],
                  std::vector<uint32_t>& key) const;

    int polygonCount = 0;
    int stillRedraws = 0;
    bool keepStill = true;
    int windowDepthBits = 0;
    std::unique_ptr<Vantor::StillPicture> still;
    std::vector<uint32_t> stillKey; // scratch, kept to reuse its room
    Vantor::Font* font = nullptr;
    std::unique_ptr<Vantor::EdgeSmoothing> smoothing;
    Array<Vantor::RenderLayer*> layers;
    Vantor::Camera camera;
    bool paused = false;
};

// The process-wide instance. Create does nothing when one exists; Destroy deletes it and clears
// the pointer.
Scene* CreateScene();
void DestroyScene();
Scene* GetScene();
