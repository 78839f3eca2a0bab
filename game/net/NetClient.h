#pragma once
#include "core/Singleton.h"
#include "engine/net/ClientBase.h"
#include "game/net/NetExtension.h"

#include <cstddef>
#include <cstdint>

// A joined peer: the transport of ClientBase plus the message half. Messages go to the server,
// which applies them and passes them on; messages from the server are dispatched here. Objects
// announced here get their net id from the server's answer. Game thread only.
//
// NetClientSession is the whole client; NetClient adds the process-wide instance. Keeping them
// apart lets one process hold several client sessions (tests run a server and two clients).
class NetClientSession : public Vantor::ClientBase, public NetExtension
{
public:
    // Implemented by the game.
    class Callback
    {
    public:
        virtual ~Callback() = default;
        virtual void OnConnected(int flags) = 0;
        virtual void OnDisconnected() = 0;
    };

    // Watches every payload from the server that is handled here, in order (a match's recorder).
    class Observer
    {
    public:
        virtual ~Observer() = default;
        virtual void OnHostPayload(int channel, const uint8_t* bytes, size_t size) = 0;
    };

    NetClientSession() = default;
    ~NetClientSession() override = default;

    // Empties the registered list, then opens the LAN socket.
    bool OpenLan(int32_t gameId) override;
    // The hook, then the message loop. Until the id is known the first reliable payload is
    // taken as the id, never as a message.
    void Update() override;
    // Takes the id, then tells the callback.
    void OnConnected(int flags) override;
    // Not owned.
    virtual void SetCallback(Callback* cb) { callback = cb; }
    // Not owned.
    void SetObserver(Observer* o) { observer = o; }
    // A session that plays back what a host once said: the id is the one that host gave, and no
    // transport ever carries anything.
    void AdoptIdWithoutTransport(int32_t id)
    {
        ownId = id;
        idTaken = true;
    }
    // Raises the callback's OnDisconnected.
    virtual void NotifyDisconnected();

    // An announced object is sent to the server as a create request; it gets its net id (and
    // this client as owner) when the answer comes back.
    int Register(NetObject* object, bool keep, bool announce) override;
    // Object message with this client as sender, to the server.
    bool SendObjectMessage(int32_t netId, const void* bytes, size_t length, int32_t audience,
                           int channel) override;
    bool IsServerSide() const override { return false; }
    int32_t LocalPeerId() const override { return ownId; }

    // Reliable then unreliable channel, until nothing waits or a handler holds the rest.
    void ProcessMessages();
    // One payload received from the server on `channel`. Malformed payloads are dropped with a
    // log line.
    void HandlePayload(int channel, const uint8_t* bytes, size_t size);

protected:
    const char* Who() const override { return "Client"; }
    // A pending index no other registered object is waiting under.
    int32_t FreePendingIndex(int32_t preferred, const NetObject* object) const;

    Callback* callback = nullptr;
    Observer* observer = nullptr;
    bool lossReported = false;
};

class NetClient : public NetClientSession, public Vantor::Singleton<NetClient>
{
};
