/*
 * Turns a level's INI document into the settings, pickup ranges and raw rows a board is built
 * from. A file read by name and a text in memory both end in the same Read, which resets the
 * object first, so nothing of an earlier level survives. The lookups afterwards accept
 * out-of-range rolls and cells and answer them with a fallback value.
 */
#include "game/world/LevelFile.h"

#include "core/IniFile.h"
#include "core/Log.h"

#include <cstdio>

namespace
{
struct PickupKey
{
    const char* key;
    int kind;
};

// The file's fixed order, which is also the order of the ranges.
const PickupKey pickupKeys[LevelFile::kRangeCount] = {
    {"teleport", kPickupTeleport}, {"kick", kPickupKick},       {"bomb", kPickupBomb},
    {"fire", kPickupFire},         {"disease", kPickupDisease}, {"snail", kPickupSnail},
    {"speed", kPickupSpeed},       {"shield", kPickupShield},   {"reverse", kPickupReverse},
    {"random", kPickupRandom},
};

std::vector<std::string> SectionLines(const IniFile& ini, const char* section)
{
    std::vector<std::string> lines;
    if (const Array<IniEntry>* entries = ini.GetSection(section))
        for (const IniEntry& entry : *entries)
            lines.push_back(entry.value);
    return lines;
}
} // namespace

std::string LevelPath(const std::string& name, const std::string& levelRoot)
{
    return levelRoot + name + ".ini";
}

bool LevelFile::Read(const std::string& name, const std::string& levelRoot)
{
    IniFile ini;
    std::string path = LevelPath(name, levelRoot);
    if (!ini.Load(path))
        return false;
    return Read(ini, path);
}

bool LevelFile::Parse(std::string_view text, const std::string& label)
{
    IniFile ini;
    ini.Parse(text);
    return Read(ini, label);
}

bool LevelFile::Read(const IniFile& ini, const std::string& label)
{
    *this = LevelFile();
    scenery = ini.GetString("info", "path");
    std::string colour = ini.GetString("info", "bgcolour");
    // A colour with fewer than three numbers leaves the remaining components at the zero set by
    // the reset.
    std::sscanf(colour.c_str(), "%f %f %f", &background[0], &background[1], &background[2]);
    ini.GetInt("info", "width", width);
    ini.GetInt("info", "length", length);
    ini.GetInt("info", "pickuppcnt", pickupPercent);
    thumbnail = ini.GetString("info", "thumbnail");

    // Each range starts where the one before it ended: teleport 10 and kick 20 give [0, 10) and
    // [10, 30), so a roll of 10 picks kick. A kind with 0 percent gets an empty range that no roll
    // matches.
    int low = 0;
    for (int i = 0; i < kRangeCount; ++i)
    {
        int percent = 0;
        ini.GetInt("pickups", pickupKeys[i].key, percent);
        ranges[i].kind = pickupKeys[i].kind;
        ranges[i].low = low;
        ranges[i].high = low + percent;
        low = ranges[i].high;
    }
    percentTotal = low;
    if (percentTotal > 100)
        WriteLog("Level warning: percentages add up to %i. Should be 100\n", percentTotal);

    rows = SectionLines(ini, "data");
    description = SectionLines(ini, "description");

    // A size nobody can mean would only reserve memory; the grid is refused instead.
    if (width < 1 || width > kMaxSide || length < 1 || length > kMaxSide)
    {
        WriteLog("Level %s: size %i x %i is outside 1..%i\n", label.c_str(), width, length, kMaxSide);
        return false;
    }
    // Only logged, because CodeAt copes: missing rows read as '0', and surplus lines at the top of
    // the section are not reached.
    if (RowCount() != length)
        WriteLog("error with map length\n");
    return true;
}

int LevelFile::PickupForRoll(int roll) const
{
    for (const PickupRange& range : ranges)
        if (roll >= range.low && roll < range.high)
            return range.kind;
    return kPickupNone;
}

char LevelFile::CodeAt(int col, int row) const
{
    if (col < 0 || col >= width || row < 0 || row >= length || row >= RowCount())
        return '0';
    // With width 5 and 3 rows read, (0, 0) is character 4 of the last line and (4, 2) is character
    // 0 of the first.
    const std::string& line = rows[RowCount() - 1 - row];
    size_t index = static_cast<size_t>(width - 1 - col);
    return index < line.size() ? line[index] : '.';
}

std::string LevelFile::DescriptionText() const
{
    std::string text;
    for (size_t i = 0; i < description.size(); ++i)
    {
        if (i)
            text += "\n";
        text += description[i];
    }
    return text;
}
