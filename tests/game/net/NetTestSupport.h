#pragma once
// In-memory peers for the message layer: a server and clients whose transport operations are
// queues, joined by a Wire that carries what each side sent to the other. Lets the relay rule,
// id hand-out and create answers be checked without sockets or time.
#include "core/Log.h"
#include "engine/net/RDPPacket.h"
#include "engine/net/RemoteClient.h"
#include "game/net/NetClient.h"
#include "game/net/NetObject.h"
#include "game/net/NetServer.h"
#include "tests/support/LogCapture.h"

#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Little-endian 32-bit fields, as the game's messages lay them out: the integers, then the
// floats.
inline Bytes Fields(std::initializer_list<int32_t> ints, std::initializer_list<float> floats = {})
{
    Bytes out;
    auto put = [&out](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    for (int32_t v : ints)
        put(static_cast<uint32_t>(v));
    for (float f : floats)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        put(bits);
    }
    return out;
}

inline Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// A net object that records every message it is handed.
class Probe : public NetObject
{
public:
    struct Got
    {
        std::string payload;
        int32_t audience;
        bool sendEnabledInside;
    };

    explicit Probe(int32_t id = -1) { netId = id; }
    int GetCreateDataSize() override { return static_cast<int>(createData.size()); }
    void WriteCreateData(uint8_t* dest) override { std::memcpy(dest, createData.data(), createData.size()); }
    const NetClassInfo* GetClassInfo() override { return nullptr; }
    void HandleMessage(const uint8_t* bytes, size_t length, int32_t audience) override
    {
        got.push_back({std::string(bytes, bytes + length), audience, sendEnabled});
        if (honourAudience && !IsAudience(audience))
            return;
        ++acted;
        if (onMessage)
            onMessage(this);
    }
    void SetNetId(int32_t id) override
    {
        NetObject::SetNetId(id);
        idsSet.push_back(id);
    }

    bool honourAudience = false;
    int acted = 0;
    std::vector<Got> got;
    std::vector<int32_t> idsSet;
    Bytes createData;
    std::function<void(Probe*)> onMessage;
};

struct Sent
{
    int32_t clientId; // the record it went to (server) or -1 (client)
    int channel;
    Bytes bytes;
};

// Base is NetServerSession, or NetServer for the process-wide instance.
template <typename Base> class FakeServerOf : public Base
{
public:
    using Base::GetClient;
    // A record without a connection; it gets its id through the normal hand-out.
    int Join() { return this->AddClient(std::make_unique<Vantor::RemoteClient>()); }
    void Leave(int index) { this->RemoveClient(index, GetClient(index)); }
    void Deliver(int32_t clientId, int channel, const Bytes& bytes)
    {
        inbox[{clientId, channel}].push_back(bytes);
    }

    bool SendBytesToClient(int index, const void* bytes, size_t length, int channel) override
    {
        Vantor::RemoteClient* record = GetClient(index);
        if (!record)
            return false;
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        sent.push_back({record->clientId, channel, Bytes(p, p + length)});
        return true;
    }
    bool IsClientAvailable(int index, int channel) override
    {
        Vantor::RemoteClient* record = GetClient(index);
        return record && !inbox[{record->clientId, channel}].empty();
    }
    uint32_t ReceiveFromClient(int index, int channel, Vantor::RDPPacket& buffer) override
    {
        auto& q = inbox[{GetClient(index)->clientId, channel}];
        buffer.Append(q.front().data(), static_cast<uint32_t>(q.front().size()));
        q.pop_front();
        return buffer.Length();
    }

    std::vector<Sent> sent;
    std::map<std::pair<int32_t, int>, std::deque<Bytes>> inbox;
};
using FakeServer = FakeServerOf<NetServerSession>;

// Base is NetClientSession, or NetClient for the process-wide instance.
template <typename Base> class FakeClientOf : public Base
{
public:
    void Deliver(int channel, const Bytes& bytes) { inbox[channel].push_back(bytes); }
    bool SendBytes(const void* bytes, size_t length, int channel) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        sent.push_back({-1, channel, Bytes(p, p + length)});
        return true;
    }
    bool IsAvailable(int channel) override { return !inbox[channel].empty(); }
    bool ReceivePayload(Vantor::RDPPacket& buffer, int channel) override
    {
        if (inbox[channel].empty())
            return false;
        buffer.Append(inbox[channel].front().data(), static_cast<uint32_t>(inbox[channel].front().size()));
        inbox[channel].pop_front();
        return true;
    }

    std::vector<Sent> sent;
    std::deque<Bytes> inbox[2];
};
using FakeClient = FakeClientOf<NetClientSession>;

// A server and the clients joined to it, in join order (client i is record i).
class Wire
{
public:
    FakeClient& AddClient()
    {
        clients.push_back(std::make_unique<FakeClient>());
        server.Join();
        return *clients.back();
    }
    // Carries everything sent so far and lets every peer run its message loop, until quiet.
    void Pump()
    {
        for (int round = 0; round < 8; ++round)
        {
            bool moved = false;
            for (size_t i = 0; i < clients.size(); ++i)
            {
                for (Sent& s : clients[i]->sent)
                    server.Deliver(server.GetClient(static_cast<int>(i))->clientId, s.channel, s.bytes);
                moved = moved || !clients[i]->sent.empty();
                clients[i]->sent.clear();
            }
            server.ProcessMessages();
            for (Sent& s : server.sent)
            {
                int index = server.FindClient(s.clientId);
                if (index >= 0)
                    clients[index]->Deliver(s.channel, s.bytes);
            }
            moved = moved || !server.sent.empty();
            server.sent.clear();
            for (auto& c : clients)
                c->Update();
            if (!moved)
                return;
        }
    }

    FakeServer server;
    std::vector<std::unique_ptr<FakeClient>> clients;
};
