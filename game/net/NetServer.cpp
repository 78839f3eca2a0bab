/*
 * Runs the server's half of object messaging: it applies what clients send, passes it on to the
 * others and hands out object ids. Update lets the transport work first and then drains the
 * clients' channels into HandlePayload, which dispatches and relays object messages or answers
 * create requests. Ids for the server's own objects and for clients' requests come from one
 * counter, which Configure starts.
 */
#include "game/net/NetServer.h"

#include "core/Log.h"
#include "engine/net/RDPPacket.h"
#include "game/net/NetObject.h"

#include <climits>
#include <vector>

bool NetServerSession::Start(uint16_t port, const std::string& name)
{
    return ServerBase::Start(port, name);
}

void NetServerSession::Update()
{
    ServerBase::Update();
    ProcessMessages();
}

void NetServerSession::OnClientConnected(int index, Vantor::RemoteClient* record)
{
    ServerBase::OnClientConnected(index, record);
    if (observer)
        observer->OnClientAdded(record->clientId);
    if (callback)
        callback->OnClientConnected(index, record);
}

int NetServerSession::AddClientWithoutTransport()
{
    return AddClient(std::make_unique<Vantor::RemoteClient>());
}

// Observer and callback come before the base class, so they hear of the client before its removal
// is carried out. A null record skips the log line and is passed on as it is.
void NetServerSession::RemoveClient(int index, Vantor::RemoteClient* record)
{
    if (record)
        WriteLog("Server: the connection to client %d is closed; removing it\n", record->clientId);
    if (observer)
        observer->OnClientRemoved(index);
    if (callback)
        callback->OnClientDisconnected(index, record);
    ServerBase::RemoveClient(index, record);
}

void NetServerSession::Configure(int32_t id, int32_t first, const std::string& masterHost)
{
    SetGameId(id);
    objectIdCounter = first;
    firstObjectId = first;
    masterServerHost = masterHost;
    UnregisterAll();
}

bool NetServerSession::SendToClient(int clientIndex, int32_t netId, const void* bytes, size_t length,
                                    int channel)
{
    std::vector<uint8_t> message = BuildObjectMessage(ownId, netId, kAudienceEveryone, bytes, length);
    return SendBytesToClient(clientIndex, message.data(), message.size(), channel);
}

bool NetServerSession::SendToAllExcept(int clientIndex, int32_t netId, const void* bytes, size_t length,
                                       int channel)
{
    std::vector<uint8_t> message = BuildObjectMessage(ownId, netId, kAudienceEveryone, bytes, length);
    // The send stands left of the || below, so one success does not cut the later sends short.
    bool any = false;
    for (int i = 0; i < GetClientCount(); ++i)
        if (i != clientIndex)
            any = SendBytesToClient(i, message.data(), message.size(), channel) || any;
    return any;
}

int NetServerSession::Register(NetObject* object, bool keep, bool announce)
{
    int index = NetExtension::Register(object, keep, announce);
    if (!announce)
        return index;
    int32_t id = NextObjectId();
    // The create message goes out before SetNetId: until then the object's own sends do nothing,
    // so what it sends on channel 0 follows its creation. Without keep, nothing is sent here.
    if (keep)
    {
        std::vector<uint8_t> message = MakeCreateMessage(object, ownId, ownId, id, -1);
        SendBytesToAll(message.data(), message.size(), 0);
    }
    object->SetNetId(id);
    object->SetOwner(ownId);
    return index;
}

// Skips ids held by listed objects. With three objects listed, at most three candidates are taken,
// and the loop allows five tries.
int32_t NetServerSession::NextObjectId()
{
    // Every create request of every client counts up; the counter must never run past the
    // largest id. Ids below the first are fixed ones (game, tile environment, figures).
    for (int tried = 0; tried <= objects.count + 1; ++tried)
    {
        // With a first id of 100, a counter at INT32_MAX goes back to 100 and 101 is tried next;
        // incrementing it instead would overflow.
        if (objectIdCounter >= INT32_MAX || objectIdCounter < firstObjectId)
        {
            WriteLog("Server: object ids used up; counting again from %d\n", firstObjectId + 1);
            objectIdCounter = firstObjectId;
        }
        ++objectIdCounter;
        if (!FindObject(objectIdCounter))
            break;
    }
    return objectIdCounter;
}

bool NetServerSession::SendObjectMessage(int32_t netId, const void* bytes, size_t length, int32_t audience,
                                         int channel)
{
    std::vector<uint8_t> message = BuildObjectMessage(ownId, netId, audience, bytes, length);
    return SendBytesToAll(message.data(), message.size(), channel);
}

void NetServerSession::ProcessMessages()
{
    held = false;
    // Clients are served in index order, channel 0 first, and a hold leaves the rest queued. The
    // count is tested again before each read in case handling a payload removed a client.
    for (int i = 0; i < GetClientCount() && !held; ++i)
        for (int channel = 0; channel < 2 && !held; ++channel)
            while (!held && i < GetClientCount() && IsClientAvailable(i, channel))
            {
                Vantor::RDPPacket payload;
                ReceiveFromClient(i, channel, payload);
                HandlePayload(i, channel, payload.Data(), payload.Length());
            }
}

void NetServerSession::HandlePayload(int index, int channel, const uint8_t* bytes, size_t size)
{
    if (observer)
        observer->OnPayload(index, channel, bytes, size);
    const Vantor::RemoteClient* record = GetClient(index);
    if (!record)
        return;
    // The connection says who sent it; the envelope's own sender field is not trusted.
    const int32_t sender = record->clientId;
    Envelope envelope;
    if (!ParseEnvelope(bytes, size, envelope, Who()))
        return;

    if (envelope.type == kEnvelopeObjectMessage)
    {
        const ObjectMessage& m = envelope.object;
        if (m.sender != sender)
            WriteLog("Server: client %d sent a message as %d; passing it on as %d\n", sender, m.sender,
                     sender);
        // Tells code reached from the handler whose message this is. If relayRefused gets set
        // meanwhile, the message is not passed on to the other clients.
        currentSender = sender;
        relayRefused = false;
        Dispatch(m.netId, m.payload, m.payloadLength, m.audience);
        currentSender = -1;
        if (relayRefused)
            return;
        // Rebuilt with the connection's id instead of forwarded as received, so a wrong sender
        // field does not travel on.
        std::vector<uint8_t> relay =
            BuildObjectMessage(sender, m.netId, m.audience, m.payload, m.payloadLength);
        for (int i = 0; i < GetClientCount(); ++i)
            if (GetClient(i)->clientId != sender)
                SendBytesToClient(i, relay.data(), relay.size(), channel);
        return;
    }

    // A create request (the parser lets no other management subtype through).
    CreateRecord request = envelope.create;
    if (request.owner != sender || request.requester != sender)
        WriteLog("Server: client %d asked to create an object for %d/%d; owner is %d\n", sender,
                 request.owner, request.requester, sender);
    request.owner = sender;
    request.requester = sender;
    request.netId = NextObjectId();
    std::vector<uint8_t> answer = BuildCreateMessage(request);
    // The pending index goes back unchanged. If client 3 asked under index 5, it finds itself as
    // requester and gives its waiting object the net id, while the others create a copy, as the
    // server does here. Without keep, the requester alone gets the answer and no copies are made.
    if (request.keep)
    {
        SendBytesToAll(answer.data(), answer.size(), channel);
        CreateFromRecord(request);
    }
    else
    {
        SendBytesToClient(index, answer.data(), answer.size(), channel);
    }
}
