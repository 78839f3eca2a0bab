// A bomb's message handler on arbitrary payloads from a peer: first on a joined peer, then on
// the host, where the bombs and their figures belong to two clients and the messages arrive
// from a client. Input: payloads, each prefixed by a 16-bit little-endian length (a short tail
// is taken whole); a payload's first byte picks the bomb (bit 0: the first or the second; a bomb
// gone off is skipped) and, on the host, the sending client (bit 1) and the audience (bits
// 2-3); the rest is the message. The actors take one step after each message.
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
                           // The bomb may have gone off and been deleted by the last step.
                           if (Bomb* bomb =
                                   ActorFuzzWorld::ListedBomb(ActorFuzzWorld::kBombIds[bytes[0] & 1]))
                               bomb->HandleMessage(bytes + 1, length - 1, kAudienceEveryone);
                           world.Step();
                       });
    }
    ActorFuzzWorld world(true);
    ForEachPayload(data, size,
                   [&](int, const uint8_t* bytes, size_t length)
                   {
                       if (length == 0)
                           return;
                       // A message for a bomb gone off finds no object, as on a real host.
                       world.FromClient(bytes[0] >> 1, ActorFuzzWorld::kBombIds[bytes[0] & 1], bytes[0] >> 2,
                                        bytes + 1, length - 1);
                       world.Step();
                   });
    return 0;
}
