#pragma once
#include "core/LevelNames.h"

#include <string>
#include <string_view>
#include <vector>

class IniFile;

// Pickup kind codes as they travel in messages and as the pickups answer them.
enum PickupKind : int
{
    kPickupNone = -1,
    kPickupFire = 0,
    kPickupBomb = 1,
    kPickupSnail = 2,
    kPickupTeleport = 3,
    kPickupShield = 4,
    kPickupDisease = 5,
    kPickupKick = 6,
    kPickupRandom = 7,
    kPickupSpeed = 8,
    kPickupReverse = 9,
    kPickupKindCount = 10,
};

// Half-open range [low, high) of the 0-99 roll that picks one pickup kind.
struct PickupRange
{
    int kind = kPickupNone;
    int low = 0;
    int high = 0;
};

// One level file ("data/levels/" + name + ".ini") as read for play: what the file says, before
// any grid exists. Reading the grid's cells (and rolling "r") is the tile environment's.
struct LevelFile
{
    // Largest width and length accepted; beyond it the file is refused.
    static constexpr int kMaxSide = 256;
    static constexpr int kRangeCount = 10;

    std::string scenery;
    float background[3] = {0.0f, 0.0f, 0.0f};
    int width = 0;
    int length = 0;
    int pickupPercent = 0;
    std::string thumbnail;
    // In the file's fixed order: teleport, kick, bomb, fire, disease, snail, speed, shield,
    // reverse, random.
    PickupRange ranges[kRangeCount];
    int percentTotal = 0;
    // The "data" lines in file order (the last is row 0).
    std::vector<std::string> rows;
    std::vector<std::string> description;

    // Reads "data/levels/" + name + ".ini" (under levelRoot). False, with a log line, when the
    // file cannot be opened or its size is outside 1..kMaxSide; the percentage warning and the
    // row-count error are logged and reading goes on.
    bool Read(const std::string& name, const std::string& levelRoot = "data/levels/");
    // The same from a document already loaded; `label` names it in log lines.
    bool Read(const IniFile& ini, const std::string& label);
    // The same from the file's text in memory.
    bool Parse(std::string_view text, const std::string& label);

    // The kind whose range holds the roll, or kPickupNone.
    int PickupForRoll(int roll) const;
    // The code of (col, row) as the grid reads it: rows counted from the last line, columns from
    // the last character within the width. A line one short of the width reads as plain floor
    // in column 0, as does anything beyond the lines read.
    char CodeAt(int col, int row) const;
    // Rows actually read (may differ from length).
    int RowCount() const { return static_cast<int>(rows.size()); }
    // The description lines joined with line ends.
    std::string DescriptionText() const;
};

// The path of a level's file.
std::string LevelPath(const std::string& name, const std::string& levelRoot = "data/levels/");
