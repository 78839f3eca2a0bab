#pragma once
#include "core/Mutex.h"
#include "engine/net/RDPConnection.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <netinet/in.h>

namespace Vantor
{
// One state of a connection. States never replace themselves: they store their successor as the
// connection's pending state. All run with the multiplexer's mutex held (see RDPConnection).
class RDPState
{
public:
    explicit RDPState(RDPConnection* c) : connection(c) {}
    virtual ~RDPState() = default;
    RDPState(const RDPState&) = delete;
    RDPState& operator=(const RDPState&) = delete;

    virtual bool Bind(const sockaddr_in&) { return false; }
    virtual bool Listen() { return false; }
    virtual bool Accept(RDPConnection&) { return false; }
    virtual bool Available(int32_t) { return false; }
    virtual bool Update() { return true; }
    virtual bool Connect(const sockaddr_in&, bool) { return false; }
    virtual int GetKind() = 0;
    virtual void Close() {}
    virtual int Send(const RDPPacket&, int32_t) { return 0; }
    virtual uint32_t Receive(RDPPacket& buffer, int32_t) { return buffer.Length(); }
    virtual void PacketArrived(std::unique_ptr<RDPPacket>) {}
    // Creates the channel object of the given type with the given id, appends it to the
    // connection's list and returns it; null for an unknown type.
    virtual RDPChannel* AddChannel(int type, int32_t id);
    virtual void OnEnter() {}

    RDPConnection* GetConnection() const { return connection; }
    void SetConnection(RDPConnection* c) { connection = c; }

protected:
    RDPConnection* connection = nullptr;
};

class RDPSyncSent;

class RDPClosed : public RDPState
{
public:
    using RDPState::RDPState;
    ~RDPClosed() override;

    bool Bind(const sockaddr_in& address) override;
    bool Listen() override;
    bool Connect(const sockaddr_in& remote, bool blocking) override;
    int GetKind() override { return RDPKindClosed; }
    void PacketArrived(std::unique_ptr<RDPPacket> packet) override;
    // Releases the stream reference and clears both addresses.
    void OnEnter() override;
    virtual int Reserved() { return 0; }

private:
    // The handshake of a blocking connect in progress (network thread hands it arrivals).
    std::unique_ptr<RDPSyncSent> handshake;
};

class RDPListen : public RDPState
{
public:
    // Half-open connections kept at most; beyond it the oldest is dropped. A half-open entry
    // costs about a kilobyte and answers one SYN+ACK per SYN, so the table is sized for a flood:
    // at 10,000 forged SYNs a second an entry still lives 400 ms, longer than a real client
    // takes to send its third packet.
    static constexpr size_t kMaxHalfOpen = 4096;
    // Established connections waiting to be accepted, kept at most. When full, closed ones go
    // first, then the oldest one never heard from since its handshake.
    static constexpr size_t kMaxAcceptQueue = 32;

    using RDPState::RDPState;
    ~RDPListen() override;

    bool Listen() override { return true; }
    bool Accept(RDPConnection& target) override;
    bool Available(int32_t id) override;
    bool Update() override;
    bool Connect(const sockaddr_in& remote, bool blocking) override;
    int GetKind() override { return RDPKindListen; }
    void PacketArrived(std::unique_ptr<RDPPacket> packet) override;

    size_t HalfOpenCount();
    size_t PunchThroughCount();
    size_t AcceptQueueCount();
    // Queued connections whose peer answered after the handshake (those Accept hands out).
    size_t ReadyCount();

    // Addresses answered with a reset are remembered this many at a time (the oldest goes),
    // each answered at most once per kResetEvery, and logged when met after kForgetAfter
    // without an answer.
    static constexpr size_t kMaxStrangers = 16;
    static constexpr uint32_t kResetEvery = 20;
    static constexpr uint32_t kForgetAfter = 10000;

private:
    struct Stranger
    {
        sockaddr_in address;
        uint32_t lastReset;
    };
    // Under the mutex.
    bool IsPunchThroughPeer(const sockaddr_in& from) const;
    void AnswerStranger(const sockaddr_in& from);
    // Under the mutex: the oldest queued connection whose peer answered after the handshake.
    std::deque<std::unique_ptr<RDPConnection>>::iterator FirstHeard();
    // Under the mutex: moves a connection that has just opened into the accept queue.
    void Enqueue(std::unique_ptr<RDPConnection> c);

    std::deque<std::unique_ptr<RDPConnection>> punchThrough;
    std::deque<std::unique_ptr<RDPConnection>> halfOpen;
    std::deque<std::unique_ptr<RDPConnection>> acceptQueue;
    // Attempts replaced while their own call was running; destroyed at the next update.
    std::deque<std::unique_ptr<RDPConnection>> retired;
    std::deque<Stranger> strangers;
    Mutex mutex;
};

class RDPSyncSent : public RDPState
{
public:
    static constexpr uint32_t kTimeout = 30000;
    static constexpr uint32_t kRetry = 100;

