/*
 * Checks the growable array's removal, growth and copying, looking at its capacity, count and
 * items fields as well as its methods. Make and Str turn strings into arrays and back, so the
 * removal cases read as plain text. The later cases use elements that own memory, strings and
 * nested arrays, where a shallow copy during growth would show.
 */
#include "core/Array.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
Array<char> Make(const std::string& s)
{
    Array<char> a;
    for (char c : s)
        a.Push(c);
    return a;
}

std::string Str(const Array<char>& a)
{
    return std::string(a.begin(), a.end());
}
} // namespace

TEST(Array, RemoveAtMovesLastIntoHole)
{
    struct Case
    {
        std::string before;
        int index;
        // "abcd" without index 1 becomes "adc": the last element fills the hole, so order is not
        // kept. Removing the last index only shortens the array.
        std::string after;
    } cases[] = {{"abcd", 1, "adc"}, {"abcd", 3, "abc"}, {"a", 0, ""}, {"abcd", 0, "dbc"}};
    for (const Case& c : cases)
    {
        Array<char> a = Make(c.before);
        a.RemoveAt(c.index);
        EXPECT_EQ(Str(a), c.after) << c.before << " remove " << c.index;
    }
}

TEST(Array, RemoveAtClearsVacatedPointerSlot)
{
    int x = 0, y = 0, z = 0;
    Array<int*> a;
    a.Push(&x);
    a.Push(&y);
    a.Push(&z);
    a.RemoveAt(0);
    EXPECT_EQ(a[0], &z);
    // Two elements remain, so this looks past the count on purpose; slot 2 still lies within the
    // capacity of 4.
    EXPECT_EQ(a.items[2], nullptr);
}

TEST(Array, GrowthAndReserve)
{
    Array<int> a;
    EXPECT_EQ(a.capacity, 2);
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(a.Push(i * 10), i);
        if (seen.empty() || seen.back() != a.capacity)
            seen.push_back(a.capacity);
    }
    // The third and fifth pushes find the block full and double it.
    EXPECT_EQ(seen, (std::vector<int>{2, 4, 8}));

    int* block = a.items;
    EXPECT_FALSE(a.Reserve(3));
    EXPECT_EQ(a.items, block);
    EXPECT_TRUE(a.Reserve(100));
    EXPECT_EQ(a.capacity, 100);
    EXPECT_EQ(a[4], 40);
}

TEST(Array, CopyKeepsCapacityAndIsDeep)
{
    Array<std::string> a;
    a.Reserve(8);
    a.Push("x");
    a.Push("y");
    a.Push("z");
    Array<std::string> b = a;
    EXPECT_EQ(b.capacity, 8);
    EXPECT_EQ(b.count, 3);
    b[0] = "changed";
    EXPECT_EQ(a[0], "x");

    b = b; // self-assignment keeps the contents
    EXPECT_EQ(b.count, 3);
    EXPECT_EQ(b[2], "z");
}

TEST(Array, PushOwnElementAcrossGrowth)
{
    Array<std::string> a;
    a.Push("first");
    a.Push("second");
    // Two elements fill the starting capacity, so this push must grow while its argument still
    // refers into the old block.
    a.Push(a[0]);
    EXPECT_EQ(a[2], "first");
}

TEST(Array, ArrayOfArraysStartsWithRoomForTwoEach)
{
    Array<Array<int>> layers;
    layers.Reserve(4);
    for (int i = 0; i < 4; ++i)
        layers.Push(Array<int>());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(layers[i].capacity, 2);
    layers[1].Push(7);
    layers.Push(Array<int>()); // outer growth copies inner arrays
    EXPECT_EQ(layers[1][0], 7);
}
