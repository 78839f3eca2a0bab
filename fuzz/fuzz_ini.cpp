// INI text ("settings.ini", level files) on arbitrary bytes: parsing never fails on content, the
// typed getters take anything, and a parsed document written, parsed and written again gives the
// same text whenever every written line fits one read.
#include "core/IniFile.h"
#include "core/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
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
    SetLogSink([](const std::string&) {});
    IniFile ini;
    ini.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    int number = 0;
    bool flag = false;
    ini.GetInt("video", "width", number);
    ini.GetBool("video", "fullscreen", flag);
    (void)ini.GetString("network", "servername");
    if (const Array<IniEntry>* rows = ini.GetSection("data"))
        for (const IniEntry& e : *rows)
            (void)std::atoi(e.value.c_str());

    const std::string first = ini.Text();
    IniFile again;
    again.Parse(first);
    if (LinesFitOneRead(first) && again.Text() != first)
        std::abort();
    return 0;
}
