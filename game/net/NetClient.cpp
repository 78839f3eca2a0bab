#include "game/net/NetClient.h"

#include "core/Log.h"
#include "engine/net/RDPConnection.h"
#include "engine/net/RDPPacket.h"
#include "game/net/NetObject.h"

#include <vector>

bool NetClientSession::OpenLan(int32_t id)
{
    UnregisterAll();
    return ClientBase::OpenLan(id);
}

void NetClientSession::Update()
{
    ClientBase::Update();
    // A session that did not wait for its id in Connect gets it here; it is never a message.
    if (!idTaken && IsAvailable(0))
        OnConnected(connectFlags);
    // The transport closes a connection the host has reset or left silent too long; the game
    // hears of it once.
    if (connection && idTaken && !lossReported && !connection->IsOpen())
    {
        lossReported = true;
        // A reset or a stall means the host is there and has let this client go; silence means
        // the host itself is gone.
        switch (connection->GetEndReason())
        {
        case Vantor::RDPConnection::EndReason::Reset:
            WriteLog("Client: the host has closed this client's connection\n");
            break;
        case Vantor::RDPConnection::EndReason::Stalled:
            WriteLog("Client: this client was stopped past the host's time-out; its connection is closed\n");
            break;
        default:
            WriteLog("Client: the connection to the host is closed\n");
            break;
        }
        NotifyDisconnected();
    }
    ProcessMessages();
}

void NetClientSession::OnConnected(int flags)
{
    ClientBase::OnConnected(flags);
    if (callback)
        callback->OnConnected(flags);
}

void NetClientSession::NotifyDisconnected()
{
    if (callback)
        callback->OnDisconnected();
}

int32_t NetClientSession::FreePendingIndex(int32_t preferred, const NetObject* object) const
{
    // Removal from the list moves objects, so a list index can coincide with the index an older
    // request is still waiting under; two objects must never take one answer.
    auto taken = [&](int32_t candidate)
    {
        for (const NetObject* other : objects)
            if (other != object && other->pendingIndex == candidate)
                return true;
        return false;
    };
    int32_t candidate = preferred;
    while (taken(candidate))
        candidate = candidate < objects.count ? objects.count : candidate + 1;
    return candidate;
}

int NetClientSession::Register(NetObject* object, bool keep, bool announce)
{
    int index = NetExtension::Register(object, keep, announce);
    if (!announce)
        return index;
    object->pendingIndex = FreePendingIndex(index, object);
    std::vector<uint8_t> request = MakeCreateMessage(object, ownId, ownId, 0, object->pendingIndex);
    SendBytes(request.data(), request.size(), 0);
    return index;
}

bool NetClientSession::SendObjectMessage(int32_t netId, const void* bytes, size_t length, int32_t audience,
                                         int channel)
{
    std::vector<uint8_t> message = BuildObjectMessage(ownId, netId, audience, bytes, length);
    return SendBytes(message.data(), message.size(), channel);
}

void NetClientSession::ProcessMessages()
{
    held = false;
    for (int channel = 0; channel < 2 && !held; ++channel)
        while (!held && IsAvailable(channel))
        {
            Vantor::RDPPacket payload;
            ReceivePayload(payload, channel);
            HandlePayload(channel, payload.Data(), payload.Length());
        }
}

void NetClientSession::HandlePayload(int channel, const uint8_t* bytes, size_t size)
{
    if (observer)
        observer->OnHostPayload(channel, bytes, size);
    Envelope envelope;
    if (!ParseEnvelope(bytes, size, envelope, Who()))
        return;

    if (envelope.type == kEnvelopeObjectMessage)
    {
        const ObjectMessage& m = envelope.object;
        Dispatch(m.netId, m.payload, m.payloadLength, m.audience);
        return;
    }

    const CreateRecord& record = envelope.create;
    if (record.requester != ownId)
    {
        CreateFromRecord(record);
        return;
    }
    if (record.pendingIndex < 0)
    {
        WriteLog("Client: dropped id answer without a pending index\n");
        return;
    }
    std::vector<NetObject*> waiting;
    for (NetObject* object : objects)
        if (object->pendingIndex == record.pendingIndex)
            waiting.push_back(object);
    if (waiting.empty())
        WriteLog("Client: no object waits for id %d under pending index %d\n", record.netId,
                 record.pendingIndex);
    for (NetObject* object : waiting)
    {
        // SetNetId may publish the object, and publishing may change the list.
        if (objects.Find(object) < 0)
            continue;
        object->pendingIndex = -1;
        object->SetNetId(record.netId);
        object->SetOwner(ownId);
    }
}
