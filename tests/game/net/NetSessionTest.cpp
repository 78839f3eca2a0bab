// The message layer over in-memory queues: who hears what, who hands out which id.
#include "game/net/Envelope.h"
#include "tests/game/net/NetTestSupport.h"

#include <climits>
#include <gtest/gtest.h>

namespace
{
// Reads the sender field, the four bytes at offset 5. The length field sits before it at offsets 1
// to 4, so the message must hold at least nine bytes.
int32_t SenderOf(const Bytes& message)
{
    return ReadI32(&message[5]);
}

// Builds a create request by hand, so that a test can name an owner other than the client it is
// delivered as, or damage its bytes afterwards. Owner and requester get the same value; fields not
// set here stay as CreateRecord starts them.
Bytes CreateRequest(int32_t owner, int32_t pending, bool keep)
{
    CreateRecord r;
    r.owner = owner;
    r.requester = owner;
    r.pendingIndex = pending;
    r.keep = keep;
    return BuildCreateMessage(r);
}
} // namespace

// Ids step by two from 2, while the index Join returns is just a place in the record list. After
// the first client leaves, the newcomer gets index 1 again but id 6, so whoever has to remember a
// client should keep the id and not the index.
TEST(NetSession, ClientIdsGoOutInOrderAsBarePayloadsAndAreNeverReused)
{
    LogCapture log;
    Wire wire;
    FakeClient& a = wire.AddClient();
    FakeClient& b = wire.AddClient();

    ASSERT_EQ(wire.server.sent.size(), 2u);
    // The fake server notes the record's id beside each payload, so comparing the two shows that
    // every client was told its own id. A size of four leaves no room for a message header in
    // front of it.
    for (const Sent& s : wire.server.sent)
    {
        EXPECT_EQ(s.channel, 0);
        ASSERT_EQ(s.bytes.size(), 4u);
        EXPECT_EQ(ReadI32(s.bytes.data()), s.clientId);
    }
    wire.Pump();
    EXPECT_EQ(a.GetOwnId(), 2);
    EXPECT_EQ(b.GetOwnId(), 4);
    // The id payload is never parsed as a message.
    EXPECT_FALSE(log.Contains("dropped"));

    // The wire must not be pumped after this. Pump pairs client i with record i, and with record 0
    // gone it would treat what a sends as coming from client 4.
    wire.server.Leave(0);
    EXPECT_EQ(wire.server.GetClient(0)->clientId, 4); // later records move down
    EXPECT_EQ(wire.server.Join(), 1);
    EXPECT_EQ(wire.server.GetClient(1)->clientId, 6);

    // A short id message is taken once, as the id message; what follows is still a message.
    FakeClient c;
    Probe p(5);
    c.Register(&p, false, false);
    c.Deliver(0, {2});
    c.Deliver(0, BuildObjectMessage(0, 5, kAudienceEveryone, "m", 1));
    c.Update();
    // One byte cannot fill the four of an id, so the client keeps -1, its value before any
    // hand-out.
    EXPECT_EQ(c.GetOwnId(), -1);
    EXPECT_TRUE(log.Contains("too short"));
    EXPECT_EQ(p.got.size(), 1u);
}

