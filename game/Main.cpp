#include "game/ZarnokGame.h"

int main(int argc, char** argv)
{
    ZarnokGame* game = new ZarnokGame();
    bool started = game->Init(argc, argv);
    if (started)
        game->Run();
    delete game;
    return started ? 0 : 1;
}
