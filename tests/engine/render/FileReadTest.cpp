// The bounded whole-file reader every engine loader goes through.
#include "engine/render/SpanReader.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using Vantor::detail::FileRead;
using Vantor::detail::ReadFileLimited;

TEST(FileRead, WholeFilesUpToTheLimitAndNothingElse)
{
    TempFolder folder("fileread");
    ASSERT_TRUE(folder.Ok());
    // Sizes on both sides of the limit, with the limit across the reader's 64 KiB chunk.
    const size_t limit = 70000;
    struct Case
    {
        const char* name;
        size_t size;
        FileRead want;
    };
    const Case cases[] = {
        {"empty", 0, FileRead::Ok},
        {"one chunk", 65536, FileRead::Ok},
        {"at the limit", limit, FileRead::Ok},
        {"one byte over", limit + 1, FileRead::TooLarge},
        {"two chunks over", 2 * 65536 + 5, FileRead::TooLarge},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string bytes(c.size, '\0');
        for (size_t i = 0; i < c.size; ++i)
            bytes[i] = char(i * 7 + 3);
        ASSERT_TRUE(folder.Write("f", bytes));
        std::vector<uint8_t> out(3, 1);
        EXPECT_EQ(ReadFileLimited(folder.Path() + "f", out, limit), c.want);
        if (c.want == FileRead::Ok)
            EXPECT_EQ(std::string(out.begin(), out.end()), bytes);
        else
            EXPECT_TRUE(out.empty());
    }

    std::vector<uint8_t> out(3, 1);
    EXPECT_EQ(ReadFileLimited(folder.Path() + "missing", out, limit), FileRead::CannotOpen);
    EXPECT_TRUE(out.empty());
    // A folder opens but cannot be read: a failure, not an empty file.
    EXPECT_EQ(ReadFileLimited(folder.Path(), out, limit), FileRead::Failed);
    EXPECT_TRUE(out.empty());
}
