#include "game/world/ActorMgr.h"

#include "core/Timer.h"
#include "game/GameBase.h"
#include "game/ZarnokGame.h"
#include "game/world/Actor.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace
{
// An actor that counts its updates and deaths by name and runs a script in its Update.
struct Probe : Actor
{
    Probe(std::string n, std::map<std::string, int>& u, std::map<std::string, int>& d)
        : name(std::move(n)), updates(u), deaths(d)
    {
    }
    ~Probe() override { ++deaths[name]; }
    bool Update() override
    {
        ++updates[name];
        return script ? script() : alive;
    }
    std::string name;
    bool alive = true;
    std::function<bool()> script;
    std::map<std::string, int>& updates;
    std::map<std::string, int>& deaths;
};

class ActorMgrTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (int l = 0; l < mgr.LayerCount(); ++l)
            for (Actor* a : mgr.Layer(l))
                delete a;
    }

    Probe* Make(const std::string& name, int layer)
    {
        Probe* p = new Probe(name, updates, deaths);
        mgr.Add(p, layer);
        return p;
    }
    std::string Names(int layer)
    {
        std::string s;
        for (Actor* a : mgr.Layer(layer))
            s += static_cast<Probe*>(a)->name;
        return s;
    }

    ActorMgr mgr;
    std::map<std::string, int> updates;
    std::map<std::string, int> deaths;
};
} // namespace

TEST_F(ActorMgrTest, FinishedActorsLeaveBySwapAndTheMovedOneIsUpdatedOnce)
{
    struct Case
    {
        std::string layer;
        std::string dying;
        std::string after;
    } cases[] = {
        {"abc", "b", "ac"}, {"abc", "a", "cb"}, {"abc", "c", "ab"}, {"abcd", "ab", "dc"}, {"ab", "ab", ""},
    };
    for (const Case& c : cases)
    {
        updates.clear();
        deaths.clear();
        for (char n : c.layer)
            Make(std::string(1, n), 2)->alive = c.dying.find(n) == std::string::npos;
        mgr.Update();
        EXPECT_EQ(Names(2), c.after) << c.layer << " minus " << c.dying;
        for (char n : c.layer)
        {
            std::string k(1, n);
            EXPECT_EQ(updates[k], 1) << c.layer << ": " << k;
            EXPECT_EQ(deaths[k], c.dying.find(n) == std::string::npos ? 0 : 1) << c.layer << ": " << k;
        }
        EXPECT_FALSE(mgr.Updating());
        for (Actor* a : mgr.Layer(2))
            delete a;
        mgr.ClearLayer(2);
    }
}

TEST_F(ActorMgrTest, ForcedRemovalDuringTheUpdateTakesEffectAtOnce)
{
    Probe* bomb = Make("bomb", ActorMgr::kBombs);
    Probe* pickup = Make("pickup", ActorMgr::kPickups);
    Probe* other = Make("other", ActorMgr::kPickups);
    bomb->script = [&]
    {
        // An unforced removal waits for the running update.
        mgr.Remove(other, ActorMgr::kPickups, false);
        // The tile environment deletes a pickup in the flames; its destructor leaves the list.
        mgr.Remove(pickup, ActorMgr::kPickups, true);
        delete pickup;
        return true;
    };
    mgr.Update();
    EXPECT_EQ(updates["pickup"], 0);
    EXPECT_EQ(deaths["pickup"], 1);
    EXPECT_EQ(Names(ActorMgr::kPickups), "other");
    EXPECT_EQ(updates["other"], 1);

    // Outside the update, an unforced removal acts.
    mgr.Remove(other, ActorMgr::kPickups, false);
    EXPECT_EQ(Names(ActorMgr::kPickups), "");
    delete other;
}

TEST_F(ActorMgrTest, ActorsAddedDuringThePassAreUpdatedWhileTheirLayerIsAhead)
{
    Make("c", ActorMgr::kCharacters);
    Probe* bomb = Make("b", ActorMgr::kBombs);
    bool spawned = false;
    bomb->script = [&]
    {
        if (!spawned)
        {
            spawned = true;
            Make("x", ActorMgr::kEffects);    // ahead: updated in this pass
            Make("y", ActorMgr::kBombs);      // the running layer: updated in this pass
            Make("z", ActorMgr::kCharacters); // already done: next pass
        }
        return true;
    };
    mgr.Update();
    EXPECT_EQ(updates["x"], 1);
    EXPECT_EQ(updates["y"], 1);
    EXPECT_EQ(updates["z"], 0);
    mgr.Update();
    EXPECT_EQ(updates["z"], 1);
    EXPECT_EQ(updates["b"], 2);
}

