#include "core/Log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>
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

namespace
{
// Opens `path` for this run only if no other process holds it: the lock stays with the open file
// until the process ends, and the old text is cut only once the lock is ours.
FILE* OpenOwned(const std::string& path, bool& busy)
{
    busy = false;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        busy = errno == EWOULDBLOCK;
        ::close(fd);
        return nullptr;
    }
    if (::ftruncate(fd, 0) != 0)
    {
        ::close(fd);
        return nullptr;
    }
    FILE* file = ::fdopen(fd, "w");
    if (!file)
        ::close(fd);
    return file;
}

// "system.log" -> "system-2.log".
std::string Numbered(const std::string& path, int n)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

void OpenLog()
{
    bool busy = false;
    logFile = OpenOwned(logPath, busy);
    if (logFile || !busy)
    {
        if (!logFile)
            std::fprintf(stderr, "Could not create %s; logging to standard output only\n", logPath.c_str());
        return;
    }
    // Another copy of the program runs in this folder and writes there: leave its log alone.
    for (int n = 2; n <= 9 && !logFile; ++n)
    {
        std::string other = Numbered(logPath, n);
        logFile = OpenOwned(other, busy);
        if (logFile)
        {
            std::fprintf(stderr, "Another copy of the program writes %s; this one logs to %s\n",
                         logPath.c_str(), other.c_str());
            std::fprintf(logFile, "Another copy of the program writes %s; this one logs here\n",
                         logPath.c_str());
        }
    }
    if (!logFile)
        std::fprintf(stderr, "Another copy of the program writes %s; logging to standard output only\n",
                     logPath.c_str());
}
} // namespace

void WriteLog(const char* format, ...)
{
    if (!logOpened)
    {
        logOpened = true;
        OpenLog();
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
