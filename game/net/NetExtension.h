#pragma once
#include "core/Array.h"
#include "game/net/Envelope.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class NetObject;

// Creates an object announced by another peer: (owner, net id, creation data size, data).
// The object is the factory's to manage; the peer only lists it.
using NetObjectFactory = NetObject* (*)(int32_t owner, int32_t netId, size_t size, const uint8_t* data);

// The message half of a peer (NetServer or NetClient): the list of registered net objects,
// building and reading the envelope, and routing each message to its object. Game thread only.
class NetExtension
{
public:
    NetExtension() = default;
    NetExtension(const NetExtension&) = delete;
    NetExtension& operator=(const NetExtension&) = delete;
    // Detaches every registered object (they are not destroyed).
    virtual ~NetExtension();

    // Lists the object (at most once; it leaves any other peer it was registered with) and sets
    // its keep and announce flags. Returns its index in the list. The server and the client add
    // the announcement of an object that asks for one.
    virtual int Register(NetObject* object, bool keep, bool announce);
    virtual void Unregister(NetObject* object);
    virtual void UnregisterAll();
    virtual bool SendObjectMessage(int32_t netId, const void* bytes, size_t length, int32_t audience,
                                   int channel) = 0;
    // Hands the message to the first registered object with that net id; unknown ids (and -1,
    // which no object is known by) are dropped with a log line.
    virtual void Dispatch(int32_t netId, const uint8_t* bytes, size_t length, int32_t audience);
    virtual void Update() = 0;

    // First registered object with that net id, or null.
    NetObject* FindObject(int32_t netId) const;

    // Whether this peer is the server (audience 0, ownership by peer 0).
    virtual bool IsServerSide() const = 0;
    // This peer's id: 0 on the server, the assigned id (or -1 before it) on a client.
    virtual int32_t LocalPeerId() const = 0;

    const Array<NetObject*>& Objects() const { return objects; }

    // Called from a handler that recorded something the frame must apply before the next
    // message is looked at (a command, a map): the message loop stops after this message and
    // the rest wait in their channels until the frame runs the loop again.
    void HoldMessages() { held = true; }
    // Whether the last message loop stopped for a hold; clears it.
    bool TakeHold()
    {
        bool was = held;
        held = false;
        return was;
    }

    // Process-wide class registry. RegisterClass returns the class index.
    static int RegisterClass(NetObjectFactory factory);
    // Null for an index outside the registry (including -1).
    static NetObjectFactory FindClass(int32_t classIndex);
    static void ClearClasses();

protected:
    // A create message for the object as it stands now (class index, keep flag, creation data).
    std::vector<uint8_t> MakeCreateMessage(NetObject* object, int32_t owner, int32_t requester, int32_t netId,
                                           int32_t pendingIndex);
    // Builds and lists the object a create record describes, if its class is registered here.
    void CreateFromRecord(const CreateRecord& record);
    // Log prefix naming this peer.
    virtual const char* Who() const = 0;

    Array<NetObject*> objects;
    bool held = false;
};
