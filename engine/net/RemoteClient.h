#pragma once
#include <cstdint>
#include <memory>

namespace Vantor
{
class RDPConnection;

// The server's record of one connected client: the open connection taken over from the
// listener, its two channel ids and the client id the server gave it.
class RemoteClient
{
public:
    RemoteClient();
    // A record for an already established connection (may be null: a record with no transport,
    // which sends nothing and never has anything waiting).
    explicit RemoteClient(std::unique_ptr<RDPConnection> connection);
    // Destroys the connection, which stops sending; the peer notices by its silence.
    ~RemoteClient();
    RemoteClient(const RemoteClient&) = delete;
    RemoteClient& operator=(const RemoteClient&) = delete;

    // Whether the connection is still established.
    bool IsOpen() const;

    std::unique_ptr<RDPConnection> connection;
    int32_t reliableChannel = 0;
    int32_t unreliableChannel = 1;
    int32_t clientId = -1;
};
} // namespace Vantor
