#pragma once
// A small loaded board with the actor list around it, for the figure, bomb and pickup tests.
// Rows are given from row 0 up and each row from column 0 on (so map[r][c] is the cell at
// column c, row r), in the level file's cell codes: "." floor, "+" spawn, "d" block, "0" nothing.
// No window, no sound and no data folder: models and sounds are missing, which the actors take.
#include "../../support/TempFolder.h"
#include "game/actors/Bomb.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokController.h"
#include "game/actors/ZarnokPickup.h"
#include "game/world/ActorMgr.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Directions and the bomb key as a test says them.
class ScriptedController : public ZarnokController
{
public:
    void Update(Character*) override {}
    bool IsHuman() override { return human; }
    bool IsDirectionHeld(int d) override { return d >= 0 && d < 4 && held[d]; }
    // The bomb key reads once per press.
    bool IsActionPressed(int action) override
    {
        bool r = action == kActionBomb && bomb;
        bomb = false;
        return r;
    }
    void Hold(int d)
    {
        Release();
        held[d] = true;
    }
    void Release()
    {
        for (bool& h : held)
            h = false;
    }

    bool held[4] = {};
    bool bomb = false;
    bool human = true;
};

class ActorTestBoard
{
public:
    explicit ActorTestBoard(const std::vector<std::string>& map) : folder("actors")
    {
        // The actor list and the board are process-wide: one test board at a time.
        if (GetActorMgr() || ZarnokEnvironmentMgr::Get())
            ADD_FAILURE() << "a test board already exists";
        CreateActorMgr();
        ZarnokEnvironmentMgr* board = CreateEnvironment();
        std::string level = "[info]\nwidth = " + std::to_string(map[0].size()) +
                            "\nlength = " + std::to_string(map.size()) +
                            "\npickuppcnt = 0\n[pickups]\n[data]\n";
        // The file's last line is row 0 and a line's last character column 0.
        for (size_t i = map.size(); i-- > 0;)
            level += std::string(map[i].rbegin(), map[i].rend()) + "\n";
        folder.Write("test.ini", level);
        board->SetLevelRoot(folder.Path());
        loaded = board->Load("test");
    }

    ~ActorTestBoard()
    {
        figures.clear();
        controllers.clear();
        // Bombs leave the tiles before they go; the board deletes the pickups with the tiles.
        for (Actor* a : GetActorMgr()->Layer(ActorMgr::kBombs))
            if (Tile* t = static_cast<Bomb*>(a)->GetTile())
                t->actors.Remove(a);
        if (ActorMgr* actors = GetActorMgr())
        {
            actors->ClearLayer(ActorMgr::kCharacters);
            actors->DeleteLayer(ActorMgr::kBombs);
            actors->DeleteLayer(ActorMgr::kEffects);
        }
        DestroyEnvironment();
        DestroyActorMgr();
    }

    Tile* At(int col, int row) { return ZarnokEnvironmentMgr::Get()->GetTile(col, row); }

    // A figure standing on the centre of (col, row), listed in layer 0 like the game's.
    ZarnokCharacter* AddFigure(int col, int row, int colour = 0)
    {
        controllers.push_back(std::make_unique<ScriptedController>());
        figures.push_back(std::make_unique<ZarnokCharacter>(colour, controllers.back().get(),
                                                            static_cast<int>(figures.size())));
        ZarnokCharacter* f = figures.back().get();
        f->SetTile(At(col, row), false);
        GetActorMgr()->Add(f, ActorMgr::kCharacters);
        return f;
    }
    ScriptedController& Control(int i) { return *controllers[i]; }
    ZarnokCharacter* Figure(int i) { return figures[i].get(); }

    // A bomb dropped by nobody in particular (owner may be null), listed in layer 1.
    Bomb* AddBomb(int col, int row, int range, int fuse = 50, ZarnokCharacter* owner = nullptr)
    {
        Bomb* b = new Bomb(owner, At(col, row), fuse, range, -1, false);
        GetActorMgr()->Add(b, ActorMgr::kBombs);
        return b;
    }

    void Step(int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
            GetActorMgr()->Update();
    }

    int Count(int layer) { return GetActorMgr()->Layer(layer).count; }
    int CountOn(int col, int row, int kind)
    {
        int n = 0;
        if (Tile* t = At(col, row))
            for (Actor* a : t->actors)
                n += a->Kind() == kind;
        return n;
    }

    TempFolder folder;
    bool loaded = false;
    std::vector<std::unique_ptr<ScriptedController>> controllers;
    std::vector<std::unique_ptr<ZarnokCharacter>> figures;
};
