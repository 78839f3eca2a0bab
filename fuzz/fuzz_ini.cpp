// INI text ("settings.ini", level files) on arbitrary bytes: loading never fails on content, the
// typed getters take anything, and a loaded document saved, reloaded and saved again gives the
// same file whenever every written line fits one read.
#include "core/IniFile.h"
#include "core/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
char dir[] = "/tmp/zarnok_fuzz_ini_XXXXXX";

std::string PathOf(const char* name)
{
    return std::string(dir) + "/" + name;
}

void RemoveFolder()
{
    for (const char* name : {"in.ini", "out.ini", "again.ini"})
        std::remove(PathOf(name).c_str());
    rmdir(dir);
}

bool Setup()
{
    if (!mkdtemp(dir))
        return false;
    std::atexit(RemoveFolder);
    return true;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A line of up to 253 characters and its line end arrive in one read of 254.
bool LinesFitOneRead(const std::string& text)
{
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end - start > 253)
            return false;
        start = end + 1;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = Setup();
    if (!ready)
        return 0;
    SetLogSink([](const std::string&) {});
    {
        FILE* f = std::fopen(PathOf("in.ini").c_str(), "wb");
        if (!f)
            return 0;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }

    IniFile ini;
    if (!ini.Load(PathOf("in.ini")))
        std::abort();
    int number = 0;
    bool flag = false;
    ini.GetInt("video", "width", number);
    ini.GetBool("video", "fullscreen", flag);
    (void)ini.GetString("network", "servername");
    if (const Array<IniEntry>* rows = ini.GetSection("data"))
        for (const IniEntry& e : *rows)
            (void)std::atoi(e.value.c_str());

    if (!ini.Save(PathOf("out.ini")))
        return 0;
    std::string first = ReadAll(PathOf("out.ini"));
    IniFile again;
    if (!again.Load(PathOf("out.ini")) || !again.Save(PathOf("again.ini")))
        return 0;
    if (LinesFitOneRead(first) && ReadAll(PathOf("again.ini")) != first)
        std::abort();
    return 0;
}
