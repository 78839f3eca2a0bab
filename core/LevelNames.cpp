/*
 * Decides which names may stand for a level file and lists a folder's levels under those names.
 * ListLevels strips the extension, keeps a name only if it passes both the path rule and the
 * stricter display rule, and sorts the result.
 */
#include "core/LevelNames.h"

#include "core/Log.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace
{
const size_t maxNameLength = 64;

bool PrintableAscii(const std::string& text)
{
    return std::all_of(
        text.begin(), text.end(),
        [](char c) { return static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127; });
}
} // namespace

bool IsPlainLevelName(const std::string& name)
{
    if (name.empty() || name.size() > maxNameLength)
        return false;
    if (name.find("..") != std::string::npos)
        return false;
    // Unsigned, so bytes from 0x80 up pass here instead of comparing as negative; PrintableAscii
    // is what keeps them out of the listing.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    return true;
}

std::vector<std::string> ListLevels(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::filesystem::path& path = it->path();
        if (path.extension() != ".ini" || !it->is_regular_file(ec))
            continue;
        std::string name = path.stem().string();
        if (IsPlainLevelName(name) && PrintableAscii(name))
            names.push_back(name);
    }
    if (ec)
        WriteLog("Cannot list levels in %s: %s\n", folder.c_str(), ec.message().c_str());
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    return names;
}
