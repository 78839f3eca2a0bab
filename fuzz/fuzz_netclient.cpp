// The client's message loop on arbitrary payloads from the server. Input: payloads, each
// prefixed by a 16-bit little-endian length (a short tail is taken whole); odd-numbered payloads
// arrive on the unreliable channel. The first payload is the id message.
#include "core/Log.h"
#include "fuzz/Payloads.h"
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

    ForEachPayload(data, size,
                   [&](int index, const uint8_t* bytes, size_t length)
                   { client.Deliver(index & 1, Bytes(bytes, bytes + length)); });
    client.Update();
    return 0;
}
