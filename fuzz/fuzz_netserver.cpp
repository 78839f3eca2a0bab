// The server's message loop on arbitrary payloads from its clients. Input: a selector byte
// (bit 0 the channel, bits 1-2 the sending record), then payloads, each prefixed by a 16-bit
// little-endian length (a short tail is taken whole).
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
    if (size < 1)
        return 0;
    FakeServer server;
    server.Configure(99, NetServer::kFirstObjectId, "");
    for (int i = 0; i < 3; ++i)
        server.Join();
    Probe game(0), environment(5), figure(12);
    figure.honourAudience = true;
    figure.onMessage = [](Probe* p) { p->SendToAll("r", 1, kAudienceEveryone, 0); };
    server.Register(&game, false, false);
    server.Register(&environment, false, false);
    server.Register(&figure, false, false);

    int channel = data[0] & 1;
    int32_t from = server.GetClient((data[0] >> 1) % 3)->clientId;
    ForEachPayload(data + 1, size - 1,
                   [&](int, const uint8_t* bytes, size_t length)
                   { server.Deliver(from, channel, Bytes(bytes, bytes + length)); });
    server.ProcessMessages();
    return 0;
}
