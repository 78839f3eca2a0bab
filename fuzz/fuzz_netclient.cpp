// The client's message loop on arbitrary payloads from the server. Input: payloads, each
// prefixed by a 16-bit little-endian length (a short tail is taken whole); odd-numbered payloads
// arrive on the unreliable channel. The first payload is the id message.
#include "core/Log.h"
#include "tests/game/net/NetTestSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = []
    {
        SetLogSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    FakeClient client;
    Probe game(0), environment(5), pending, other;
    environment.honourAudience = true;
    environment.onMessage = [](Probe* p) { p->SendToAll("r", 1, kAudienceEveryone, 0); };
    client.Register(&game, false, false);
    client.Register(&environment, false, false);
    client.Register(&pending, false, true);
    client.Register(&other, true, true);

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
        client.Deliver(index++ & 1, Bytes(data + at, data + at + n));
        at += n;
    }
    client.Update();
    return 0;
}
