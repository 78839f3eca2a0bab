/*
 * Holds a client's connection; it is destroyed here because unique_ptr needs RDPConnection
 * complete, and the header only forward-declares it.
 */
#include "engine/net/RemoteClient.h"

#include "engine/net/RDPConnection.h"

namespace Vantor
{
RemoteClient::RemoteClient() = default;
RemoteClient::RemoteClient(std::unique_ptr<RDPConnection> c) : connection(std::move(c))
{
}
RemoteClient::~RemoteClient() = default;

bool RemoteClient::IsOpen() const
{
    return connection && connection->IsOpen();
}
} // namespace Vantor