TEST(NetSession, ClientMessageReachesServerFirstThenEveryOtherClientOnce)
{
    Wire wire;
    FakeClient& a = wire.AddClient();
    FakeClient& b = wire.AddClient();
    FakeClient& c = wire.AddClient();
    wire.Pump();

    Probe onServer(5), onA(5), onB(5), onC(5);
    wire.server.Register(&onServer, false, false);
    a.Register(&onA, false, false);
    b.Register(&onB, false, false);
    c.Register(&onC, false, false);

    // Starts at a value the check below does not accept, so a handler that never runs fails the
    // test as well. Pump has emptied the sent list, so 0 inside the handler means that no relay
    // had gone out yet.
    size_t relayedBeforeServerHandled = 99;
    onServer.onMessage = [&](Probe*) { relayedBeforeServerHandled = wire.server.sent.size(); };

    onA.SendToAll("boom", 4, kAudienceEveryone, 1);
    wire.Pump();

    EXPECT_EQ(relayedBeforeServerHandled, 0u);
    ASSERT_EQ(onServer.got.size(), 1u);
    EXPECT_EQ(onServer.got[0].payload, "boom");
    EXPECT_EQ(onB.got.size(), 1u);
    EXPECT_EQ(onC.got.size(), 1u);
    EXPECT_TRUE(onA.got.empty());

    // The relayed copy names the true sender and keeps the channel.
    onB.SendToAll("x", 1, kAudienceEveryone, 0);
    wire.Pump();
    ASSERT_EQ(onA.got.size(), 1u);
    EXPECT_EQ(onA.got[0].payload, "x");
    EXPECT_EQ(onB.got.size(), 1u);

    // A server message reaches every client.
    onServer.SendToAll("s", 1, kAudienceEveryone, 0);
    wire.Pump();
    // By now a has heard x and s, b has heard boom and s, and c has heard all three, because a
    // relay leaves out the client the message came from.
    EXPECT_EQ(onA.got.size(), 2u);
    EXPECT_EQ(onB.got.size(), 2u);
    EXPECT_EQ(onC.got.size(), 3u);
}

// Messages are put straight into the server's inbox under client id 2, which stands for the
// connection they arrive on. What the bytes say about the sender can then differ from it.
TEST(NetSession, SpoofedSenderIsReplacedByTheConnectionsClientId)
{
    LogCapture log;
    Wire wire;
    wire.AddClient();
    wire.AddClient();
    wire.AddClient();
    wire.Pump();
    Probe onServer(5);
    wire.server.Register(&onServer, false, false);

    // Client 2 claims to be client 4: the old rule would skip 4 and echo back to 2.
    Bytes spoof = BuildObjectMessage(4, 5, kAudienceEveryone, "hi", 2);
    wire.server.Deliver(2, 0, spoof);
    // The server is run alone here because Pump would hand the relayed copies on and clear the
    // sent list that is inspected next.
    wire.server.ProcessMessages();

    EXPECT_EQ(onServer.got.size(), 1u);
    std::vector<int32_t> to;
    for (const Sent& s : wire.server.sent)
    {
        to.push_back(s.clientId);
        EXPECT_EQ(SenderOf(s.bytes), 2);
        EXPECT_EQ(s.bytes.size(), spoof.size());
    }
    // Clients 2, 4 and 6 are joined. The connection's id 2 is the one left out; going by the
    // claimed 4 would have given 2 and 6.
    EXPECT_EQ(to, (std::vector<int32_t>{4, 6}));
    EXPECT_TRUE(log.Contains("sent a message as 4"));

    // A create request for somebody else is answered to its true sender, as its owner.
    wire.server.sent.clear();
    // The request comes in from client 2 but names 6 as both owner and requester. Without keep
    // there is a single answer, and it must go to 2 with both fields rewritten.
    wire.server.Deliver(2, 0, CreateRequest(6, 0, false));
    wire.server.ProcessMessages();
    ASSERT_EQ(wire.server.sent.size(), 1u);
    EXPECT_EQ(wire.server.sent[0].clientId, 2);
    Envelope e;
    ASSERT_TRUE(ParseEnvelope(wire.server.sent[0].bytes.data(), wire.server.sent[0].bytes.size(), e));
    EXPECT_EQ(e.create.owner, 2);
    EXPECT_EQ(e.create.requester, 2);
}

