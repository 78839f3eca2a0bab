// The skilled computer player on small boards, one rule per fixture: it gets out of a bomb's
// reach, drops bombs only where it can get away, reads chain reactions, takes the pickups it
// wants and leaves the ones it does not, traps opponents and spares team mates.
#include "ActorTestBoard.h"
#include "game/actors/SkilledAIController.h"
#include "game/actors/TimedModifiers.h"

#include <cstdlib>

namespace
{
class SkilledBoard : public ActorTestBoard
{
public:
    explicit SkilledBoard(const std::vector<std::string>& map) : ActorTestBoard(map) { std::srand(3); }
    ~SkilledBoard()
    {
        if (ActorMgr* actors = GetActorMgr())
            actors->ClearLayer(ActorMgr::kCharacters);
        skilledFigures.clear();
        skilled.clear();
    }

    ZarnokCharacter* AddSkilled(int col, int row, int team)
    {
        skilled.push_back(std::make_unique<SkilledAIController>());
        skilledFigures.push_back(std::make_unique<ZarnokCharacter>(
            team, skilled.back().get(), "character.mdl", 10 + static_cast<int>(skilledFigures.size())));
        ZarnokCharacter* f = skilledFigures.back().get();
        f->SetTile(At(col, row), false);
        f->teamTag.SetTeam(team);
        GetActorMgr()->Add(f, ActorMgr::kCharacters);
        return f;
    }
    // A figure that stands where it is put, on the given team.
    ZarnokCharacter* AddStill(int col, int row, int team)
    {
        ZarnokCharacter* f = AddFigure(col, row, team);
        f->teamTag.SetTeam(team);
        return f;
    }
    // Steps until the predicate holds (true) or the ticks run out (false).
    template <typename F> bool StepUntil(int ticks, F done)
    {
        for (int i = 0; i < ticks; ++i)
        {
            if (done())
                return true;
            Step();
        }
        return done();
    }

    std::vector<std::unique_ptr<SkilledAIController>> skilled;
    std::vector<std::unique_ptr<ZarnokCharacter>> skilledFigures;
};

bool On(const ZarnokCharacter* f, int col, int row)
{
    return f->GetTile() && f->GetTile()->col == col && f->GetTile()->row == row;
}
} // namespace

// A bomb at the closed end of a corridor, the figure beside it: it runs the length of the
// corridor and round the corner before the flames come, also when they come soon.
TEST(SkilledAI, LeavesADeadEndBeforeItsBombGoesOff)
{
    for (int fuse : {50, 32})
    {
        SkilledBoard board({".....", "0000.", "0000."});
        ASSERT_TRUE(board.loaded);
        ZarnokCharacter* me = board.AddSkilled(1, 0, 0);
        board.AddBomb(0, 0, 4, fuse);
        board.Step(fuse + 5);
        EXPECT_FALSE(me->IsDead()) << "fuse " << fuse;
        EXPECT_TRUE(On(me, 4, 1) || On(me, 4, 2)) << "fuse " << fuse << " at " << me->GetTile()->col << ","
                                                  << me->GetTile()->row;
    }
}
