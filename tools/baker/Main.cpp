// zarnok_baker --out <data folder> --levels <level folder> --fonts <font folder> [--icons <folder>]
// Makes every binary asset of the game. Exits non-zero when any asset could not be made, so a
// broken bake fails the build instead of shipping a half-filled data folder.
#include "tools/baker/Bake.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    Bake::Context ctx;
    std::string fonts = "/usr/share/fonts/truetype/dejavu";
    std::string icons;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (!std::strcmp(argv[i], "--out"))
            ctx.out = argv[i + 1];
        else if (!std::strcmp(argv[i], "--levels"))
            ctx.levels = argv[i + 1];
        else if (!std::strcmp(argv[i], "--fonts"))
            fonts = argv[i + 1];
        else if (!std::strcmp(argv[i], "--icons"))
            icons = argv[i + 1];
    }
    if (ctx.out.empty() || ctx.levels.empty())
    {
        std::fprintf(
            stderr,
            "usage: %s --out <data folder> --levels <level folder> [--fonts <folder>] [--icons <folder>]\n",
            argv[0]);
        return 2;
    }
    if (ctx.out.back() != '/')
        ctx.out += '/';
    if (ctx.levels.back() != '/')
        ctx.levels += '/';
    Bake::SetFontFolder(fonts);

    Bake::BakeFigure(ctx);
    Bake::BakeBoard(ctx);
    Bake::BakeEffects(ctx);
    Bake::BakeFonts(ctx);
    Bake::BakePictures(ctx);
    Bake::BakeSounds(ctx);
    Bake::BakeLevels(ctx);
    if (!icons.empty())
        Bake::BakeIcons(ctx, icons);

    if (ctx.failures)
    {
        std::fprintf(stderr, "baker: %d asset(s) failed\n", ctx.failures);
        return 1;
    }
    return 0;
}