// The audience does not limit delivery: a probe records each message first and then decides by
// IsAudience whether to act. That is why the cases compare the acted counters and not the number
// of messages received.
TEST(NetSession, AudiencesAreHonouredAndReceiversCanStillSendAfterwards)
{
    Wire wire;
    FakeClient& a = wire.AddClient();
    FakeClient& b = wire.AddClient();
    wire.Pump();

    Probe onServer(7), onA(7), onB(7);
    // The object belongs to client b on every peer.
    for (Probe* p : {&onServer, &onA, &onB})
    {
        p->owner = 4;
        p->honourAudience = true;
    }
    wire.server.Register(&onServer, false, false);
    a.Register(&onA, false, false);
    b.Register(&onB, false, false);

    struct Case
    {
        int32_t audience;
        int serverActs, bActs;
    };
    // The object's owner is 4, which is b. Audience owner therefore makes b act and the server
    // stay idle, and 9, which matches no known audience, makes neither act.
    const Case cases[] = {
        {kAudienceServer, 1, 0},
        {kAudienceOwner, 0, 1},
        {kAudienceEveryone, 1, 1},
        {9, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.audience);
        onServer.acted = onB.acted = 0;
        onA.SendToAll("m", 1, c.audience, 0);
        wire.Pump();
        EXPECT_EQ(onServer.acted, c.serverActs);
        EXPECT_EQ(onB.acted, c.bActs);
    }

    // b ignored audience 0 above; its sending is back on.
    EXPECT_TRUE(onB.sendEnabled);
    size_t before = onServer.got.size();
    onB.SendToAll("after", 5, kAudienceEveryone, 0);
    wire.Pump();
    EXPECT_EQ(onServer.got.size(), before + 1);
}

TEST(NetSession, MessagesFindTheirObjectByIdOnEveryPeerAndUnknownIdsAreDropped)
{
    LogCapture log;
    Wire wire;
    FakeClient& a = wire.AddClient();
    FakeClient& b = wire.AddClient();
    wire.Pump();

    // Ids 0 and 5 sit at list positions 0 and 1, so a lookup that took the id for a position would
    // not find object 5. The objects with id 0 must stay empty, which shows that an unknown id
    // does not fall back to them.
    Probe s0(0), s5(5), a0(0), a5(5), b0(0), b5(5);
    wire.server.Register(&s0, false, false);
    wire.server.Register(&s5, false, false);
    a.Register(&a0, false, false);
    a.Register(&a5, false, false);
    b.Register(&b0, false, false);
    b.Register(&b5, false, false);

    a.SendObjectMessage(5, "env", 3, kAudienceEveryone, 0);
    a.SendObjectMessage(42, "lost", 4, kAudienceEveryone, 0);
    a.SendObjectMessage(-1, "none", 4, kAudienceEveryone, 0);
    wire.Pump();

    EXPECT_EQ(s5.got.size(), 1u);
    EXPECT_EQ(b5.got.size(), 1u);
    EXPECT_TRUE(a5.got.empty());
    EXPECT_TRUE(s0.got.empty() && a0.got.empty() && b0.got.empty());
    EXPECT_TRUE(log.Contains("unknown net id 42"));
    EXPECT_TRUE(log.Contains("unknown net id -1"));
    EXPECT_EQ(wire.server.FindObject(5), &s5);
    EXPECT_EQ(wire.server.FindObject(42), nullptr);
}

