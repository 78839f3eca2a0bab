#pragma once
#include "engine/net/RDPChannel.h"
#include "engine/net/RDPPacket.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <vector>

namespace Vantor
{
class RDPState;
class UDPStream;

// Connection kinds as GetKind reports them.
enum RDPKindCode
{
    RDPKindClosed = 0,
    RDPKindSyncReceived = 1,
    RDPKindSyncSent = 2,
    RDPKindListen = 3,
    RDPKindOpen = 4,
};

// One end of one conversation between two UDP endpoints: a state machine (closed, listen,
// sync-sent, sync-received, open, wait-close) and an ordered list of channels, the first being
// the control channel (id -1). The socket belongs to the multiplexer, shared by every connection
// bound to the same local address; the multiplexer's network thread feeds PacketArrived and
// calls Update every 10 ms.
//
// Threads: the game thread calls Bind, Listen, Connect, Accept, Available, Send, Receive,
// AddChannel, Disconnect and Close; the network thread calls Update and PacketArrived. Every
// operation first applies a pending state change and runs under the multiplexer's mutex, except
// the waiting part of a blocking Connect (which must not be called with that mutex held).
// Lock order: multiplexer, then a state's or listener's mutex, then a channel's, then the
// stream's send mutex.
class RDPConnection
{
public:
    // Closed, with the control channel; registers with the multiplexer (starting its thread).
    RDPConnection();
    // Unregisters (the multiplexer releases the stream reference); destroys states and channels.
    ~RDPConnection();
    RDPConnection(const RDPConnection&) = delete;
    RDPConnection& operator=(const RDPConnection&) = delete;

    // True if a stream for that address was obtained. Binding port 0 picks a free port;
    // GetLocalAddress then holds it.
    bool Bind(const sockaddr_in& local);
    bool Listen();
    // Moves the oldest established connection of this listener into `target`.
    bool Accept(RDPConnection& target);
    // A payload waits on the channel; on a listener with id -1: a connection waits to be accepted.
    bool Available(int32_t channelId);
    // Blocking: the whole handshake (up to 30 s) on the calling thread; true once open.
    // Non-blocking: true when an attempt was started (SYN at least 200 ms apart, 30 s at most).
    // On a listener a non-blocking Connect starts a punch-through attempt from its socket.
    bool Connect(const sockaddr_in& remote, bool blocking);
    bool Update();
    // Network thread only; the connection takes the packet.
    void PacketArrived(std::unique_ptr<RDPPacket> packet);
    bool IsListening();
    // Sends the buffer's bytes on the channel; bytes handed to the socket (0 for no channel or
    // a connection that is not open).
    int Send(const RDPPacket& buffer, int32_t channelId);
    // Appends the oldest payload of the channel to `buffer`; the buffer's new length (unchanged
    // when nothing waits).
    uint32_t Receive(RDPPacket& buffer, int32_t channelId);
    // Adds a channel of the given RDPChannelType; its id (0, 1, 2, ... in call order), or -2 when
    // the type is unknown.
    int32_t AddChannel(int type);
    // Ends the conversation without telling the peer (it notices after 8 s of silence).
    void Disconnect();
    // Ends the conversation telling the peer: resets for 10 s, then closed.
    void Close();
    bool IsOpen();
    int GetKind();
    // Why an open conversation ended, as far as this end can tell.
    enum class EndReason
    {
        None,
        Reset,   // the peer sent a reset
        Silence, // nothing heard from the peer for the silence limit
        Stalled, // this end did not run for longer than the peer waits (a stopped process)
    };
    EndReason GetEndReason() const { return endReason; }
    void SetEndReason(EndReason why) { endReason = why; }
    // The peer let this end go: it reset the conversation, or this end was away long enough
    // that the peer's own silence rule has ended it there.
    bool WasLetGo() const { return endReason == EndReason::Reset || endReason == EndReason::Stalled; }
    // Waits up to `timeoutMs` (real time) until a payload waits on the channel, reading this
    // connection's socket on the calling thread meanwhile; true when one does. Never call it
    // with the multiplexer's mutex held.
    bool WaitAvailable(int32_t channelId, uint32_t timeoutMs);
    // Takes over another connection's stream reference, addresses, channels and state.
    void CopyFrom(RDPConnection& other);

    // --- used by the states, the channels and the multiplexer ---
    const sockaddr_in& GetLocalAddress() const { return localAddress; }
    const sockaddr_in& GetRemoteAddress() const { return remoteAddress; }
    void SetLocalAddress(const sockaddr_in& a) { localAddress = a; }
    // Also files the connection under its new peer address with the multiplexer.
    void SetRemoteAddress(const sockaddr_in& a);
    UDPStream* GetStream() const { return stream; }
    void SetStream(UDPStream* s) { stream = s; }
    RDPChannel* FindChannel(int32_t id) const;
    RDPChannel* GetControlChannel() const { return channels.empty() ? nullptr : channels.front().get(); }
    std::vector<std::unique_ptr<RDPChannel>>& GetChannels() { return channels; }
    RDPState* GetState() const { return state.get(); }
    // The successor takes over at the next operation; a state never replaces itself directly.
    void SetPendingState(std::unique_ptr<RDPState> next);
    // Under the multiplexer's mutex: destroys the current state, makes the pending one current
    // and runs its OnEnter. Nothing when none is pending.
    void ApplyPendingState();
    // Sends a 12-byte connection-level header (channel -1, sequence 0) to the peer.
    int SendHeader(uint8_t kind);

private:
    std::unique_ptr<RDPState> state;
    std::unique_ptr<RDPState> pendingState;
    sockaddr_in localAddress{};
    sockaddr_in remoteAddress{};
    UDPStream* stream = nullptr;
    std::vector<std::unique_ptr<RDPChannel>> channels;
    std::atomic<EndReason> endReason{EndReason::None};
};
} // namespace Vantor
