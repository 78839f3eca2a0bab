#pragma once
// Takes every log line for as long as it lives: text holds them run together, lines one by one.
// Occurrences counts a message in captured text.
#include "core/Log.h"

#include <string>
#include <vector>

// How many times what stands in text (overlapping ones included).
inline int Occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

class LogCapture
{
public:
    LogCapture()
    {
        SetLogSink(
            [this](const std::string& line)
            {
                text += line;
                lines.push_back(line);
            });
    }
    ~LogCapture() { SetLogSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Whether one line holds part.
    bool Contains(const std::string& part) const
    {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::string text;
    std::vector<std::string> lines;
};
