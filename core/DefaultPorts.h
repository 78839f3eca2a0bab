#pragma once
#include <cstdint>

// The UDP ports a match uses unless told otherwise: the host listens on the first, a joining
// client binds the second. The network layer, the command line and the master server's reach
// probe all start from these, so a host on the default port is found where it is asked for.
struct DefaultPorts
{
    static constexpr uint16_t kHost = 6464;
    static constexpr uint16_t kClient = 6465;
};
