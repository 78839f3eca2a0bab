#include "game/actors/ActorHost.h"

#include "ActorTestBoard.h"
#include "game/actors/ActorWorld.h"
#include "game/actors/ZarnokAIController.h"

#include <utility>
#include <vector>

namespace
{
// A match that judges every hit itself (nobody dies unless told) and keeps what it was asked.
class FakeHost : public ActorHost
{
public:
    bool CharacterHit(ZarnokCharacter*, ZarnokCharacter* victim) override
    {
        judged.push_back(victim);
        return false;
    }
    void ShakeCamera(float magnitude, int frames) override { shakes.emplace_back(magnitude, frames); }
    int FigureCount() const override { return static_cast<int>(figures.size()); }
    ZarnokCharacter* Figure(int index) const override { return figures[index]; }

    std::vector<ZarnokCharacter*> judged;
    std::vector<std::pair<float, int>> shakes;
    std::vector<ZarnokCharacter*> figures;
};

// Installs a host (or none) for one test and puts back what was there.
class HostScope
{
public:
    explicit HostScope(ActorHost* host) : previous(GetActorHost()) { SetActorHost(host); }
    ~HostScope() { SetActorHost(previous); }

private:
    ActorHost* previous;
};
} // namespace

// A blast puts the figure it catches to the installed host, whose verdict stands, and a shake
// goes to the host's camera; with no host the figure judges the hit itself and dies.
TEST(ActorHost, HostJudgesTheBlastsVictimAndWithoutOneTheFigureDoes)
{
    ActorTestBoard board({"...."});
    ASSERT_TRUE(board.loaded);
    ZarnokCharacter* figure = board.AddFigure(1, 0);
    {
        FakeHost host;
        HostScope scope(&host);
        board.AddBomb(0, 0, 2, 1);
        board.Step(10);
        EXPECT_EQ(host.judged, std::vector<ZarnokCharacter*>{figure});
        EXPECT_FALSE(figure->IsDead());
        ShakeGameCamera(0.5f, 7);
        EXPECT_EQ(host.shakes, (std::vector<std::pair<float, int>>{{0.5f, 7}}));
    }
    {
        HostScope scope(nullptr);
        board.AddBomb(0, 0, 2, 1);
        board.Step(10);
        EXPECT_TRUE(figure->IsDead());
    }
}

// A computer player chooses among the host's figures only: one standing on the board outside
// the match is never its target, and with no figure in the match it has none.
TEST(ActorHost, ComputerPlayerTargetsOnlyTheHostsFigures)
{
    ActorTestBoard board({"......."});
    ASSERT_TRUE(board.loaded);
    ZarnokCharacter* me = board.AddFigure(3, 0);
    ZarnokCharacter* near = board.AddFigure(4, 0);
    ZarnokCharacter* far = board.AddFigure(0, 0);
    me->teamTag.SetTeam(0);
    near->teamTag.SetTeam(1);
    far->teamTag.SetTeam(2);
    ZarnokAIController ai;

    FakeHost host;
    HostScope scope(&host);
    host.figures = {me, far};
    EXPECT_EQ(ai.FindTarget(me), far);
    host.figures = {me, far, near};
    ai.SetTarget(nullptr);
    EXPECT_EQ(ai.FindTarget(me), near);
    host.figures.clear();
    EXPECT_EQ(ai.FindTarget(me), nullptr);
}
