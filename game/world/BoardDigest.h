#pragma once
// Hashes of what stands on the board, shared by the round-end board check peers exchange and the
// digest a recording keeps: both must see the board the same way.
#include <cstdint>

// FNV-1a over the little-endian bytes of 32-bit values.
struct BoardHash
{
    uint32_t h = 2166136261u;
    void Add(int32_t v)
    {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i)
        {
            h ^= (u >> (8 * i)) & 0xffu;
            h *= 16777619u;
        }
    }
};

// Every block's tile into `blocks` and every pickup's tile and kind into `pickups`, row by row,
// in each tile's own order. Nothing is added without a board.
void HashBoardTiles(BoardHash& blocks, BoardHash& pickups);
