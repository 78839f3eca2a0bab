// A figure's message handler on arbitrary payloads from a peer, on a joined peer whose figures
// belong to the host. Input: payloads, each prefixed by a 16-bit little-endian length (a short
// tail is taken whole); a payload's first byte picks the figure (even: player 0, odd: player 1),
// the rest is the message. The actors take one step after each message.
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
    ActorFuzzWorld world;
    ForEachPayload(data, size,
                   [&](int, const uint8_t* bytes, size_t length)
                   {
                       if (length == 0)
                           return;
                       world.figures[bytes[0] & 1]->HandleMessage(bytes + 1, length - 1, kAudienceEveryone);
                       world.Step();
                   });
    return 0;
}
