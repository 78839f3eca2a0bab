/*
 * Turns the command line into an exit code: 0 after the help or version text or a run that went
 * well, 1 when Init or CommandLineFailed tells of a failure, 2 for an unknown option.
 */
#include "game/MatchOptions.h"
#include "game/ZarnokGame.h"

#include <cstdio>
#include <string>

#ifndef ZARNOK_VERSION
#define ZARNOK_VERSION "unknown"
#endif

int main(int argc, char** argv)
{
    // Answered before the game exists: no window, no log file, no settings touched.
    std::string unknown;
    switch (MatchOptions::ReadEarly(argc, argv, unknown))
    {
    case MatchOptions::Early::Help:
        std::fputs(MatchOptions::Usage(), stdout);
        return 0;
    case MatchOptions::Early::Version:
        std::printf("Zarnok %s\n", ZARNOK_VERSION);
        return 0;
    case MatchOptions::Early::Unknown:
        std::fprintf(stderr, "zarnok: unknown option %s (zarnok --help lists the options)\n",
                     unknown.c_str());
        return 2;
    case MatchOptions::Early::Run:
        break;
    }

    ZarnokGame* game = new ZarnokGame();
    bool started = game->Init(argc, argv);
    if (started)
        game->Run();
    // Asked before the delete, because the answer comes from the game object; after a failed start
    // the second call is skipped.
    const bool failed = !started || game->CommandLineFailed();
    delete game;
    return failed ? 1 : 0;
}
