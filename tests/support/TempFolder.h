#pragma once
// A fresh folder under /tmp for one test's files, removed with everything in it when the object
// goes. Its name is unique, so parallel test processes never share one.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

class TempFolder
{
public:
    explicit TempFolder(const std::string& tag)
    {
        std::string pattern = "/tmp/zarnok-" + tag + "-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()))
            path = std::string(name.data()) + "/";
    }
    ~TempFolder()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool Ok() const { return !path.empty(); }
    // The folder with a trailing '/'; empty when it could not be made.
    const std::string& Path() const { return path; }

    // Writes the bytes to the named file in the folder; false when they cannot all be written.
    bool Write(const std::string& name, const std::string& bytes) const
    {
        if (path.empty())
            return false;
        FILE* f = std::fopen((path + name).c_str(), "wb");
        if (!f)
            return false;
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && ok;
    }

private:
    std::string path;
};
