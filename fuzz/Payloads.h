#pragma once
// Cuts fuzz input into message payloads for the message-loop fuzzers.
#include <cstddef>
#include <cstdint>

// Calls take(index, bytes, length) for each payload in turn, index counting from 0. Each payload
// is prefixed by a 16-bit little-endian length; a prefix promising more than is left, or a lone
// last byte, is no prefix: the tail is then taken whole.
template <typename F> void ForEachPayload(const uint8_t* data, size_t size, F take)
{
    size_t at = 0;
    int index = 0;
    while (at < size)
    {
        size_t n = size - at;
        if (n >= 2)
        {
            size_t chunk = data[at] | (size_t(data[at + 1]) << 8);
            if (chunk <= n - 2)
            {
                at += 2;
                n = chunk;
            }
        }
        take(index++, data + at, n);
        at += n;
    }
}
