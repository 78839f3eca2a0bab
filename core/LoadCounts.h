#pragma once

// How often each kind of file was read from disk by the engine's loaders, since the start of
// the process or the last Reset. A read that fails counts too: it touched the file. Served from
// a cache, a request reads nothing and counts nothing. Lets a process that must present nothing
// (a headless host, a benchmark's step loop) show that it read nothing to present. Any thread.
enum class LoadKind : int
{
    kMesh = 0,
    kTexture = 1,
    kFont = 2,
    kSound = 3,
};

constexpr int kLoadKindCount = 4;

void CountLoad(LoadKind kind);
int LoadCount(LoadKind kind);
void ResetLoadCounts();
