#include "game/Scene.h"

#include "engine/render/EdgeSmoothing.h"
#include "engine/render/Font.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderLayer.h"
#include "engine/render/RenderWindow.h"
#include "game/GameBase.h"

namespace
{
Scene* theScene = nullptr;
}

Scene::Scene() : font(Vantor::LoadFont("arial.fnt"))
{
    Vantor::RenderDevice* device = Vantor::GetRenderDevice();
    if (device && device->Window() && device->Window()->SmoothsEdges())
    {
        smoothing = std::make_unique<Vantor::EdgeSmoothing>();
        if (!smoothing->Initialise())
            smoothing.reset();
    }
}

Scene::~Scene()
{
    for (Vantor::RenderLayer* layer : layers)
        delete layer;
    layers.count = 0;
}

int Scene::AddLayer(Vantor::Camera* layerCamera)
{
    return layers.Push(new Vantor::RenderLayer(layerCamera));
}

void Scene::Update()
{
    camera.Update();
    if (font)
        font->ClearQueue();
    if (paused)
        return;
    Timer* timer = GetTimer();
    float seconds = timer ? timer->Seconds() : 0.0f;
    for (Vantor::RenderLayer* layer : layers)
        layer->SetTime(seconds);
}

void Scene::Render()
{
    polygonCount = 0;
    // The layers' edges are smoothed; the text stays as crisp as the font draws it.
    Vantor::RenderDevice* device = Vantor::GetRenderDevice();
    Vantor::RenderWindow* window = device ? device->Window() : nullptr;
    const bool smoothed =
        smoothing && window && smoothing->Begin(window->Width(), window->Height(), device->ClearColour());
    for (Vantor::RenderLayer* layer : layers)
        polygonCount += layer->Draw();
    if (smoothed)
        smoothing->End();
    if (font)
        font->DrawQueue();
}

Scene* CreateScene()
{
    if (!theScene)
        theScene = new Scene();
    return theScene;
}

void DestroyScene()
{
    delete theScene;
    theScene = nullptr;
}

Scene* GetScene()
{
    return theScene;
}
