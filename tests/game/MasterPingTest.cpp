/*
 * Steps a fake clock by hand through a hosted match and counts the add requests that reach a local
 * HTTP server. The game reads its master server address from the settings, so these are set before
 * the first update.
 */
#include "core/Timer.h"
#include "game/ZarnokGame.h"
#include "game/net/NetServer.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

TEST(MasterPing, HostedMatchRenewsItsEntryOnItsFirstFrameAndEveryTenMinutes)
{
    int64_t ms = 5000;
    Timer* timer = new Timer([&] { return ms; }, 1000);
    timer->SetRate(1, 60);
    SetTimer(timer);
    FakeHttpServer master;
    {
        ZarnokGame game;
        game.Settings().SetString("network", "masterserver", "127.0.0.1");
        game.Settings().SetInt("network", "masterserverport", master.Port());
        game.SetServerName("Friday arena");
        LogCapture log;

        // Not hosting: nothing to renew.
        game.Update();
        EXPECT_TRUE(master.Requests().empty());

        NetServer server;
        game.StartMatch();
        ms += 16;
        game.Update();
        // Same millisecond as the update before, so no second request goes out.
        game.Update();
        // Ten minutes after the first renewal, to the millisecond, is not yet later than it.
        ms += 600000;
        // The first renewal ran at 5016, so 605016 sends nothing and 605017 sends the second.
        game.Update();
        ms += 1;
        game.Update();

        std::vector<std::string> got = master.Requests();
        const std::string add =
            "GET http://127.0.0.1/zarnok/REVUdididAdovav/server.php?operation=add&name=Friday%20arena"
            "&players=0&gameId=99 HTTP/1.0\n\n";
        EXPECT_EQ(got, (std::vector<std::string>{add, add}));
        EXPECT_EQ(Occurrences(log.text, "Pinging master server\n"), 2);
        game.EndMatch();
    }
    // Game and server are already destroyed here, so their destructors still had the timer.
    SetTimer(nullptr);
}
