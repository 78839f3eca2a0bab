#pragma once
#include "core/Singleton.h"
#include "engine/net/ServerBase.h"
#include "game/net/NetExtension.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The hosting peer: the transport of ServerBase plus the message half. Every message a client
// sends is applied here first and then passed on to every other client; the sender named in a
// relayed message is always the client it really came from, whatever the envelope claimed.
// Hands out net ids for objects announced on any peer. Game thread only.
//
// NetServerSession is the whole server; NetServer adds the process-wide instance (tests and the
// fuzz entry point drive sessions of their own).
class NetServerSession : public Vantor::ServerBase, public NetExtension
{
public:
    // Implemented by the game: clients joining and leaving.
    class Callback
    {
    public:
        virtual ~Callback() = default;
        virtual void OnClientConnected(int clientIndex, Vantor::RemoteClient* record) = 0;
        // Called before the record is destroyed.
        virtual void OnClientDisconnected(int clientIndex, Vantor::RemoteClient* record) = 0;
    };

    // Watches what reaches the session from its clients, in order (a match's recorder).
    class Observer
    {
    public:
        virtual ~Observer() = default;
        virtual void OnClientAdded(int32_t clientId) = 0;
        virtual void OnClientRemoved(int index) = 0;
        virtual void OnPayload(int index, int channel, const uint8_t* bytes, size_t size) = 0;
    };

    static constexpr int32_t kFirstObjectId = 100;

    NetServerSession() = default;
    ~NetServerSession() override = default;

    bool Start(uint16_t port = kDefaultPort, const std::string& name = std::string()) override;
    // Accepts and drops clients, answers the LAN, then runs the message loop.
    void Update() override;
    void OnClientConnected(int index, Vantor::RemoteClient* record) override;
    void RemoveClient(int index, Vantor::RemoteClient* record) override;

    // Game id, the value the object-id counter starts from (ids handed out are above it) and the
    // master-server host. Empties the registered list.
    virtual void Configure(int32_t gameId, int32_t firstObjectId, const std::string& masterServerHost);
    // Object message from the server (sender 0, audience everyone) to one client index, or to
    // every client but that index.
    virtual bool SendToClient(int clientIndex, int32_t netId, const void* bytes, size_t length, int channel);
    virtual bool SendToAllExcept(int clientIndex, int32_t netId, const void* bytes, size_t length,
                                 int channel);
    // Not owned.
    virtual void SetCallback(Callback* cb) { callback = cb; }
    void SetObserver(Observer* o) { observer = o; }
    // A client without a transport (one of a replayed match): it gets the next client id and
    // the game hears of it as of any other; nothing sent to it goes anywhere. The client's index.
    int AddClientWithoutTransport();

    // An announced object gets the next net id at once (and owner 0); with keep, every client is
    // told to create it.
    int Register(NetObject* object, bool keep, bool announce) override;
    // Object message with sender 0 to every client.
    bool SendObjectMessage(int32_t netId, const void* bytes, size_t length, int32_t audience,
                           int channel) override;
    bool IsServerSide() const override { return true; }
    int32_t LocalPeerId() const override { return ownId; }

    // Every record in order, reliable then unreliable channel, until nothing waits or a handler
    // holds the rest.
    void ProcessMessages();
    // One payload received from the record at `index` on `channel` (0 reliable, 1 unreliable):
    // applied here and passed on. Malformed payloads are dropped with a log line.
    void HandlePayload(int index, int channel, const uint8_t* bytes, size_t size);

    int32_t GetObjectIdCounter() const { return objectIdCounter; }
    // While a client's message is dispatched: that client's id (from its connection), else -1.
    int32_t CurrentSender() const { return currentSender; }
    // Called from a handler: the message being dispatched is not passed on to the other clients.
    void RefuseRelay() { relayRefused = true; }
    const std::string& GetMasterServerHost() const { return masterServerHost; }

protected:
    const char* Who() const override { return "Server"; }
    // The next object id; after the largest, counting starts again above the configured first
    // id, passing over ids still registered.
    int32_t NextObjectId();

    Observer* observer = nullptr;
    int32_t objectIdCounter = kFirstObjectId;
    int32_t firstObjectId = kFirstObjectId;
    Callback* callback = nullptr;
    std::string masterServerHost;
    int32_t currentSender = -1;
    bool relayRefused = false;
};

class NetServer : public NetServerSession, public Vantor::Singleton<NetServer>
{
};
