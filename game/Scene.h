#pragma once
#include "core/Array.h"
#include "engine/render/Camera.h"

#include <memory>

namespace Vantor
{
class EdgeSmoothing;
class Font;
class RenderLayer;
} // namespace Vantor

// The game camera, the render layers and the font of the in-game text. Updated once per game
// step and drawn once per frame by the game. Main thread only, with the GL context current (the
// font is loaded on construction). The game creates the one instance with CreateScene.
class Scene
{
public:
    // Loads "arial.fnt"; without it the scene draws no text (the font cache logs why).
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
    // to it), then the queued text.
    void Render();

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
    int polygonCount = 0;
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