TEST_F(ActorMgrTest, AFinishedActorMovedByAForcedRemovalIsTakenOffWhereItIs)
{
    Probe* a = Make("a", ActorMgr::kPickups);
    Make("b", ActorMgr::kPickups);
    Probe* c = Make("c", ActorMgr::kPickups);
    // The last actor takes out the first one (which moves it into slot 0) and is finished too.
    c->script = [&]
    {
        mgr.Remove(a, ActorMgr::kPickups, true);
        delete a;
        return false;
    };
    mgr.Update();
    EXPECT_EQ(Names(ActorMgr::kPickups), "b");
    EXPECT_EQ(deaths["a"], 1);
    EXPECT_EQ(deaths["c"], 1);
    EXPECT_EQ(deaths["b"], 0);
    EXPECT_EQ(updates["b"], 1);
}

// A finished actor that already took itself off by force (as a pickup's destructor does) must
// not cost the actor moved into its slot its update, nor take that actor off the list.
TEST_F(ActorMgrTest, AFinishedActorThatLeftByItselfLetsTheMovedOneStay)
{
    Probe* a = Make("a", ActorMgr::kPickups);
    Make("b", ActorMgr::kPickups);
    a->script = [&]
    {
        mgr.Remove(a, ActorMgr::kPickups, true);
        return false;
    };
    mgr.Update();
    EXPECT_EQ(Names(ActorMgr::kPickups), "b");
    EXPECT_EQ(deaths["a"], 1);
    EXPECT_EQ(deaths["b"], 0);
    EXPECT_EQ(updates["b"], 1);
}

// What the manager makes it lists where asked and deletes with the layer: nobody else frees it.
TEST_F(ActorMgrTest, WhatItMakesItListsAndDeletesWithTheLayer)
{
    Probe* flame = mgr.Make<Probe>(ActorMgr::kEffects, "f", updates, deaths);
    Probe* bomb = mgr.Make<Probe>(ActorMgr::kBombs, "b", updates, deaths);
    ASSERT_NE(flame, nullptr);
    ASSERT_NE(bomb, nullptr);
    EXPECT_EQ(Names(ActorMgr::kEffects), "f");
    EXPECT_EQ(Names(ActorMgr::kBombs), "b");
    mgr.DeleteLayer(ActorMgr::kEffects);
    EXPECT_EQ(deaths["f"], 1);
    EXPECT_EQ(deaths["b"], 0);
    EXPECT_EQ(mgr.Layer(ActorMgr::kEffects).count, 0);
}

TEST(ActorMgrInTheGame, EachStepUpdatesTheActorsAndTheMatchEndDeletesBombsAndEffects)
{
    std::map<std::string, int> updates, deaths;
    SetTimer(new Timer([] { return int64_t(0); }, 1000));
    ActorMgr* mgr = CreateActorMgr();
    ASSERT_EQ(mgr->LayerCount(), 4);
    Probe figure("figure", updates, deaths);
    mgr->Add(&figure, ActorMgr::kCharacters);
    mgr->Add(new Probe("bomb", updates, deaths), ActorMgr::kBombs);
    mgr->Add(new Probe("flame", updates, deaths), ActorMgr::kEffects);
    {
        ZarnokGame game;
        game.SetTimeLimit(10);
        game.Update();
        EXPECT_EQ(updates["bomb"], 0) << "no match, no step";
        game.StartMatch();
        game.Update();
        EXPECT_EQ(updates["figure"], 1);
        EXPECT_EQ(updates["bomb"], 1);
        EXPECT_EQ(updates["flame"], 1);

        game.EndMatch();
        EXPECT_EQ(mgr->Layer(ActorMgr::kCharacters).count, 0);
        EXPECT_EQ(deaths["figure"], 0) << "characters belong to the game";
        EXPECT_EQ(mgr->Layer(ActorMgr::kBombs).count, 0);
        EXPECT_EQ(deaths["bomb"], 1);
        EXPECT_EQ(deaths["flame"], 1);
    }
    DestroyActorMgr();
    EXPECT_EQ(GetActorMgr(), nullptr);
    SetTimer(nullptr);
}
