#include "engine/net/RDPConnection.h"

#include "core/Log.h"
#include "engine/net/RDPMultiplexer.h"
#include "engine/net/RDPState.h"
#include "engine/net/RDPWire.h"
#include "engine/net/SocketSystem.h"
#include "engine/net/UDPStream.h"

namespace Vantor
{
namespace
{
// Holds the multiplexer's mutex for a scope.
struct MuxLock
{
    MuxLock() { RDPMultiplexer::Instance().Lock(); }
    ~MuxLock() { RDPMultiplexer::Instance().Unlock(); }
};
} // namespace

RDPConnection::RDPConnection()
{
    state = std::make_unique<RDPClosed>(this);
    channels.push_back(RDPChannel::Create(RDPReliableUnordered, this, rdp::kControlChannel));
    RDPMultiplexer::Instance().Register(this);
}

RDPConnection::~RDPConnection()
{
    MuxLock lock;
    RDPMultiplexer::Instance().Unregister(this);
    // A listener's state destroys its own connections here, which unregister in turn.
    pendingState.reset();
    state.reset();
    channels.clear();
}

void RDPConnection::SetPendingState(std::unique_ptr<RDPState> next)
{
    pendingState = std::move(next);
}

void RDPConnection::ApplyPendingState()
{
    MuxLock lock;
    if (!pendingState)
        return;
    state = std::move(pendingState);
    state->SetConnection(this);
    state->OnEnter();
    RDPMultiplexer::Instance().StateChanged(this, state->GetKind() == RDPKindListen);
}

void RDPConnection::SetRemoteAddress(const sockaddr_in& a)
{
    sockaddr_in before = remoteAddress;
    remoteAddress = a;
    RDPMultiplexer::Instance().RemoteAddressChanged(this, before);
}

bool RDPConnection::WaitAvailable(int32_t channelId, uint32_t timeoutMs)
{
    return RDPMultiplexer::Instance().WaitFor(
        this, [this, channelId] { return Available(channelId); }, timeoutMs);
}

bool RDPConnection::Bind(const sockaddr_in& local)
{
    MuxLock lock;
    ApplyPendingState();
    return state->Bind(local);
}

bool RDPConnection::Listen()
{
    MuxLock lock;
    ApplyPendingState();
    bool result = state->Listen();
    // Listening at once, so a SYN arriving right away finds the listener.
    ApplyPendingState();
    return result;
}

bool RDPConnection::Accept(RDPConnection& target)
{
    // The multiplexer's mutex before the listener's: the taken connection is destroyed inside.
    MuxLock lock;
    ApplyPendingState();
    return state->Accept(target);
}

bool RDPConnection::Available(int32_t channelId)
{
    MuxLock lock;
    ApplyPendingState();
    return state->Available(channelId);
}

bool RDPConnection::Connect(const sockaddr_in& remote, bool blocking)
{
    RDPMultiplexer& mux = RDPMultiplexer::Instance();
    mux.Lock();
    ApplyPendingState();
    RDPState* current = state.get();
    if (!blocking || current->GetKind() != RDPKindClosed)
    {
        bool result = current->Connect(remote, blocking);
        mux.Unlock();
        return result;
    }
    mux.Unlock();
    // The handshake waits for the network thread to deliver answers, so it runs without the
    // multiplexer's mutex; the closed state stays current (and hands arrivals on) until it ends.
    bool result = current->Connect(remote, true);
    ApplyPendingState();
    return result;
}

bool RDPConnection::Update()
{
    MuxLock lock;
    ApplyPendingState();
    return state->Update();
}

void RDPConnection::PacketArrived(std::unique_ptr<RDPPacket> packet)
{
    MuxLock lock;
    ApplyPendingState();
    if (!packet || packet->Length() < rdp::kHeaderSize)
        return;
    state->PacketArrived(std::move(packet));
    // A reset takes effect before the next datagram is routed: a client joining again from the
    // same port resets its old conversation and then sends its SYN, which must reach the
    // listener rather than the connection it has just ended.
    ApplyPendingState();
}

bool RDPConnection::IsListening()
{
    return GetKind() == RDPKindListen;
}

int RDPConnection::Send(const RDPPacket& buffer, int32_t channelId)
{
    MuxLock lock;
    ApplyPendingState();
    if (buffer.Length() > rdp::kMaxPayload)
    {
        // The peer's receive buffer would cut it off, and a reliable channel would repeat it
        // forever.
        WriteLog("RDP: payload of %u bytes exceeds %u, not sent\n", buffer.Length(), rdp::kMaxPayload);
        return 0;
    }
    return state->Send(buffer, channelId);
}

uint32_t RDPConnection::Receive(RDPPacket& buffer, int32_t channelId)
{
    MuxLock lock;
    ApplyPendingState();
    return state->Receive(buffer, channelId);
}

int32_t RDPConnection::AddChannel(int type)
{
    MuxLock lock;
    ApplyPendingState();
    int32_t id = rdp::kControlChannel;
    for (const auto& c : channels)
        if (c->GetId() > id)
            id = c->GetId();
    ++id;
    return state->AddChannel(type, id) ? id : -2;
}

void RDPConnection::Disconnect()
{
    MuxLock lock;
    ApplyPendingState();
    if (state->GetKind() == RDPKindClosed)
        return;
    pendingState = std::make_unique<RDPClosed>(this);
    // Stop talking now rather than at the next update.
    ApplyPendingState();
}

void RDPConnection::Close()
{
    MuxLock lock;
    ApplyPendingState();
    state->Close();
}

bool RDPConnection::IsOpen()
{
    return GetKind() == RDPKindOpen;
}

int RDPConnection::GetKind()
{
    MuxLock lock;
    ApplyPendingState();
    return state->GetKind();
}

RDPChannel* RDPConnection::FindChannel(int32_t id) const
{
    for (const auto& c : channels)
        if (c->GetId() == id)
            return c.get();
    return nullptr;
}

int RDPConnection::SendHeader(uint8_t kind)
{
    if (!stream)
        return -1;
    uint8_t header[rdp::kHeaderSize];
    rdp::WriteHeader(header, {kind, rdp::kControlChannel, 0});
    return stream->Send(remoteAddress, RDPPacket(header, rdp::kHeaderSize));
}

void RDPConnection::CopyFrom(RDPConnection& other)
{
    MuxLock lock;
    RDPMultiplexer& mux = RDPMultiplexer::Instance();
    ApplyPendingState();
    other.ApplyPendingState();
    int kind = other.state->GetKind();
    if (kind != RDPKindClosed && kind != RDPKindOpen)
    {
        // Only closed or established connections can be taken over; leave both untouched.
        WriteLog("shouldnt be here!\n");
        return;
    }
    if (stream)
        mux.ReleaseStream(stream);
    stream = other.stream ? mux.OpenStream(other.stream->GetAddress()) : nullptr;
    channels = std::move(other.channels);
    for (auto& c : channels)
        c->SetConnection(this);
    localAddress = other.localAddress;
    SetRemoteAddress(other.remoteAddress);

    if (kind == RDPKindClosed)
    {
        pendingState = std::make_unique<RDPClosed>(this);
    }
    else
    {
        auto* taken = static_cast<RDPOpen*>(other.state.get());
        auto open = std::make_unique<RDPOpen>(this, taken->IsHeard());
        open->TakeOver(*taken);
        pendingState = std::move(open);
    }
    // The husk left behind keeps its stream reference until it is destroyed, but no longer
    // claims the peer's datagrams nor talks to it.
    sockaddr_in none{};
    other.SetRemoteAddress(none);
    other.pendingState.reset();
    other.state = std::make_unique<RDPClosed>(&other);
    mux.StateChanged(&other, false);
    other.channels.push_back(RDPChannel::Create(RDPReliableUnordered, &other, rdp::kControlChannel));
    ApplyPendingState();
}
} // namespace Vantor
