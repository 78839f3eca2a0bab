/*
 * Sends a net object's messages through its peer and decides whether this peer owns the object or
 * belongs to a message's audience. The three sends stop at a missing net id or switched-off
 * sending, which is how Dispatch keeps a handler's changes from being echoed.
 */
#include "game/net/NetObject.h"

#include "game/net/NetClient.h"
#include "game/net/NetExtension.h"
#include "game/net/NetServer.h"

NetObject::~NetObject()
{
    // Tells a Dispatch still running on this object not to touch it after the handler returns.
    if (dispatchAlive)
        *dispatchAlive = false;
    if (home)
        home->Unregister(this);
}

NetExtension* NetObject::Peer() const
{
    if (home)
        return home;
    if (NetServer* server = NetServer::Get())
        return server;
    return NetClient::Get();
}

void NetObject::SendToAll(const void* bytes, size_t length, int32_t audience, int channel)
{
    if (netId == -1 || !sendEnabled)
        return;
    if (NetExtension* peer = Peer())
        peer->SendObjectMessage(netId, bytes, length, audience, channel);
}

void NetObject::SendToClient(const void* bytes, size_t length, int clientIndex, int channel)
{
    if (netId == -1 || !sendEnabled)
        return;
    // On a client or without a session the cast gives null and nothing is sent.
    if (auto* server = dynamic_cast<NetServerSession*>(Peer()))
        server->SendToClient(clientIndex, netId, bytes, length, channel);
}

void NetObject::SendToAllExcept(const void* bytes, size_t length, int clientIndex, int channel)
{
    if (netId == -1 || !sendEnabled)
        return;
    if (auto* server = dynamic_cast<NetServerSession*>(Peer()))
        server->SendToAllExcept(clientIndex, netId, bytes, length, channel);
}

bool NetObject::IsOwnedLocally() const
{
    const NetExtension* peer = Peer();
    if (!peer)
        return false;
    // A client without an id compares with -1, so a new object's owner 0 does not count as its
    // own.
    return peer->IsServerSide() ? owner == 0 : owner == peer->LocalPeerId();
}

bool NetObject::IsAudience(int32_t audience) const
{
    switch (audience)
    {
    case kAudienceServer:
    {
        const NetExtension* peer = Peer();
        return peer && peer->IsServerSide();
    }
    case kAudienceOwner:
        return IsOwnedLocally();
    case kAudienceEveryone:
        return true;
    default:
        return false;
    }
}
