// A figure's message handler on arbitrary payloads from a peer: first on a joined peer whose
// figures belong to the host, then on the host whose figures belong to two clients, the
// messages arriving from a client. Input: payloads, each prefixed by a 16-bit little-endian
// length (a short tail is taken whole); a payload's first byte picks the figure (bit 0: player
// 0 or 1) and, on the host, the sending client (bit 1) and the audience (bits 2-3); the rest is
// the message. The actors take one step after each message.
#include "core/Log.h"
#include "fuzz/ActorFuzzWorld.h"
#include "fuzz/Payloads.h"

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
    {
        ActorFuzzWorld world;
        ForEachPayload(data, size,
                       [&](int, const uint8_t* bytes, size_t length)
                       {
                           if (length == 0)
                               return;
                           world.figures[bytes[0] & 1]->HandleMessage(bytes + 1, length - 1,
                                                                      kAudienceEveryone);
                           world.Step();
                       });
    }
    ActorFuzzWorld world(true);
    ForEachPayload(data, size,
                   [&](int, const uint8_t* bytes, size_t length)
                   {
                       if (length == 0)
                           return;
                       world.FromClient(bytes[0] >> 1, world.figures[bytes[0] & 1]->GetNetId(), bytes[0] >> 2,
                                        bytes + 1, length - 1);
                       world.Step();
                   });
    return 0;
}
