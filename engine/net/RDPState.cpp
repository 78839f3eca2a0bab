#include "engine/net/RDPState.h"

#include "core/Log.h"
#include "engine/net/RDPMultiplexer.h"
#include "engine/net/RDPWire.h"
#include "engine/net/SocketSystem.h"
#include "engine/net/UDPStream.h"

namespace Vantor
{
namespace
{
// "now > since + limit" on the 32-bit network clock, safe across its wrap (and false while
// `since` still lies ahead of now).
bool Elapsed(uint32_t now, uint32_t since, uint32_t limit)
{
    return static_cast<int32_t>(now - since) > static_cast<int32_t>(limit);
}

// "now >= mark", safe across the wrap.
bool Due(uint32_t now, uint32_t mark)
{
    return static_cast<int32_t>(now - mark) >= 0;
}

uint8_t KindOf(const RDPPacket& p)
{
    return p.Length() > 0 ? p.Data()[rdp::kKindOffset] : 0;
}

// Open, and its peer answered after the handshake.
bool Heard(RDPConnection& c)
{
    return c.GetKind() == RDPKindOpen && static_cast<RDPOpen*>(c.GetState())->IsHeard();
}
} // namespace

RDPChannel* RDPState::AddChannel(int type, int32_t id)
{
    std::unique_ptr<RDPChannel> channel = RDPChannel::Create(type, connection, id);
    if (!channel)
        return nullptr;
    RDPChannel* result = channel.get();
    connection->GetChannels().push_back(std::move(channel));
    return result;
}

// --- closed ---

RDPClosed::~RDPClosed() = default;

bool RDPClosed::Bind(const sockaddr_in& address)
{
    RDPMultiplexer& mux = RDPMultiplexer::Instance();
    connection->SetLocalAddress(address);
    if (connection->GetStream())
    {
        mux.ReleaseStream(connection->GetStream());
        connection->SetStream(nullptr);
    }
    UDPStream* stream = mux.OpenStream(address);
    if (!stream)
        return false;
    connection->SetStream(stream);
    connection->SetLocalAddress(stream->GetAddress());
    return true;
}

bool RDPClosed::Listen()
{
    connection->SetPendingState(std::make_unique<RDPListen>(connection));
    return true;
}

bool RDPClosed::Connect(const sockaddr_in& remote, bool blocking)
{
    RDPMultiplexer& mux = RDPMultiplexer::Instance();
    if (!blocking)
    {
        // Called with the multiplexer's mutex held.
        if (!connection->GetStream())
            return false;
        auto attempt = std::make_unique<RDPSyncSent>(connection, remote, false, nullptr);
        attempt->Update();
        connection->SetPendingState(std::move(attempt));
        return true;
    }

    RDPSyncSent* running;
    {
        ScopedLock<RDPMultiplexer> lock(mux);
        if (!connection->GetStream() || handshake)
            return false;
        handshake = std::make_unique<RDPSyncSent>(connection, remote, true, nullptr);
        running = handshake.get();
    }
    bool ok = running->Update();
    ScopedLock<RDPMultiplexer> lock(mux);
    handshake.reset();
    if (ok)
        connection->SetPendingState(std::make_unique<RDPOpen>(connection));
    return ok;
}

void RDPClosed::PacketArrived(std::unique_ptr<RDPPacket> packet)
{
    if (handshake)
        handshake->PacketArrived(std::move(packet));
}

void RDPClosed::OnEnter()
{
    SocketSystem& sockets = SocketSystem::Instance();
    if (connection->GetStream())
        RDPMultiplexer::Instance().ReleaseStream(connection->GetStream());
    connection->SetStream(nullptr);
    sockaddr_in none{};
    sockets.ClearAddress(none);
    connection->SetLocalAddress(none);
    connection->SetRemoteAddress(none);
}

// --- sync sent (active open) ---

RDPSyncSent::RDPSyncSent(RDPConnection* c, const sockaddr_in& remote, bool block, RDPListen* owner)
    : RDPState(c), blocking(block), listener(owner)
{
    connection->SetRemoteAddress(remote);
}

bool RDPSyncSent::Update()
{
    if (blocking)
    {
        uint32_t start = NetworkTime();
        while (!Elapsed(NetworkTime() + 1, start, kTimeout))
        {
            NetworkSleep(kRetry);
            if (Attempt())
                return true;
        }
        return false;
    }

    uint32_t now = NetworkTime();
    if (!started)
    {
        started = true;
        startTime = now;
        // The first attempt goes out at once.
        mark = now - 2 * kRetry - 1;
    }
    if (Elapsed(now, startTime, kTimeout))
    {
        connection->SetPendingState(std::make_unique<RDPClosed>(connection));
        return false;
    }
    if (Elapsed(now, mark, kRetry))
    {
        mark = now + kRetry;
        Attempt();
    }
    return true;
}

bool RDPSyncSent::Attempt()
{
    bool answered = false;
    {
        ScopedLock<Mutex> lock(mutex);
        while (!arrivals.empty() && !answered)
        {
            answered = KindOf(*arrivals.front()) == rdp::SYN_ACK;
            arrivals.pop_front();
        }
    }
    if (!answered)
    {
        // The peer may still hold an open conversation with this port (we left and join again
        // within its 8 s): it would take the SYN for a keep-alive and answer as that stale
        // connection. The reset ends it first; a peer without one ignores it. A punch-through
        // attempt sends none, as its peer is busy opening towards us.
        if (!listener)
            connection->SendHeader(rdp::RST);
        connection->SendHeader(rdp::SYN);
        return false;
    }
    if (connection->SendHeader(rdp::SYN_ACK) != static_cast<int>(rdp::kHeaderSize))
        return false;
    if (!blocking)
        connection->SetPendingState(std::make_unique<RDPOpen>(connection));
    return true;
}

void RDPSyncSent::PacketArrived(std::unique_ptr<RDPPacket> packet)
{
    if (listener)
    {
        listener->PacketArrived(std::move(packet));
        return;
    }
    ScopedLock<Mutex> lock(mutex);
    // A flood from the peer must not grow the queue between two attempts.
    if (arrivals.size() < RDPSyncReceived::kMaxQueued)
        arrivals.push_back(std::move(packet));
}

// --- listen (passive open) ---

RDPListen::~RDPListen()
{
    ScopedLock<Mutex> lock(mutex);
    retired.clear();
    punchThrough.clear();
    halfOpen.clear();
    acceptQueue.clear();
}

void RDPListen::PacketArrived(std::unique_ptr<RDPPacket> packet)
{
    SocketSystem& sockets = SocketSystem::Instance();
    const sockaddr_in from = packet->GetAddress();
    ScopedLock<Mutex> lock(mutex);
    for (const auto& c : acceptQueue)
        if (sockets.SameAddress(c->GetRemoteAddress(), from))
            return;
    const uint8_t kind = KindOf(*packet);
    if (kind != rdp::SYN)
    {
        // Anything but an open request from an address without a conversation here belongs to
        // one this end has closed (a peer silent past the limit, stopped and resumed, or one
        // the server let go): the reset tells it so, instead of its next keep-alive SYN being
        // taken for a new peer while it still speaks as the old one. A reset is never answered,
        // and a punch-through peer is busy opening towards us.
        if (!(kind & rdp::RST) && !IsPunchThroughPeer(from))
            AnswerStranger(from);
        return;
    }

    for (auto it = punchThrough.begin(); it != punchThrough.end();)
    {
        if (sockets.SameAddress((*it)->GetRemoteAddress(), from))
        {
            // This call may come from inside that attempt's own PacketArrived, so it is retired
            // (and stops claiming the peer's datagrams) and destroyed at the next update.
            sockaddr_in none{};
            (*it)->SetRemoteAddress(none);
            (*it)->SetPendingState(std::make_unique<RDPClosed>(it->get()));
            retired.push_back(std::move(*it));
            it = punchThrough.erase(it);
        }
        else
        {
            ++it;
        }
    }

    if (halfOpen.size() >= kMaxHalfOpen)
        halfOpen.pop_front();

    auto c = std::make_unique<RDPConnection>();
    UDPStream* stream = RDPMultiplexer::Instance().OpenStream(connection->GetLocalAddress());
    if (!stream)
        return;
    c->SetStream(stream);
    c->SetLocalAddress(stream->GetAddress());
    c->SetPendingState(std::make_unique<RDPSyncReceived>(c.get(), from));
    c->ApplyPendingState();
    RDPConnection* raw = c.get();
    halfOpen.push_back(std::move(c));
    raw->PacketArrived(std::move(packet));
}

bool RDPListen::IsPunchThroughPeer(const sockaddr_in& from) const
{
    for (const auto& c : punchThrough)
        if (SocketSystem::Instance().SameAddress(c->GetRemoteAddress(), from))
            return true;
    return false;
}

void RDPListen::AnswerStranger(const sockaddr_in& from)
{
    SocketSystem& sockets = SocketSystem::Instance();
    const uint32_t now = NetworkTime();
    Stranger* entry = nullptr;
    for (Stranger& s : strangers)
        if (sockets.SameAddress(s.address, from))
            entry = &s;
    if (!entry)
    {
        if (strangers.size() >= kMaxStrangers)
            strangers.pop_front();
        strangers.push_back({from, now - kForgetAfter - 1});
        entry = &strangers.back();
    }
    // One line for each time a stale peer turns up, not one per answer.
    if (Elapsed(now, entry->lastReset, kForgetAfter))
        WriteLog("RDP: %s has no conversation here; answering with a reset\n",
                 SocketSystem::ToString(from).c_str());
    // A stale peer sends many packets a frame; one answer per interval is plenty, and what goes
    // out is never more than what came in.
    if (!Elapsed(now, entry->lastReset, kResetEvery))
        return;
    entry->lastReset = now;
    UDPStream* stream = connection->GetStream();
    if (!stream)
        return;
    uint8_t header[rdp::kHeaderSize];
    rdp::WriteHeader(header, {rdp::RST, rdp::kControlChannel, 0});
    stream->Send(from, RDPPacket(header, rdp::kHeaderSize));
}

bool RDPListen::Update()
{
    {
        ScopedLock<Mutex> lock(mutex);
        retired.clear();
        for (auto it = punchThrough.begin(); it != punchThrough.end();)
        {
            (*it)->Update();
            if ((*it)->GetKind() == RDPKindClosed)
                it = punchThrough.erase(it);
            else
                ++it;
        }
    }
    ScopedLock<Mutex> lock(mutex);
    // A queued connection that closed (reset, silent for 8 s) is of no use to anyone.
    for (auto it = acceptQueue.begin(); it != acceptQueue.end();)
    {
        if ((*it)->GetKind() == RDPKindClosed)
            it = acceptQueue.erase(it);
        else
            ++it;
    }
    for (auto it = halfOpen.begin(); it != halfOpen.end();)
    {
        int kind = (*it)->GetKind();
        if (kind == RDPKindOpen)
        {
            Enqueue(std::move(*it));
            it = halfOpen.erase(it);
        }
        else if (kind == RDPKindClosed)
        {
            it = halfOpen.erase(it);
        }
        else
        {
            ++it;
        }
    }
    return true;
}

void RDPListen::Enqueue(std::unique_ptr<RDPConnection> c)
{
    if (acceptQueue.size() >= kMaxAcceptQueue)
    {
        for (auto it = acceptQueue.begin(); it != acceptQueue.end(); ++it)
        {
            if (!Heard(**it))
            {
                acceptQueue.erase(it);
                break;
            }
        }
    }
    // Every queued peer has answered and the server has not taken them yet: the newcomer
    // is dropped and goes silent (the peer gives up after 8 s).
    if (acceptQueue.size() < kMaxAcceptQueue)
        acceptQueue.push_back(std::move(c));
}

std::deque<std::unique_ptr<RDPConnection>>::iterator RDPListen::FirstHeard()
{
    // Only a connection whose peer answered after the handshake is handed out: the handshake
    // carries nothing a forger must guess, so one sent blind from forged addresses would
    // otherwise fill the server with clients that are not there.
    for (auto it = acceptQueue.begin(); it != acceptQueue.end(); ++it)
        if (Heard(**it))
            return it;
    return acceptQueue.end();
}

bool RDPListen::Accept(RDPConnection& target)
{
    ScopedLock<Mutex> lock(mutex);
    auto it = FirstHeard();
    if (it == acceptQueue.end())
        return false;
    std::unique_ptr<RDPConnection> taken = std::move(*it);
    acceptQueue.erase(it);
    target.CopyFrom(*taken);
    taken.reset();
    return true;
}

bool RDPListen::Available(int32_t id)
{
    ScopedLock<Mutex> lock(mutex);
    return id == rdp::kControlChannel && FirstHeard() != acceptQueue.end();
}

bool RDPListen::Connect(const sockaddr_in& remote, bool blocking)
{
    if (blocking)
        return false;
    auto c = std::make_unique<RDPConnection>();
    if (!c->Bind(connection->GetLocalAddress()))
        return false;
    c->SetPendingState(std::make_unique<RDPSyncSent>(c.get(), remote, false, this));
    c->ApplyPendingState();
    ScopedLock<Mutex> lock(mutex);
    punchThrough.push_back(std::move(c));
    return true;
}

size_t RDPListen::HalfOpenCount()
{
    ScopedLock<Mutex> lock(mutex);
    return halfOpen.size();
}

size_t RDPListen::PunchThroughCount()
{
    ScopedLock<Mutex> lock(mutex);
    return punchThrough.size();
}

size_t RDPListen::AcceptQueueCount()
{
    ScopedLock<Mutex> lock(mutex);
    return acceptQueue.size();
}

size_t RDPListen::ReadyCount()
{
    // Called from outside the connection: the multiplexer's mutex first, as everywhere.
    ScopedLock<RDPMultiplexer> order(RDPMultiplexer::Instance());
    ScopedLock<Mutex> lock(mutex);
    size_t n = 0;
    for (const auto& c : acceptQueue)
        n += Heard(*c) ? 1 : 0;
    return n;
}

// --- sync received (handshake answered) ---

RDPSyncReceived::RDPSyncReceived(RDPConnection* c, const sockaddr_in& remote) : RDPState(c)
{
    startTime = NetworkTime();
    lastAnswer = startTime;
    connection->SetRemoteAddress(remote);
}

void RDPSyncReceived::PacketArrived(std::unique_ptr<RDPPacket> packet)
{
    // One answer per packet heard (and a few repeats, see Update): the connecting side repeats
    // its SYN until it hears a SYN+ACK, and a peer that already believes itself open (our
    // answer to its completing SYN+ACK got lost) gets one per packet it sends, which it answers
    // in turn. A reset concerns a conversation that does not exist yet; it gets no answer.
    uint8_t kind = KindOf(*packet);
    if (kind == rdp::RST)
        return;
    // Only the packet that completes the handshake is kept, and it always is: anything else
    // from a peer that is not open here yet is either repeated by it (reliable data) or of no
    // lasting worth, and thousands of half-open entries must not each hold a queue of data.
    if (kind != rdp::SYN_ACK)
    {
        connection->SendHeader(rdp::SYN_ACK);
        lastAnswer = NetworkTime();
        return;
    }
    ScopedLock<Mutex> lock(mutex);
    if (!completion)
        completion = std::move(packet);
}

bool RDPSyncReceived::Update()
{
    ScopedLock<Mutex> lock(mutex);
    if (!completion)
    {
        uint32_t now = NetworkTime();
        if (Elapsed(now, startTime, kTimeout))
        {
            connection->SetPendingState(std::make_unique<RDPClosed>(connection));
            return false;
        }
        // At most kMaxRepeats answers on our own per half-open connection, so a forged SYN
        // costs a few datagrams, not one per update.
        if (repeats < kMaxRepeats && Elapsed(now, lastAnswer, kRepeatAfter << repeats))
        {
            ++repeats;
            lastAnswer = now;
            return connection->SendHeader(rdp::SYN_ACK) == static_cast<int>(rdp::kHeaderSize);
        }
        return true;
    }
    auto open = std::make_unique<RDPOpen>(connection, false);
    open->PacketArrived(std::move(completion));
    // The handshake's own packets could have been sent blind from a forged address.
    open->ForgetHeard();
    open->OpenedByAnswer();
    connection->SetPendingState(std::move(open));
    return true;
}

// --- open ---

RDPOpen::RDPOpen(RDPConnection* c, bool peerHeard) : RDPState(c), heard(peerHeard)
{
    lastHeard = NetworkTime();
    quietMark = lastHeard + kQuietFirst;
}

void RDPOpen::SendControl(uint8_t kind)
{
    uint8_t header[rdp::kHeaderSize];
    rdp::WriteHeader(header, {kind, rdp::kControlChannel, 0});
    if (RDPChannel* control = connection->GetControlChannel())
        control->SendRaw(RDPPacket(header, rdp::kHeaderSize));
}

void RDPOpen::OpenedByAnswer()
{
    answeredOpen = true;
    openedAt = NetworkTime();
}

bool RDPOpen::LateHandshakePacket(uint8_t kind) const
{
    if (!answeredOpen || Elapsed(NetworkTime(), openedAt, kLateHandshake))
        return false;
    return (kind & rdp::RST) || kind == rdp::SYN;
}

void RDPOpen::PacketArrived(std::unique_ptr<RDPPacket> packet)
{
    rdp::Header h;
    if (!rdp::ReadHeader(packet->Data(), packet->Length(), h))
        return;
    // Sent before the peer heard our answer, so it says nothing about it now; it does not
    // count as heard either.
    if (LateHandshakePacket(h.kind))
        return;
    lastHeard = NetworkTime();
    heard = true;
    if (h.kind & rdp::RST)
    {
        connection->SetEndReason(RDPConnection::EndReason::Reset);
        connection->SetPendingState(std::make_unique<RDPClosed>(connection));
        return;
    }
    if (h.kind & rdp::SYN)
    {
        if ((h.kind & rdp::ACK) && answers >= 2)
        {
            answers = 0;
            return;
        }
        if (h.kind & rdp::ACK)
            ++answers;
        SendControl(rdp::SYN_ACK);
        return;
    }
    // Nothing ever reads the control channel; payloads sent to it would only pile up.
    if (h.channel == rdp::kControlChannel && h.kind == rdp::DATA)
        return;
    if (RDPChannel* channel = connection->FindChannel(h.channel))
    {
        channel->PacketArrived(std::move(packet));
        return;
    }
    if (held.size() < kMaxHeld)
        held.push_back(std::move(packet));
}

bool RDPOpen::Update()
{
    uint32_t now = NetworkTime();
    // Updates come every 10 ms; a gap past the silence limit means this end sent nothing for
    // that long (the process was stopped or starved), so the peer has ended the conversation
    // on its side by now. Packets read on waking (queued while away) prove nothing: they were
    // sent before the peer gave up. Going on would speak into a conversation the peer no
    // longer has; the reset is for a peer that is still waiting after all.
    if (updated && Elapsed(now, lastUpdate, kSilenceLimit))
    {
        connection->SendHeader(rdp::RST);
        connection->SetEndReason(RDPConnection::EndReason::Stalled);
        connection->SetPendingState(std::make_unique<RDPClosed>(connection));
        return true;
    }
    updated = true;
    lastUpdate = now;
    if (!heard)
    {
        if (Elapsed(now, lastHeard, kSilenceLimit))
        {
            connection->SetPendingState(std::make_unique<RDPClosed>(connection));
            return true;
        }
        // What goes to an address that never answered stays within a few times what came
        // from it: a handful of marks instead of repeats on every update.
        if (quietRounds < kQuietRounds && Due(now, quietMark))
        {
            ++quietRounds;
            quietMark = now + (kQuietFirst << quietRounds);
            for (auto& c : connection->GetChannels())
                c->Update();
            SendControl(rdp::SYN);
        }
        return true;
    }
    for (auto& c : connection->GetChannels())
        c->Update();
    if (Elapsed(now, lastHeard, kSilenceLimit))
    {
        connection->SetEndReason(RDPConnection::EndReason::Silence);
        connection->SetPendingState(std::make_unique<RDPClosed>(connection));
    }
    else if (Elapsed(now, lastHeard, kProbeAfter))
        SendControl(rdp::SYN);
    return true;
}

bool RDPOpen::Available(int32_t id)
{
    RDPChannel* c = connection->FindChannel(id);
    return c && c->Available();
}

int RDPOpen::Send(const RDPPacket& buffer, int32_t id)
{
    RDPChannel* c = connection->FindChannel(id);
    return c ? c->Send(buffer) : 0;
}

uint32_t RDPOpen::Receive(RDPPacket& buffer, int32_t id)
{
    RDPChannel* c = connection->FindChannel(id);
    return c ? c->Receive(buffer) : buffer.Length();
}

RDPChannel* RDPOpen::AddChannel(int type, int32_t id)
{
    RDPChannel* channel = RDPState::AddChannel(type, id);
    if (!channel)
        return nullptr;
    for (auto it = held.begin(); it != held.end();)
    {
        rdp::Header h;
        rdp::ReadHeader((*it)->Data(), (*it)->Length(), h);
        if (h.channel == id)
        {
            channel->PacketArrived(std::move(*it));
            it = held.erase(it);
        }
        else
        {
            ++it;
        }
    }
    return channel;
}

void RDPOpen::Close()
{
    connection->SetPendingState(std::make_unique<RDPWaitClose>(connection));
}

void RDPOpen::TakeOver(RDPOpen& other)
{
    for (auto& p : other.held)
        held.push_back(std::move(p));
    other.held.clear();
    answeredOpen = other.answeredOpen;
    openedAt = other.openedAt;
}

// --- wait close ---

RDPWaitClose::RDPWaitClose(RDPConnection* c) : RDPState(c)
{
    entryTime = NetworkTime();
}

bool RDPWaitClose::Update()
{
    if (Elapsed(NetworkTime(), entryTime, kDuration))
        connection->SetPendingState(std::make_unique<RDPClosed>(connection));
    else
        connection->SendHeader(rdp::RST);
    return true;
}
} // namespace Vantor
