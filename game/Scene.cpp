#include "game/Scene.h"

#include "engine/render/EdgeSmoothing.h"
#include "engine/render/Font.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderLayer.h"
#include "engine/render/RenderWindow.h"
#include "engine/render/StillPicture.h"
#include "game/GameBase.h"
#include "game/world/BoardStage.h"
#include "game/world/Presentation.h"

#include <SDL2/SDL_opengl.h>
#include <cstring>

namespace
{
Scene* theScene = nullptr;

// The boards' layers are the scene's, drawn through its camera, for as long as the scene exists.
class SceneStage : public BoardStage
{
public:
    int AddBoardLayer() override { return theScene->AddLayer(&theScene->GetCamera()); }
    Vantor::RenderLayer* BoardLayer(int index) const override { return theScene->Layer(index); }
};
SceneStage sceneStage;

// The smoothing pass's picture (a RenderTarget's own depth buffer).
constexpr int kPictureDepthBits = 24;
} // namespace

Scene::Scene() : font(PresentationOn() ? Vantor::LoadFont("arial.fnt") : nullptr)
{
    Vantor::RenderDevice* device = Vantor::GetRenderDevice();
    if (device && device->Window() && device->Window()->SmoothsEdges())
    {
        smoothing = std::make_unique<Vantor::EdgeSmoothing>();
        if (!smoothing->Initialise())
            smoothing.reset();
    }
    if (device && device->Window())
    {
        GLint bits = 0;
        glGetIntegerv(GL_DEPTH_BITS, &bits);
        windowDepthBits = bits;
        still = std::make_unique<Vantor::StillPicture>();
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

void Scene::StillKey(int width, int height, int depthBits, const float clearColour[4],
                     std::vector<uint32_t>& key) const
{
    key.clear();
    bool any = false;
    auto put = [&key](const void* data, size_t bytes)
    {
        const size_t at = key.size();
        key.resize(at + bytes / sizeof(uint32_t));
        std::memcpy(key.data() + at, data, bytes);
    };
    key.push_back(uint32_t(width));
    key.push_back(uint32_t(height));
    key.push_back(uint32_t(depthBits));
    put(clearColour, 4 * sizeof(float));
    for (Vantor::RenderLayer* layer : layers)
    {
        if (layer->StillEntryCount() == 0)
        {
            key.push_back(0);
            continue;
        }
        Vantor::Camera* c = layer->GetCamera();
        if (!c || !layer->Plain())
        {
            key.clear();
            return;
        }
        any = true;
        key.push_back(layer->StillVersion());
        put(c->View().m, sizeof(c->View().m));
        put(c->Projection().m, sizeof(c->Projection().m));
        if (layer->StillUsesTime())
        {
            const float t = layer->Time();
            put(&t, sizeof(t));
        }
    }
    if (!any)
        key.clear();
}

void Scene::Render()
{
    polygonCount = 0;
    // The layers' edges are smoothed; the text stays as crisp as the font draws it.
    Vantor::RenderDevice* device = Vantor::GetRenderDevice();
    Vantor::RenderWindow* window = device ? device->Window() : nullptr;
    const int width = window ? window->Width() : 0, height = window ? window->Height() : 0;
    // The board is kept in the formats of the target it is drawn into: the smoothing pass's
    // picture or the window.
    const int depthBits = smoothing && smoothing->Ready() ? kPictureDepthBits : windowDepthBits;
    stillKey.clear();
    if (window && keepStill && still && still->Usable() &&
        (depthBits == 16 || depthBits == 24 || depthBits == 32))
        StillKey(width, height, depthBits, device->ClearColour(), stillKey);
    // A kept board covers all of the target, which then needs no clearing.
    const bool copy = !stillKey.empty() && still->Current(stillKey);
    const bool smoothed =
        smoothing && window && smoothing->Begin(width, height, device->ClearColour(), !copy);
    bool stillDrawn = false;
    if (copy)
    {
        stillDrawn = still->CopyToBound();
        if (!stillDrawn)
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    else if (!stillKey.empty() && (smoothed || !smoothing))
    {
        // Every layer's still part before any moving part: the board is opaque and
        // depth-tested, so the order among the layers' materials does not change the picture.
        for (Vantor::RenderLayer* layer : layers)
            if (layer->StillEntryCount() > 0)
                polygonCount += layer->Draw(Vantor::RenderLayer::Part::Still);
        ++stillRedraws;
        still->Keep(width, height, depthBits, stillKey);
        stillDrawn = true;
    }
    const Vantor::RenderLayer::Part part =
        stillDrawn ? Vantor::RenderLayer::Part::Moving : Vantor::RenderLayer::Part::All;
    for (Vantor::RenderLayer* layer : layers)
        polygonCount += layer->Draw(part);
    if (smoothed)
        smoothing->End();
    if (font)
        font->DrawQueue();
}

Scene* CreateScene()
{
    if (!theScene)
    {
        theScene = new Scene();
        SetBoardStage(&sceneStage);
    }
    return theScene;
}

void DestroyScene()
{
    delete theScene;
    SetBoardStage(nullptr);
    theScene = nullptr;
}

Scene* GetScene()
{
    return theScene;
}
