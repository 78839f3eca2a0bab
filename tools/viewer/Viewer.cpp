// zarnok_viewer [--data <data folder>] [out folder] [level name...]
// Renders the game's content with the engine under a hidden window and writes pictures:
// "models.tga", every model with its material on a contact sheet, "cycles.tga" and "menu.tga",
// and "arena_<level>.tga", a composed round (scenery, crates, bombs, an explosion, six figures
// mid-walk, pickups and the effects) seen through the game's own fixed camera at 1024 x 768.
// The data folder defaults to the one this build bakes; another one (a copied or installed
// tree) is read the same way. Fonts are looked up as "data/" beside it, as the game does.
#include "engine/render/Font.h"
#include "engine/render/GLFunctions.h"
#include "engine/render/TGA.h"
#include "engine/render/Texture.h"
#include "tools/viewer/ContentScene.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ContentView;

namespace
{
const int kW = 1024, kH = 768;

bool Shoot(const std::string& path)
{
    std::vector<unsigned char> px(size_t(kW) * kH * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kW, kH, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
    for (size_t i = 3; i < px.size(); i += 4)
        px[i] = 255;
    bool ok = Vantor::TGA::Write(path, px.data(), kW, kH, 32);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED to write", path.c_str());
    return ok;
}

void ModelSheet(const std::string& out)
{
    const char* models[] = {"character.mdl",        "dynamic_woodbox.mdl",  "bomb.mdl",
                            "pickup.mdl",           "blob_shadow.mdl",      "teammarker.mdl",
                            "explosion_center.MDL", "explosion_middle.MDL", "explosion_end.MDL",
                            "explosion_ring.MDL",   "fx_death.mdl",         "fx_pickup.mdl",
                            "fx_teleport.mdl",      "fx_shield_inner.mdl",  "fx_shield_outter.mdl",
                            "scenery_classic.mdl"};
    glClearColor(0.3f, 0.32f, 0.38f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const float orange[3] = {1, 0.5f, 0}, blue[3] = {0.2f, 0.4f, 1};
    std::unique_ptr<Figure> figure = MakeFigure(blue, true, 2);
    for (int i = 0; i < 16; ++i)
    {
        int cx = i % 4, cy = 3 - i / 4;
        glViewport(cx * kW / 4, cy * kH / 4, kW / 4, kH / 4);
        Vantor::Mesh* mesh = i == 0 && figure ? figure->mesh : Vantor::LoadMesh(models[i]);
        if (!mesh)
        {
            std::printf("no model %s\n", models[i]);
            continue;
        }
        if (!AllMaterialsLoaded(mesh))
            std::printf("model %s: a subset has no material\n", models[i]);
        Values values;
        for (int k = 0; k < 3; ++k)
            values.colour[k] = orange[k];
        values.alpha = 1.2f;
        if (i != 0)
            mesh->SetCallback(&values);
        Vector3 centre;
        float radius;
        Bounds(mesh, centre, radius);
        if (i == 0)
        {
            mesh->SetTransform(FigureTransform(-0.6f, {0, 0, 0}));
            // The figure stands about 3.6 units tall once scaled as the game scales it.
            centre = {0, 1.8f, 0};
            radius = 1.9f;
        }
        Vantor::Camera camera;
        FrameModel(camera, centre, radius, 1.33f);
        Vantor::RenderLayer layer(&camera);
        layer.SetTime(0.4f);
        // A floor tile under the small models shows how they sit on the board; the team marker
        // floats over a figure's head, far above any floor.
        Vantor::Mesh* floor = nullptr;
        if (i > 0 && i < 15 && std::string(models[i]) != "teammarker.mdl")
        {
            floor = Vantor::LoadMesh("dynamic_woodbox.mdl");
            Matrix4 m = Matrix4::Scale(1.6f, 0.02f, 1.6f);
            m.SetTranslation({0, -0.05f, 0});
            floor->SetTransform(m);
            layer.Add(floor);
        }
        layer.Add(mesh);
        layer.Draw();
        layer.Remove(mesh);
        if (floor)
        {
            layer.Remove(floor);
            Vantor::ReleaseMesh(floor);
        }
        mesh->SetCallback(nullptr);
    }
    glViewport(0, 0, kW, kH);
    Shoot(out + "/models.tga");
}

// The walk loop (top two rows, one frame per tick: a loop is 12 ticks) and the idle loop
// (bottom row, every 15 ticks of its 90), seen from the side.
void Cycles(const std::string& out)
{
    glViewport(0, 0, kW, kH);
    glClearColor(0.3f, 0.32f, 0.38f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const float colour[3] = {1, 0.2f, 0.15f};
    // Two rows of the walk, one of the idle, six figures each.
    const int columns = 6, rows = 3;
    for (int row = 0; row < rows; ++row)
        for (int i = 0; i < columns; ++i)
        {
            bool walking = row < 2;
            auto f = MakeFigure(colour, walking, walking ? row * columns + i : i * 15);
            if (!f)
                return;
            glViewport(i * kW / columns, (rows - 1 - row) * kH / rows, kW / columns, kH / rows);
            Vantor::Camera camera;
            camera.SetFreeFlight(false);
            camera.LookAt({0.5f, 2.2f, -9}, {0, 1.8f, 0});
            camera.SetPerspective(30, float(kW / columns) / (kH / rows), 100, 0.5f);
            camera.Update();
            Vantor::RenderLayer layer(&camera);
            f->mesh->SetTransform(FigureTransform(0, {0, 0, 0}));
            layer.Add(f->mesh);
            layer.Draw();
            layer.Remove(f->mesh);
        }
    glViewport(0, 0, kW, kH);
    Shoot(out + "/cycles.tga");
}

// A front-end page made of the baked pictures and fonts, in the GUI's 800 x 600 screen: the
// title picture, a column of buttons (one under the mouse), the help pictures and the pointer.
void Menu(const std::string& out)
{
    glViewport(0, 0, kW, kH);
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    auto quad = [](const char* name, float x1, float y1, float x2, float y2)
    {
        if (Vantor::Texture* t = Vantor::LoadTexture(name, 0))
            t->DrawScreenQuad(x1, y1, x2, y2);
    };
    // Laid out side by side, as the pages show them: nothing covers the title picture.
    quad("character.tga", 20, 20, 420, 420);
    quad("Pickups1.tga", 430, 330, 470, 530);
    quad("Pickups2.tga", 475, 330, 515, 530);
    quad("LeftKeyboard.tga", 20, 440, 180, 560);
    quad("RightKeyboard.tga", 190, 440, 350, 560);
    quad("button_right.tga", 470, 40, 510, 80);
    quad("button_generic.tga", 470, 90, 510, 130);
    Vantor::Font* normal = Vantor::LoadFont("five_cents.fnt");
    Vantor::Font* over = Vantor::LoadFont("five_cents_mouseover.fnt");
    Vantor::Font* arial = Vantor::LoadFont("arial.fnt");
    const char* buttons[6] = {"Play", "Multiplayer", "Options", "Credits", "Help", "Exit"};
    for (int i = 0; i < 6; ++i)
        if (Vantor::Font* f = i == 1 ? over : normal)
            f->PrintText(530, 50 + 60.0f * i, 1.0f, "%s", buttons[i]);
    if (arial)
        arial->PrintText(10, 5, 0.4f, "FPS: %i\nPolys: %i", 60, 40340);
    quad("mouse_pointer.tga", 560, 110, 590, 140);
    glDisable(GL_BLEND);
    Shoot(out + "/menu.tga");
}

void ShootArena(const std::string& out, const std::string& level)
{
    std::unique_ptr<ContentView::Arena> arena = ComposeArena(level, Vantor::MeshRoot());
    if (!arena)
        return;
    glViewport(0, 0, kW, kH);
    glClearColor(arena->background[0], arena->background[1], arena->background[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    int triangles = arena->layer.Draw();
    std::printf("arena %s: %d triangles\n", level.c_str(), triangles);
    Shoot(out + "/arena_" + level + ".tga");
}
} // namespace

// An absolute form of a path given on the command line.
std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

int main(int argc, char** argv)
{
    std::string data = std::string(ZARNOK_RUN_DIR) + "/data";
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
    {
        if (std::string(argv[i]) == "--data")
        {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "usage: %s [--data <data folder>] [out folder] [level...]\n", argv[0]);
                return 2;
            }
            data = argv[++i];
        }
        else
            args.push_back(argv[i]);
    }
    std::string out = Absolute(args.empty() ? "." : args[0]);
    std::vector<std::string> levels(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
    if (levels.empty())
        levels = {"classic", "desert", "ice", "lava"};
    data = Absolute(data);
    while (data.size() > 1 && data.back() == '/')
        data.pop_back();
    struct stat info;
    if (stat(data.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    {
        std::fprintf(stderr, "no data folder %s\n", data.c_str());
        return 1;
    }
    // Everything with a settable root reads from the folder itself; the rest (fonts) reads
    // "data/" from the folder's parent, which is the same folder in any game tree.
    const std::string root = data + "/";
    Vantor::SetMeshRoot(root);
    Vantor::SetTextureRoot(root);
    Vantor::EffectCache().SetRoot(root);
    Vantor::MaterialCache().SetRoot(root);
    Vantor::SkeletonCache().SetRoot(root);
    Vantor::AnimationCache().SetRoot(root);
    if (chdir(data.substr(0, data.rfind('/') + 1).c_str()) != 0)
        return 1;
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window =
        SDL_CreateWindow("zarnok viewer", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context)
    {
        std::fprintf(stderr, "no GL context: %s\n", SDL_GetError());
        return 1;
    }
    Vantor::gl::LoadFunctions();
    glEnable(GL_DEPTH_TEST);
    ModelSheet(out);
    Cycles(out);
    Menu(out);
    for (const std::string& l : levels)
        ShootArena(out, l);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
