// The process's network role, and sending switched on and off for a scope.
#include "game/net/NetworkRole.h"

#include "tests/game/net/NetTestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
TEST(NetworkRole, FollowsWhichOfTheProcessWideServerAndClientExist)
{
    struct Case
    {
        const char* what;
        bool server;
        bool client;
        NetworkRole role;
    };
    const Case cases[] = {
        {"neither", false, false, NetworkRole::Local},
        {"server", true, false, NetworkRole::Host},
        {"client", false, true, NetworkRole::Client},
        // A host that searches the LAN with a client of its own is still the host.
        {"both", true, true, NetworkRole::Host},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Creating these fakes installs the process-wide instances and destroying them clears
        // those again, so each round starts with neither. A peer that outlived its round would
        // give the next case the wrong role.
        std::unique_ptr<FakeServerOf<NetServer>> server;
        std::unique_ptr<FakeClientOf<NetClient>> client;
        if (c.server)
            server = std::make_unique<FakeServerOf<NetServer>>();
        if (c.client)
            client = std::make_unique<FakeClientOf<NetClient>>();
        EXPECT_EQ(CurrentNetworkRole(), c.role);
        EXPECT_EQ(IsHostRole(), c.role == NetworkRole::Host);
        EXPECT_EQ(IsClientRole(), c.role == NetworkRole::Client);
        EXPECT_EQ(IsNetworkedRole(), c.role != NetworkRole::Local);
    }
    EXPECT_EQ(CurrentNetworkRole(), NetworkRole::Local);
}

// With sending on before and off inside, the flag goes on, off, on, off, on. The inner scope takes
// the opposite value so that a scope which restored a fixed value, and not the one it found, would
// fail in some combination.
TEST(SendingScope, GivesBackTheValueItFoundNestedOrNot)
{
    for (bool before : {false, true})
        for (bool inside : {false, true})
        {
            SCOPED_TRACE(std::string(before ? "on" : "off") + " then " + (inside ? "on" : "off"));
            Probe object(5);
            object.sendEnabled = before;
            {
                SendingScope outer(object, inside);
                EXPECT_EQ(object.sendEnabled, inside);
                {
                    SendingScope inner(object, !inside);
                    EXPECT_EQ(object.sendEnabled, !inside);
                }
                EXPECT_EQ(object.sendEnabled, inside);
            }
            EXPECT_EQ(object.sendEnabled, before);
        }
}

TEST(SendingScope, AnAnswerFromAHandlerLeavesTheRestOfTheHandlerSilent)
{
    Wire wire;
    FakeClient& a = wire.AddClient();
    wire.Pump();
    Probe onServer(5), onA(5);
    wire.server.Register(&onServer, false, false);
    a.Register(&onA, false, false);
    // The session has sending switched off when this runs. The scope opens it for the answer alone
    // and then returns it to off, so the second send does nothing.
    onServer.onMessage = [](Probe* p)
    {
        {
            SendingScope answer(*p, true);
            p->SendToAll("answer", 6, kAudienceEveryone, 0);
        }
        // Were sending simply switched back on here, this reaction would be echoed out.
        p->SendToAll("reaction", 8, kAudienceEveryone, 0);
    };

    onA.SendToAll("ask", 3, kAudienceServer, 0);
    wire.Pump();
    // A reaction that got out would arrive as a second message. The question itself does not come
    // back to a, since a sent it.
    ASSERT_EQ(onA.got.size(), 1u);
    EXPECT_EQ(onA.got[0].payload, "answer");
    // Once the handler is done the session turns sending on again; the scope inside has not
    // disturbed that.
    EXPECT_TRUE(onServer.sendEnabled);
}
} // namespace
