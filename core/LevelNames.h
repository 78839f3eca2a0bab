#pragma once
#include <string>
#include <vector>

// Level files are named by what their file name says before ".ini"; these are the rules a name
// must keep to be looked up, whoever lists or loads levels (the menu, the command line, the
// board, a host's map message).

// Whether a level name is safe to put into a path: not empty, at most 64 characters, no "/",
// "\", "..", NUL or control characters.
bool IsPlainLevelName(const std::string& name);

// The levels in a folder, sorted: every regular file ending in ".ini" whose name is plain and
// printable ASCII, so that each can be shown as it is and loaded back by that name. A folder
// that cannot be read is logged and gives what was listed before the error.
std::vector<std::string> ListLevels(const std::string& folder);
