#pragma once
// CTest runs the cases of one executable as parallel processes in one working folder. A case that
// writes fixture files under fixed names (such as "data/arial.fnt") works in a folder of its own
// named after it, so no other case can rewrite or delete its files meanwhile.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

class ScopedTestDir
{
public:
    ScopedTestDir()
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "unnamed";
        home = std::filesystem::current_path();
        dir = home / ("case-" + name);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        std::filesystem::create_directories(dir, ec);
        std::filesystem::current_path(dir, ec);
    }
    ~ScopedTestDir()
    {
        std::error_code ec;
        std::filesystem::current_path(home, ec);
        std::filesystem::remove_all(dir, ec);
    }
    ScopedTestDir(const ScopedTestDir&) = delete;
    ScopedTestDir& operator=(const ScopedTestDir&) = delete;

private:
    std::filesystem::path home;
    std::filesystem::path dir;
};