TEST(NetSession, AnnouncedObjectsGetIdsFromTheServer)
{
    LogCapture log;
    Wire wire;
    wire.server.Configure(99, NetServer::kFirstObjectId, "");
    FakeClient& a = wire.AddClient();
    FakeClient& b = wire.AddClient();
    wire.Pump();

    Probe bomb1, bomb2;
    bomb1.createData = Text("tile 3 4");
    a.Register(&bomb1, false, true);
    // A client cannot number its own objects. Until the answer arrives the object has id -1 and is
    // known by its pending index, here 0 for the first request; the answer sets the id and puts
    // the pending index back to -1.
    EXPECT_EQ(bomb1.netId, -1);
    EXPECT_EQ(bomb1.pendingIndex, 0);
    a.Register(&bomb2, false, true);
    wire.Pump();

    EXPECT_EQ(bomb1.netId, 101);
    EXPECT_EQ(bomb2.netId, 102);
    EXPECT_EQ(bomb1.owner, 2);
    EXPECT_EQ(bomb1.pendingIndex, -1);
    // Probe logs every SetNetId call, so a single entry shows that the answer was applied exactly
    // once.
    EXPECT_EQ(bomb1.idsSet, (std::vector<int32_t>{101}));
    EXPECT_EQ(b.Objects().count, 0); // the answer went to the requester only

    // The server's own announced objects get the next id at once, owned by the server.
    Probe serverBomb;
    // A deliberately wrong owner: registering an announced object on the server has to overwrite
    // it with 0.
    serverBomb.owner = 7;
    wire.server.sent.clear();
    wire.server.Register(&serverBomb, false, true);
    EXPECT_EQ(serverBomb.netId, 103);
    EXPECT_EQ(serverBomb.owner, 0);
    EXPECT_TRUE(wire.server.sent.empty());

    // With keep every client is told, the requester too; no class is registered, so nobody
    // creates anything, and class index -1 is never looked up.
    Probe kept;
    wire.server.Register(&kept, true, true);
    EXPECT_EQ(kept.netId, 104);
    ASSERT_EQ(wire.server.sent.size(), 2u);
    wire.Pump();
    EXPECT_TRUE(log.Contains("no class -1"));
    // The two are bomb1 and bomb2, so the notice about the kept object added nothing to a's list.
    EXPECT_EQ(a.Objects().count, 2);
    EXPECT_EQ(b.Objects().count, 0);

    Probe keptOnClient;
    // A kept object of a client still gets its id through the answer to its own request, and it
    // continues the same count: 101 and 102 for the bombs, 103 and 104 for the server's objects,
    // 105 here.
    a.Register(&keptOnClient, true, true);
    wire.Pump();
    EXPECT_EQ(keptOnClient.netId, 105);
}

TEST(NetSession, TwoOutstandingRequestsNeverShareAnAnswer)
{
    Wire wire;
    FakeClient& a = wire.AddClient();
    wire.Pump();

    Probe x(20), y(21), first, second;
    a.Register(&x, false, false);
    a.Register(&y, false, false);
    a.Register(&first, false, true);  // list index 2
    a.Unregister(&x);                 // first moves to index 0
    a.Register(&second, false, true); // list index 2 again
    // Were the pending index the list position, both requests would carry 2. The first answer,
    // 101, could then land on the wrong object, so the two must differ although the positions
    // repeat.
    EXPECT_NE(first.pendingIndex, second.pendingIndex);
    wire.Pump();
    EXPECT_EQ(first.netId, 101);
    EXPECT_EQ(second.netId, 102);

    // An answer under pending index -1 touches nobody (everyone without a request holds -1).
    CreateRecord r;
    // The requester is set to this client's own id so that the pending index is the one thing left
    // to reject the answer.
    r.requester = a.GetOwnId();
    r.netId = 500;
    r.pendingIndex = -1;
    // Both built messages are temporaries that live until the call returns, so the pointer stays
    // valid while the payload is handled.
    a.HandlePayload(0, BuildCreateMessage(r).data(), BuildCreateMessage(r).size());
    EXPECT_EQ(y.netId, 21);
    EXPECT_EQ(first.netId, 101);
}

TEST(NetSession, HandlerReactionsAreNotSentBackOut)
{
    Wire wire;
    FakeClient& a = wire.AddClient();
    FakeClient& b = wire.AddClient();
    wire.Pump();

    Probe onServer(5), onA(5), onB(5);
    wire.server.Register(&onServer, false, false);
    a.Register(&onA, false, false);
    b.Register(&onB, false, false);
    // With sending on, this would never settle: the server's echo would reach b, b's echo would
    // reach the server, and so on. The counts of one below show that the calls inside the handlers
    // sent nothing.
    auto echo = [](Probe* p) { p->SendToAll("echo", 4, kAudienceEveryone, 0); };
    onServer.onMessage = echo;
    onB.onMessage = echo;

    onA.SendToAll("ping", 4, kAudienceEveryone, 0);
    wire.Pump();
    EXPECT_EQ(onServer.got.size(), 1u);
    EXPECT_EQ(onB.got.size(), 1u);
    EXPECT_TRUE(onA.got.empty());
    EXPECT_FALSE(onServer.got[0].sendEnabledInside);
    EXPECT_TRUE(onServer.sendEnabled);
    EXPECT_TRUE(onB.sendEnabled);

    // A handler that destroys its own object is safe.
    Probe* doomed = new Probe(9);
    b.Register(doomed, false, false);
    doomed->onMessage = [](Probe* p) { delete p; };
    // The server has no object 9 and still passes the message on to b. Had it not arrived, the
    // probe would still be registered and the lookup below would find it.
    a.SendObjectMessage(9, "bye", 3, kAudienceEveryone, 0);
    wire.Pump();
    EXPECT_EQ(b.FindObject(9), nullptr);
}

