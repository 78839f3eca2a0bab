#pragma once
// What the menu needs on disk, in the working folder.
#include <filesystem>
#include <fstream>
#include <string>

// The game's baked data under "data/", with a levels folder of our own: two real levels and
// one that has neither thumbnail nor description.
inline void MakeMenuData()
{
    std::filesystem::path source = std::filesystem::path(ZARNOK_RUN_DIR) / "data";
    std::filesystem::create_directories("data/levels");
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(source))
        if (entry.path().filename() != "levels")
            std::filesystem::create_symlink(entry.path(),
                                            std::filesystem::path("data") / entry.path().filename());
    std::filesystem::copy_file(source / "levels" / "classic.ini", "data/levels/classic.ini");
    std::filesystem::copy_file(source / "levels" / "ice.ini", "data/levels/ice.ini");
    std::ifstream in(source / "levels" / "classic.ini");
    std::ofstream out("data/levels/bare.ini");
    std::string line;
    bool skipping = false;
    while (std::getline(in, line))
    {
        if (!line.empty() && line[0] == '[')
            skipping = line == "[description]";
        if (!skipping && line.rfind("thumbnail", 0) != 0)
            out << line << "\n";
    }
    // Not a level: the list shows only ".ini" files.
    std::ofstream("data/levels/notes.txt") << "x\n";
}
