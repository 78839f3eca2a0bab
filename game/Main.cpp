#include "game/ZarnokGame.h"

int main(int argc, char** argv)
{
    ZarnokGame* game = new ZarnokGame();
    bool started = game->Init(argc, argv);
    if (started)
        game->Run();
    const bool failed = !started || game->CommandLineFailed();
    delete game;
    return failed ? 1 : 0;
}
