#include "core/IniFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Log.h"

bool IniFile::Load(const std::string& path)
{
    fileName = path;
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
    {
        WriteLog("Failed to open ini file %s\n", path.c_str());
        return false;
    }

    std::string section;
    int keylessCount = 0;
    // 254 characters a read: a longer physical line arrives as several lines.
    char buffer[255];
    while (std::fgets(buffer, sizeof(buffer), file))
    {
        std::string line(buffer, std::strlen(buffer));
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty())
            continue;

        if (line[0] == '[')
        {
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
            value = eq + 2 < line.size() ? line.substr(eq + 2) : std::string();
        }
        else
        {
            key = std::to_string(keylessCount++);
            value = line;
        }
        SetString(section, key, value);
    }
    std::fclose(file);
    return true;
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
    for (const IniSection& s : sections)
    {
        std::fprintf(file, "[%s]\n", s.name.c_str());
        for (const IniEntry& e : s.entries)
            std::fprintf(file, "%s = %s\n", e.key.c_str(), e.value.c_str());
        std::fprintf(file, "\n");
    }
    bool ok = std::ferror(file) == 0;
    if (std::fclose(file) != 0)
        ok = false;
    if (!ok)
        WriteLog("Failed to write ini file %s\n", path.c_str());
    return ok;
}

const IniSection* IniFile::FindSection(const std::string& name) const
{
    for (const IniSection& s : sections)
        if (s.name == name)
            return &s;
    return nullptr;
}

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