TEST(NetSession, SendsWithoutIdOrSessionDoNothing)
{
    {
        // With neither a home nor a process-wide peer, sends return quietly and the object belongs
        // to nobody. Audience everyone is still met, as it does not depend on a peer.
        Probe lonely(5);
        lonely.SendToAll("x", 1, kAudienceEveryone, 0);
        lonely.SendToClient("x", 1, 0, 0);
        EXPECT_FALSE(lonely.IsAudience(kAudienceServer));
        EXPECT_FALSE(lonely.IsOwnedLocally());
        EXPECT_TRUE(lonely.IsAudience(kAudienceEveryone));
    }

    Wire wire;
    FakeClient& a = wire.AddClient();
    wire.AddClient();
    wire.Pump();
    wire.server.sent.clear();

    Probe noId;
    wire.server.Register(&noId, false, false);
    noId.SendToAll("x", 1, kAudienceEveryone, 0);
    noId.SendToAllExcept("x", 1, 0, 0);
    Probe disabled(5);
    disabled.sendEnabled = false;
    wire.server.Register(&disabled, false, false);
    disabled.SendToAll("x", 1, kAudienceEveryone, 0);
    EXPECT_TRUE(wire.server.sent.empty());

    // Server-only sends from a client object do nothing.
    Probe clientSide(6);
    a.Register(&clientSide, false, false);
    clientSide.SendToClient("x", 1, 0, 0);
    EXPECT_TRUE(a.sent.empty());

    // The server's targeted sends: audience everyone, sender 0.
    Probe targeted(8);
    wire.server.Register(&targeted, false, false);
    // The third argument is a client index and the fourth the channel. Index 1 is client 4, so the
    // first call reaches 4 and the second, which leaves out index 1, reaches client 2 on channel
    // 1.
    targeted.SendToClient("t", 1, 1, 0);
    targeted.SendToAllExcept("u", 1, 1, 1);
    ASSERT_EQ(wire.server.sent.size(), 2u);
    EXPECT_EQ(wire.server.sent[0].clientId, 4);
    EXPECT_EQ(wire.server.sent[1].clientId, 2);
    EXPECT_EQ(wire.server.sent[1].channel, 1);
    for (const Sent& s : wire.server.sent)
    {
        EXPECT_EQ(SenderOf(s.bytes), 0);
        // The audience field is the four bytes at offset 13, eight after the sender.
        EXPECT_EQ(ReadI32(&s.bytes[13]), kAudienceEveryone);
    }
}

TEST(NetSession, OwnershipAndAudienceFollowThePeerAnObjectBelongsTo)
{
    Wire wire;
    FakeClient& a = wire.AddClient();
    wire.Pump();

    struct Case
    {
        bool onServer;
        int32_t owner;
        bool owned, server, ownerAudience;
    };
    // The server's own id counts as 0 and the client's is 2. An object is owned locally when its
    // owner equals that id, and audience owner follows the same test, while audience server
    // depends just on which peer holds the object.
    const Case cases[] = {
        {true, 0, true, true, true},
        {true, 2, false, true, false},
        {false, 2, true, false, true},
        {false, 0, false, false, false},
    };
    for (const Case& c : cases)
    {
        // The probe dies at the end of each round and takes itself out of its peer's list, so id
        // 30 can be used again and both lists end up empty.
        Probe p(30);
        p.owner = c.owner;
        if (c.onServer)
            wire.server.Register(&p, false, false);
        else
            a.Register(&p, false, false);
        EXPECT_EQ(p.IsOwnedLocally(), c.owned);
        EXPECT_EQ(p.IsAudience(kAudienceServer), c.server);
        EXPECT_EQ(p.IsAudience(kAudienceOwner), c.ownerAudience);
        EXPECT_FALSE(p.IsAudience(-1));
    }
    EXPECT_EQ(a.Objects().count, 0); // destroyed objects left their peer
    EXPECT_EQ(wire.server.Objects().count, 0);
}

