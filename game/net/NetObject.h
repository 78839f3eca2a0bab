#pragma once
#include <cstddef>
#include <cstdint>

class NetExtension;

// Class record of an object that other peers can create from a create message: its index in the
// class registry (NetExtension::RegisterClass).
struct NetClassInfo
{
    int32_t classIndex = -1;
};

// A game object that exists on every peer under one network id. Messages sent through it reach
// the same object on every peer (through the server, which applies and relays them).
//
// The object belongs to the peer it is registered with (NetExtension::Register); before that the
// process's NetServer, or failing that its NetClient, stands in. Without either, every send does
// nothing, so offline play runs the same code. Game thread only.
class NetObject
{
public:
    NetObject() = default;
    NetObject(const NetObject&) = delete;
    NetObject& operator=(const NetObject&) = delete;
    // Leaves the peer it is registered with.
    virtual ~NetObject();

    // Byte size of the data WriteCreateData writes (for remote creation).
    virtual int GetCreateDataSize() = 0;
    virtual void WriteCreateData(uint8_t* dest) = 0;

    // Sends to the same object on every other peer. A client's message goes to the server, which
    // applies it and passes it on. Does nothing without a net id, with sending disabled or
    // without a session.
    virtual void SendToAll(const void* bytes, size_t length, int32_t audience, int channel);
    // Server only: audience "everyone" to one client index, or to all clients but that one.
    virtual void SendToClient(const void* bytes, size_t length, int clientIndex, int channel);
    virtual void SendToAllExcept(const void* bytes, size_t length, int clientIndex, int channel);

    // A message for this object. Sending is disabled for the duration of the call, so what the
    // handler changes is not echoed back out; a handler that must answer switches sending on
    // for that one send with a SendingScope.
    virtual void HandleMessage(const uint8_t* bytes, size_t length, int32_t audience) = 0;

    virtual void SetOwner(int32_t peerId) { owner = peerId; }
    virtual void SetNetId(int32_t id) { netId = id; }
    // The object's class record for remote creation, or null.
    virtual const NetClassInfo* GetClassInfo() = 0;
    virtual void SetAnnounce(bool flag) { announce = flag; }
    virtual void SetKeep(bool flag) { keep = flag; }

    // Whether this peer controls the object: on a server owner 0, on a client the client's id.
    bool IsOwnedLocally() const;
    // Whether this peer acts on a message of that audience: 0 only on a server, 1 only on the
    // owner, 2 everywhere, anything else nowhere.
    bool IsAudience(int32_t audience) const;

    int32_t GetNetId() const { return netId; }
    int32_t GetOwner() const { return owner; }
    // The peer this object is registered with, or null.
    NetExtension* GetHome() const { return home; }

    // Position in the registered list while a create request is outstanding, else -1.
    int32_t pendingIndex = -1;
    int32_t owner = 0;
    int32_t netId = -1;
    bool sendEnabled = true;
    bool announce = false;
    bool keep = false;

private:
    friend class NetExtension;
    // The registered peer, else the process's server or client.
    NetExtension* Peer() const;

    NetExtension* home = nullptr;
    // Set while a message is being handled, so the dispatcher learns if the handler destroyed us.
    bool* dispatchAlive = nullptr;
};

// Sending through an object switched on or off until the end of the scope, when the value it
// had comes back: an answer sent from inside a handler leaves the handler's sending off, and a
// handler that switches its own sending off leaves the caller's as it was. The object must
// outlive the scope.
class SendingScope
{
public:
    SendingScope(NetObject& object, bool enabled) : object(object), was(object.sendEnabled)
    {
        object.sendEnabled = enabled;
    }
    ~SendingScope() { object.sendEnabled = was; }
    SendingScope(const SendingScope&) = delete;
    SendingScope& operator=(const SendingScope&) = delete;

private:
    NetObject& object;
    const bool was;
};
