#pragma once
#include <functional>
#include <string>

// printf-style log. The first call of a run truncates "system.log"; every call writes the text to
// the file and to standard output, then flushes the file. The file is locked for the run: a
// second copy of the program in the same folder leaves it alone, says so on standard error and
// logs to "system-2.log" (up to "-9") instead. A call with a null format only opens
// the file. Messages carry their own line ends. Safe from any thread (one write per call).
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Test seam: every logged line is also handed to the sink (null removes it).
void SetLogSink(std::function<void(const std::string&)> sink);

// Names the log file ("system.log" when never called). The file open so far is closed; the next
// WriteLog truncates and opens the named one. For tests and start-up only (no lock).
void SetLogPath(const std::string& path);
