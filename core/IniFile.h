#pragma once
#include "core/Array.h"

#include <cstddef>
#include <string>
#include <string_view>

// One key/value pair; values are stored as text and converted on access.
struct IniEntry
{
    std::string key;
    std::string value;
};

struct IniSection
{
    std::string name;
    Array<IniEntry> entries;
};

// Ordered sections of ordered entries, read and written with the game's own rules: the separator
// is exactly " = ", keyless lines get the keys "0", "1", ... within their section, there are no
// comments and no trimming. Names and keys compare byte for byte.
class IniFile
{
public:
    // Settings and level files are a few kilobytes; a larger file is refused unread.
    static constexpr size_t kMaxFileBytes = 4u << 20;
    // Characters one read of a line takes; the rest of a longer line is read as the next line.
    static constexpr size_t kMaxLineChars = 254;

    // Merges the text into the document: a new section or key is appended, an existing one
    // keeps its place and takes the text's value. Any bytes are accepted.
    void Parse(std::string_view text);
    // The document as Save writes it.
    std::string Text() const;

    // Parse of the file's bytes. False (and a log line) when it cannot be opened or is larger
    // than kMaxFileBytes; the document is then unchanged.
    bool Load(const std::string& path);
    bool Save(const std::string& path);

    bool HasSections() const { return sections.count > 0; }

    // Empty when the section or key is missing.
    std::string GetString(const std::string& section, const std::string& key) const;
    // Always true; out gets atoi of the value (0 when missing).
    bool GetInt(const std::string& section, const std::string& key, int& out) const;
    // Always true; out is true only for "true", "TRUE" and "1".
    bool GetBool(const std::string& section, const std::string& key, bool& out) const;

    void SetString(const std::string& section, const std::string& key, const std::string& value);
    void SetInt(const std::string& section, const std::string& key, int value);
    void SetBool(const std::string& section, const std::string& key, bool value);

    // The section's entries in order, or null when it is missing.
    const Array<IniEntry>* GetSection(const std::string& name) const;

    const Array<IniSection>& Sections() const { return sections; }
    const std::string& FileName() const { return fileName; }

private:
    const IniSection* FindSection(const std::string& name) const;

    Array<IniSection> sections;
    std::string fileName;
};
