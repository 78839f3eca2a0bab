#include "core/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace
{
FILE* logFile = nullptr;
bool logOpened = false;
std::string logPath = "system.log";
std::function<void(const std::string&)> logSink;
std::mutex sinkMutex;
} // namespace

void SetLogPath(const std::string& path)
{
    // The next call starts the new file afresh, as the first call of a run does.
    if (logFile)
        std::fclose(logFile);
    logFile = nullptr;
    logOpened = false;
    logPath = path;
}

void SetLogSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard<std::mutex> lock(sinkMutex);
    logSink = std::move(sink);
}

void WriteLog(const char* format, ...)
{
    if (!logOpened)
    {
        logOpened = true;
        logFile = std::fopen(logPath.c_str(), "w");
        if (!logFile)
            std::fprintf(stderr, "Could not create %s; logging to standard output only\n", logPath.c_str());
    }
    if (!format)
        return;

    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (n > 0)
    {
        std::vector<char> buffer(static_cast<size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<size_t>(n));
    }
    va_end(args);

    if (logFile)
    {
        std::fwrite(text.data(), 1, text.size(), logFile);
        std::fflush(logFile);
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);

    std::lock_guard<std::mutex> lock(sinkMutex);
    if (logSink)
        logSink(text);
}