    RDPSyncSent(RDPConnection* c, const sockaddr_in& remote, bool blocking, RDPListen* listener);
    bool Update() override;
    int GetKind() override { return RDPKindSyncSent; }
    void PacketArrived(std::unique_ptr<RDPPacket> packet) override;

private:
    bool Attempt();

    uint32_t startTime = 0;
    bool started = false;
    uint32_t mark = 0;
    bool blocking = false;
    RDPListen* listener = nullptr;
    std::deque<std::unique_ptr<RDPPacket>> arrivals;
    Mutex mutex;
};

class RDPSyncReceived : public RDPState
{
public:
    // A half-open connection that hears no completion gives up after this long.
    static constexpr uint32_t kTimeout = 30000;
    // Packets a handshake in progress keeps between two attempts.
    static constexpr size_t kMaxQueued = 64;
    // When the peer's completing SYN+ACK is lost and the peer (open already) stays quiet, the
    // answer is repeated this long after the last one, doubling, a few times; an open peer
    // answers it and the handshake completes without waiting for the peer's 4 s keep-alive.
    static constexpr uint32_t kRepeatAfter = 250;
    static constexpr int kMaxRepeats = 3;

    RDPSyncReceived(RDPConnection* c, const sockaddr_in& remote);
    bool Update() override;
    int GetKind() override { return RDPKindSyncReceived; }
    void PacketArrived(std::unique_ptr<RDPPacket> packet) override;

private:
    uint32_t startTime = 0;
    uint32_t lastAnswer = 0;
    int repeats = 0;
    // The peer's SYN+ACK that completes the handshake, once it came (the only packet kept).
    std::unique_ptr<RDPPacket> completion;
    Mutex mutex;
};

class RDPOpen : public RDPState
{
public:
    static constexpr uint32_t kProbeAfter = 4000;
    static constexpr uint32_t kSilenceLimit = 8000;
    // Packets for channels not added yet, kept at most; later ones are dropped. Channels are
    // added right after accept, so only a peer talking before that needs any.
    static constexpr size_t kMaxHeld = 32;
    // A connection not heard from since its handshake may belong to a forged address. What it
    // sends on its own (probes, channel repeats) then goes out only at marks that start
    // kQuietFirst after opening and double, at most kQuietRounds times; a real peer answers
    // the first within a round trip, and answers to what arrives are always sent.
    static constexpr uint32_t kQuietFirst = 10;
    static constexpr int kQuietRounds = 5;
    // A joining peer sends a reset before each of its open requests (to end a conversation
    // it may have left behind here) until it hears our answer, so on a network that delays and
    // reorders, some of those arrive after its completing SYN+ACK. For this long after a
    // passive open, resets and open requests are taken for such leftovers: ignored and not
    // answered. A peer that really joins again keeps sending both until answered, so it still
    // ends this conversation once the time is over; one closing keeps resetting for 10 s.
    static constexpr uint32_t kLateHandshake = 1000;

    // `heard`: the peer's return path is known (we opened it, or it answered after opening).
    explicit RDPOpen(RDPConnection* c, bool heard = true);
    bool Available(int32_t id) override;
    bool Update() override;
    int GetKind() override { return RDPKindOpen; }
    void Close() override;
    int Send(const RDPPacket& buffer, int32_t id) override;
    uint32_t Receive(RDPPacket& buffer, int32_t id) override;
    void PacketArrived(std::unique_ptr<RDPPacket> packet) override;
    RDPChannel* AddChannel(int type, int32_t id) override;
    bool Listen() override { return true; }

    // Moves another open state's held packets here (accept).
    void TakeOver(RDPOpen& other);
    size_t HeldCount() const { return held.size(); }
    bool IsHeard() const { return heard; }
    // After the packets queued during the handshake were handed in: they prove nothing.
    void ForgetHeard() { heard = false; }
    // Opened by answering the peer's handshake, now: its late handshake packets may follow.
    void OpenedByAnswer();

private:
    void SendControl(uint8_t kind);
    bool LateHandshakePacket(uint8_t kind) const;

    std::deque<std::unique_ptr<RDPPacket>> held;
    uint32_t lastHeard = 0;
    uint32_t lastUpdate = 0;
    bool updated = false;
    int32_t answers = 0;
    bool heard = true;
    uint32_t quietMark = 0;
    int quietRounds = 0;
    bool answeredOpen = false;
    uint32_t openedAt = 0;
};

class RDPWaitClose : public RDPState
{
public:
    static constexpr uint32_t kDuration = 10000;

    explicit RDPWaitClose(RDPConnection* c);
    bool Update() override;
    int GetKind() override { return RDPKindClosed; }

private:
    uint32_t entryTime = 0;
};
} // namespace Vantor