TEST(NetSession, MalformedMessagesAreDroppedAndTheSessionGoesOn)
{
    LogCapture log;
    Wire wire;
    FakeClient& a = wire.AddClient();
    FakeClient& b = wire.AddClient();
    wire.Pump();
    Probe onServer(5), onB(5);
    wire.server.Register(&onServer, false, false);
    b.Register(&onB, false, false);

    // These messages are whole when built and then get one field changed. They name 2, the client
    // they are delivered as, so no complaint about a wrong sender adds to the log lines counted
    // below.
    Bytes lying = BuildObjectMessage(2, 5, kAudienceEveryone, "abc", 3);
    // The length field now promises 100 bytes, far more than the message holds.
    WriteU32(&lying[1], 100);
    Bytes shortHeader = BuildObjectMessage(2, 5, kAudienceEveryone, "", 0);
    // A length of 8 is too small for the fixed fields, which run up to the end of the audience at
    // offset 17.
    WriteU32(&shortHeader[1], 8);
    Bytes bigData = CreateRequest(2, 0, false);
    WriteU32(&bigData[26], 1);
    Bytes badSubtype = CreateRequest(2, 0, false);
    badSubtype[5] = 3;
    const Bytes bad[] = {{}, {0}, {7, 0, 0, 0, 0}, lying, shortHeader, bigData, badSubtype};
    for (const Bytes& m : bad)
    {
        size_t lines = log.lines.size();
        wire.server.Deliver(2, 0, m);
        wire.server.ProcessMessages();
        b.HandlePayload(0, m.data(), m.size());
        // One line from the server and one from client b: each peer must report a bad message
        // once, neither silently nor repeatedly.
        EXPECT_EQ(log.lines.size(), lines + 2);
    }
    EXPECT_TRUE(wire.server.sent.empty());
    EXPECT_TRUE(onServer.got.empty());
    EXPECT_TRUE(onB.got.empty());
    // The damaged create requests must not use up an object id.
    EXPECT_EQ(wire.server.GetObjectIdCounter(), NetServer::kFirstObjectId);

    a.SendObjectMessage(5, "ok", 2, kAudienceEveryone, 0);
    wire.Pump();
    EXPECT_EQ(onServer.got.size(), 1u);
    EXPECT_EQ(onB.got.size(), 1u);
}

namespace
{
class ClientEvents : public NetClient::Callback
{
public:
    void OnConnected(int flags) override { connected.push_back(flags); }
    void OnDisconnected() override { ++disconnected; }
    std::vector<int> connected;
    int disconnected = 0;
};
} // namespace

