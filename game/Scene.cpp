#include "game/Scene.h"

#include "engine/render/Font.h"
#include "engine/render/RenderLayer.h"
#include "game/GameBase.h"

namespace
{
Scene* theScene = nullptr;
}

Scene::Scene() : font(Vantor::LoadFont("arial.fnt"))
{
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
    for (Vantor::RenderLayer* layer : layers)
        polygonCount += layer->Draw();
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
