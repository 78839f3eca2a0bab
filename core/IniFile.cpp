/*
 * Keeps an ini document in memory as sections of key and value text, in the order they were first
 * seen. Load reads a file and hands its bytes to Parse, which merges them into whatever the
 * document already holds; Save writes back what Text produces. The typed getters and setters
 * convert to and from text and go through GetString and SetString, so a number or flag has no
 * other stored form. Both Load and Save record the path in fileName before opening, even when they
 * then fail.
 */
#include "core/IniFile.h"

#include "core/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

bool IniFile::Load(const std::string& path)
{
    fileName = path;
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
    {
        WriteLog("Failed to open ini file %s\n", path.c_str());
        return false;
    }
    // Read whole first, so that an endless or huge file is refused before the document changes.
    std::string bytes;
    char chunk[16384];
    size_t n = 0;
    // The size is tested before each read, so an endless file overshoots the limit by at most one
    // chunk before the loop stops.
    while (bytes.size() <= kMaxFileBytes && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, n);
    std::fclose(file);
    if (bytes.size() > kMaxFileBytes)
    {
        WriteLog("Ini file %s is larger than %zu bytes: not read\n", path.c_str(), kMaxFileBytes);
        return false;
    }

    Parse(bytes);
    return true;
}

void IniFile::Parse(std::string_view text)
{
    // Where each section and key already stands, so that every store is found in constant time
    // and a long file loads in time linear in its length.
    std::unordered_map<std::string, int> sectionAt;
    std::vector<std::unordered_map<std::string, int>> keyAt;
    // emplace keeps the first index for a repeated name or key, matching the linear searches in
    // FindSection and GetString, which also stop at the first match.
    auto indexSection = [&](int s)
    {
        keyAt.resize(size_t(sections.count));
        for (int e = 0; e < sections[s].entries.count; ++e)
            keyAt[size_t(s)].emplace(sections[s].entries[e].key, e);
    };
    for (int s = 0; s < sections.count; ++s)
    {
        sectionAt.emplace(sections[s].name, s);
        indexSection(s);
    }
    // Works with indices rather than pointers because Push can move the sections or entries to a
    // new block. A key seen again takes the later value but keeps its earlier position.
    auto store = [&](const std::string& section, const std::string& key, const std::string& value)
    {
        auto found = sectionAt.find(section);
        int s = 0;
        if (found == sectionAt.end())
        {
            IniSection fresh;
            fresh.name = section;
            s = sections.Push(fresh);
            sectionAt.emplace(section, s);
            keyAt.resize(size_t(sections.count));
        }
        else
        {
            s = found->second;
        }
        auto& keys = keyAt[size_t(s)];
        auto k = keys.find(key);
        if (k != keys.end())
        {
            sections[s].entries[k->second].value = value;
            return;
        }
        keys.emplace(key, sections[s].entries.Push(IniEntry{key, value}));
    };

    std::string section;
    int keylessCount = 0;
    size_t at = 0;
    while (at < text.size())
    {
        // 254 characters a read: a longer physical line arrives as several lines. A zero byte
        // ends what the read gives, as it ends a C string.
        size_t end = at;
        while (end < text.size() && end - at < kMaxLineChars && text[end] != '\n')
            ++end;
        // A line of exactly the maximum length leaves its newline for the next read, which is then
        // stripped to nothing and skipped.
        if (end < text.size() && text[end] == '\n' && end - at < kMaxLineChars)
            ++end;
        std::string line(text.substr(at, end - at));
        at = end;
        line.resize(std::strlen(line.c_str()));
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty())
            continue;

        if (line[0] == '[')
        {
            // The last bracket closes the name, so "[a]b]" names the section "a]b". Without one
            // the name is empty, the same section that receives lines before the first header.
            size_t close = line.rfind(']');
            section = close == std::string::npos ? std::string() : line.substr(1, close - 1);
            keylessCount = 0;
            continue;
        }

        size_t eq = line.find('=');
        std::string key;
        std::string value;
        if (eq != std::string::npos)
        {
            // Written as "key = value": drop the blank before "=" and the one after it.
            key = eq > 0 ? line.substr(0, eq - 1) : std::string();
            // For "fuse = 50" the sign is at 5, so the key is the first 4 characters and the value
            // starts at 7. The length test matters for "fuse =", where substr(7) on 6 characters
            // would throw.
            value = eq + 2 < line.size() ? line.substr(eq + 2) : std::string();
        }
        else
        {
            // Lines without a sign get the keys "0", "1" and so on, restarting at each header.
            key = std::to_string(keylessCount++);
            value = line;
        }
        store(section, key, value);
    }
}

// A keyless line "foo" comes out as "0 = foo", which Parse reads back under the same key.
std::string IniFile::Text() const
{
    std::string text;
    // c_str: a value holding a zero byte is written up to it, as the file always had it.
    for (const IniSection& s : sections)
    {
        text += "[";
        text += s.name.c_str();
        text += "]\n";
        for (const IniEntry& e : s.entries)
        {
            text += e.key.c_str();
            text += " = ";
            text += e.value.c_str();
            text += "\n";
        }
        text += "\n";
    }
    return text;
}

bool IniFile::Save(const std::string& path)
{
    fileName = path;
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
    {
        WriteLog("Failed to open ini file %s\n", path.c_str());
        return false;
    }
    const std::string text = Text();
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::ferror(file) == 0;
    // Buffered bytes may only reach the disk on closing, so a write failure can first show here.
    if (std::fclose(file) != 0)
        ok = false;
    if (!ok)
        WriteLog("Failed to write ini file %s\n", path.c_str());
    return ok;
}

// The result points into the array's block and is stale once a new section makes that block grow.
const IniSection* IniFile::FindSection(const std::string& name) const
{
    for (const IniSection& s : sections)
        if (s.name == name)
            return &s;
    return nullptr;
}

// A missing section, a missing key and an empty value all give an empty string.
std::string IniFile::GetString(const std::string& section, const std::string& key) const
{
    const IniSection* s = FindSection(section);
    if (!s)
        return std::string();
    for (const IniEntry& e : s->entries)
        if (e.key == key)
            return e.value;
    return std::string();
}

// Returns true even for a missing key, and out is then overwritten with 0.
bool IniFile::GetInt(const std::string& section, const std::string& key, int& out) const
{
    out = std::atoi(GetString(section, key).c_str());
    return true;
}

bool IniFile::GetBool(const std::string& section, const std::string& key, bool& out) const
{
    std::string v = GetString(section, key);
    out = v == "true" || v == "TRUE" || v == "1";
    return true;
}

void IniFile::SetString(const std::string& section, const std::string& key, const std::string& value)
{
    IniSection* s = const_cast<IniSection*>(FindSection(section));
    if (!s)
    {
        IniSection fresh;
        fresh.name = section;
        // The address is taken after Push, which may have moved the block.
        s = &sections[sections.Push(fresh)];
    }
    for (IniEntry& e : s->entries)
    {
        if (e.key == key)
        {
            e.value = value;
            return;
        }
    }
    s->entries.Push(IniEntry{key, value});
}

void IniFile::SetInt(const std::string& section, const std::string& key, int value)
{
    SetString(section, key, std::to_string(value));
}

void IniFile::SetBool(const std::string& section, const std::string& key, bool value)
{
    SetString(section, key, value ? "1" : "0");
}

const Array<IniEntry>* IniFile::GetSection(const std::string& name) const
{
    const IniSection* s = FindSection(name);
    return s ? &s->entries : nullptr;
}