TEST(NetSession, TheProcessWideServerOrClientCarriesObjectsRegisteredNowhere)
{
    // Declared outside both blocks so that the same object meets a server, then nobody, then a
    // client. It is never registered and has to look up the process-wide peer on each call.
    Probe loose(5);
    {
        FakeServerOf<NetServer> host;
        ASSERT_EQ(NetServer::Get(), &host);
        host.Join();
        // Drops the id message that Join sent, so that the counts below cover just the object's
        // own sends.
        host.sent.clear();

        // Audience server still goes out to the client; leaving the message unused is up to the
        // receiver.
        loose.SendToAll("x", 1, kAudienceServer, 1);
        loose.SendToClient("y", 1, 0, 0);
        ASSERT_EQ(host.sent.size(), 2u);
        EXPECT_EQ(SenderOf(host.sent[0].bytes), 0);
        EXPECT_EQ(host.sent[0].channel, 1);
        EXPECT_EQ(ReadI32(&host.sent[0].bytes[13]), kAudienceServer);
        EXPECT_TRUE(loose.IsOwnedLocally());
        EXPECT_TRUE(loose.IsAudience(kAudienceServer));

        // Configure empties the list; what was listed still reaches the clients.
        Probe game(0);
        host.Register(&game, false, false);
        host.Configure(99, NetServer::kFirstObjectId, "master");
        EXPECT_EQ(host.Objects().count, 0);
        EXPECT_EQ(game.GetHome(), nullptr);
        game.SendToAll("g", 1, kAudienceEveryone, 0);
        EXPECT_EQ(host.sent.size(), 3u);
    }
    EXPECT_EQ(NetServer::Get(), nullptr);
    loose.SendToAll("x", 1, kAudienceEveryone, 0); // nobody left to send through: nothing

    // Must outlive the client in the block below, which is given a pointer to it.
    ClientEvents events;
    {
        FakeClientOf<NetClient> joined;
        ASSERT_EQ(NetClient::Get(), &joined);
        joined.SetCallback(&events);
        // The bare id message, lowest byte first, so these four bytes read as 4. Taking it is also
        // what triggers OnConnected.
        joined.Deliver(0, {4, 0, 0, 0});
        joined.Update();
        EXPECT_EQ(joined.GetOwnId(), 4);
        EXPECT_EQ(events.connected.size(), 1u);

        loose.owner = 4;
        loose.SendToAll("z", 1, kAudienceOwner, 0);
        loose.SendToAllExcept("w", 1, 0, 0); // server only
        ASSERT_EQ(joined.sent.size(), 1u);
        EXPECT_EQ(SenderOf(joined.sent[0].bytes), 4);
        EXPECT_TRUE(loose.IsOwnedLocally());
        EXPECT_FALSE(loose.IsAudience(kAudienceServer));
        EXPECT_TRUE(loose.IsAudience(kAudienceOwner));

        joined.NotifyDisconnected();
        EXPECT_EQ(events.disconnected, 1);
    }
    EXPECT_EQ(NetClient::Get(), nullptr);
    // The owner is still 4, but without a peer there is no own id to compare it with.
    EXPECT_FALSE(loose.IsOwnedLocally());
}

TEST(NetSession, IdCountersDrivenByPeersNeverRunPastTheirLargestValue)
{
    // Every join and every create request counts up; a long-running server must wrap, not
    // overflow, and never hand out an id that is still in use.
    struct Server : FakeServer
    {
        // The two counters work differently: the object counter holds the last id given, so the
        // next object gets one more, while the client counter holds the very id the next client
        // gets.
        void SetCounters(int32_t object, int32_t client)
        {
            objectIdCounter = object;
            nextClientId = client;
        }
    } server;
    LogCapture log;
    server.Configure(99, NetServer::kFirstObjectId, "");
    server.Join();
    // Takes the first id after the start of the range, so that the count has something to run into
    // once it wraps.
    Probe fixed(NetServer::kFirstObjectId + 1);
    server.Register(&fixed, false, false);

    // The next client gets INT32_MAX - 1, and stepping on by two would overflow, so the one after
    // starts again at the low end. The next object gets INT32_MAX, and the one after wraps past
    // the fixed object to kFirstObjectId + 2.
    server.SetCounters(INT32_MAX - 1, INT32_MAX - 1);
    server.Join();
    server.Join();
    EXPECT_EQ(server.GetClient(1)->clientId, INT32_MAX - 1);
    EXPECT_EQ(server.GetClient(2)->clientId, 4); // 2 is still connected

    Probe last, wrapped;
    server.Register(&last, false, true);
    server.Register(&wrapped, false, true);
    EXPECT_EQ(last.netId, INT32_MAX);
    EXPECT_EQ(wrapped.netId, NetServer::kFirstObjectId + 2);
    EXPECT_TRUE(log.Contains("object ids used up"));
}
