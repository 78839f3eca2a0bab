#pragma once
// Takes every log line for as long as it lives: text holds them run together, lines one by one.
#include "core/Log.h"

#include <string>
#include <vector>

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
