/*
 * Drives the master service by passing hand-built requests to its handler, with no network in
 * between, and checks the status, the body, the log and the datagrams it would send. The fixture
 * ties the service to an in-memory database, a clock the tests move by hand and a string that
 * collects the log, so limits that depend on time can be tested without waiting. One test leaves
 * the service out and calls the rate limiter directly with its own timestamps. Within a test the
 * order of requests matters, because earlier ones leave entries, joins and spent allowances
 * behind.
 */
#include "server/MasterService.h"

#include "server/MasterStore.h"
#include "server/RateLimiter.h"
#include "server/SqliteDatabase.h"

#include <gtest/gtest.h>

namespace
{
// The clock and log callbacks capture this, so the object has to stay where it was built for as
// long as the service is used.
struct Service
{
    Service(MasterService::Config config = MasterService::Config())
    {
        std::string error;
        db.Open(":memory:", error);
        store.Prepare(error);
        service = std::make_unique<MasterService>(
            store, config, [this] { return now; }, [this](const std::string& line) { log += line; });
    }
    MasterService::Response Get(const std::string& from, const std::string& script,
                                std::map<std::string, std::string> args)
    {
        return service->Handle(
            {from, "GET", "http://master/zarnok/REVUdididAdovav/" + script, std::move(args)});
    }
    // Declared ahead of the store built on it. Members are destroyed in reverse order, so the
    // database outlives both the store and the service.
    SqliteDatabase db;
    MasterStore store{db};
    std::unique_ptr<MasterService> service;
    // Milliseconds: at 60 requests a minute, adding 1000 brings back one request. It stands still
    // unless a test moves it.
    int64_t now = 5000000;
    std::string log;
};

// The player count is text so that tests can send malformed numbers. The fixed game id shows up as
// the 99 in the listing.
std::map<std::string, std::string> Add(const std::string& name, const std::string& players = "1")
{
    return {{"operation", "add"}, {"name", name}, {"players", players}, {"gameId", "99"}};
}
} // namespace

TEST(MasterServiceTest, RequestsAreAnsweredOrRefusedWithTheirStatus)
{
    Service s;
    struct Case
    {
        std::string target;
        std::map<std::string, std::string> args;
        int status;
    };
    const std::string base = "http://m/zarnok/REVUdididAdovav/";
    const Case cases[] = {
        {base + "server.php", Add("Fine"), 200},
        {"/zarnok/REVUdididAdovav/server.php", Add("Origin form"), 200},
        {base + "server.php", Add("   "), 400},
        {base + "server.php", Add("x", "-1"), 400},
        {base + "server.php", Add("x", "3 OR 1=1"), 400},
        {base + "server.php", {{"operation", "add"}, {"name", "x"}}, 400},
        {base + "server.php", {{"operation", "drop"}}, 400},
        {base + "client.php", {{"operation", "join"}, {"ip", "10.0.0.1"}}, 404},
        {base + "client.php", {{"operation", "join"}, {"ip", "1.2.3.4.evil"}}, 400},
        {base + "client.php", {{"operation", "join"}}, 400},
        {base + "other.php", {{"operation", "get"}}, 404},
        {"http://m/elsewhere/server.php", {{"operation", "get"}}, 404},
        {"/", {}, 200},
    };
    // One address sends everything while the clock stands still, so the default rate limit has to
    // let all of these through without a 429.
    for (const Case& c : cases)
        EXPECT_EQ(s.service->Handle({"10.9.9.9", "GET", c.target, c.args}).status, c.status) << c.target;
    EXPECT_EQ(s.service->Handle({"10.9.9.9", "POST", base + "server.php", Add("x")}).status, 405);
    // One log line per request, whatever it held.
    EXPECT_EQ(std::count(s.log.begin(), s.log.end(), '\n'), 14);
}

TEST(MasterServiceTest, NamesAreCleanedAndCutToTheirBound)
{
    MasterService::Config config;
    config.maxNameBytes = 10;
    Service s(config);
    // Cleaned, this is 7 single-byte characters and two of 2 bytes, 11 in all. A cut at 10 would
    // halve the last one, so 9 bytes remain.
    s.Get("10.0.0.1", "server.php", Add("ab\"c\r\nd\xC3\xA9\xC3\xA9"));
    MasterService::Response list = s.Get("10.0.0.1", "server.php", {{"operation", "get"}});
    // Quote made single, line breaks made blanks, and the cut falls before a split character.
    EXPECT_EQ(list.body, "10.0.0.1 1 99 \"ab'c  d\xC3\xA9\"\n");
    EXPECT_EQ(s.log.find('\r'), std::string::npos);

    // Every store keeps and serves the same valid UTF-8: bytes that start no well-formed
    // sequence become U+FFFD one by one, well-formed ones pass.
    const std::string bad = "\xEF\xBF\xBD";
    const struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"a\x80z", "a" + bad + "z"},                 // stray continuation byte
        {"\xC0\xAF", bad + bad},                     // overlong '/'
        {"\xE0\x80\xAF", bad + bad + bad},           // overlong, three bytes
        {"\xED\xA0\x80", bad + bad + bad},           // a surrogate
        {"\xF4\x90\x80\x80", bad + bad + bad + bad}, // past U+10FFFF
        {"ab\xE2\x82", "ab" + bad + bad},            // cut at the end
        {"\xFF\xFE", bad + bad},                     // never in UTF-8
        {"bomb \xF0\x9F\x92\xA3 \xE2\x82\xAC \xC3\xA9", "bomb \xF0\x9F\x92\xA3 \xE2\x82\xAC \xC3\xA9"},
    };
    // Each replaced byte grows to three, so the bound of 100 is kept well above the results and
    // only the repair is tested.
    for (const auto& c : cases)
        EXPECT_EQ(MasterService::CleanName(c.in, 100), c.out) << c.in;

    s.log.clear();
    s.Get("10.0.0.2", "server.php", Add("x\xFF"));
    // The log shows the bad byte as a readable escape, not as U+FFFD.
    EXPECT_NE(s.log.find("name=x\\xFF"), std::string::npos) << s.log;
}

TEST(MasterServiceTest, EntriesPerAddressAndJoinsPerHostAreBounded)
{
    MasterService::Config config;
    config.maxGamesPerAddress = 2;
    config.maxJoinsPerHost = 2;
    config.ratePerMinute = 0;
    Service s(config);
    EXPECT_EQ(s.Get("10.0.0.1", "server.php", Add("a")).status, 200);
    EXPECT_EQ(s.Get("10.0.0.1", "server.php", Add("b")).status, 200);
    EXPECT_EQ(s.Get("10.0.0.1", "server.php", Add("c")).status, 403);
    // Renewing a listed one is still allowed, and another address has its own allowance.
    EXPECT_EQ(s.Get("10.0.0.1", "server.php", Add("a", "4")).status, 200);
    EXPECT_EQ(s.Get("10.0.0.2", "server.php", Add("c")).status, 200);

    auto join = std::map<std::string, std::string>{{"operation", "join"}, {"ip", "10.0.0.1"}};
    EXPECT_EQ(s.Get("10.1.0.1", "client.php", join).status, 200);
    EXPECT_EQ(s.Get("10.1.0.1", "client.php", join).status, 200);
    EXPECT_EQ(s.Get("10.1.0.2", "client.php", join).status, 200);
    EXPECT_EQ(s.Get("10.1.0.3", "client.php", join).status, 403);
    MasterService::Response waiting = s.Get("10.0.0.1", "client.php", {{"operation", "get"}});
    EXPECT_EQ(waiting.body, "10.1.0.1\n10.1.0.2\n");
    EXPECT_EQ(s.Get("10.1.0.3", "client.php", join).status, 200);
}

TEST(MasterServiceTest, AnAddressOverItsRateIsRefusedUntilItsBucketRefills)
{
    MasterService::Config config;
    config.ratePerMinute = 60;
    config.rateBurst = 3;
    Service s(config);
    auto get = std::map<std::string, std::string>{{"operation", "get"}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.Get("10.0.0.1", "server.php", get).status, 200);
    EXPECT_EQ(s.Get("10.0.0.1", "server.php", get).status, 429);
    EXPECT_EQ(s.Get("10.0.0.2", "server.php", get).status, 200);
    // 60 a minute is one token per second, so this refills exactly one: the next request passes
    // and the one after is refused.
    s.now += 1000;
    EXPECT_EQ(s.Get("10.0.0.1", "server.php", get).status, 200);
    EXPECT_EQ(s.Get("10.0.0.1", "server.php", get).status, 429);
}

TEST(MasterServiceTest, PageListsGamesWithTheirNamesEscaped)
{
    Service s;
    s.Get("10.0.0.1", "server.php", Add("<script>x</script>"));
    MasterService::Response page = s.service->Handle({"10.0.0.9", "GET", "/", {}});
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("<td>&lt;script&gt;x&lt;/script&gt;</td><td>10.0.0.1</td><td>1</td>"),
              std::string::npos);
    EXPECT_EQ(page.body.find("<script>"), std::string::npos);
}

TEST(MasterServiceTest, AFullAddressTableForgetsTheAddressSeenLeastRecently)
{
    // One request a minute and a table of three: each address has spent its token.
    RateLimiter limiter(1, 1, 3);
    // Each call gets a later time, so "least recently seen" is never a tie, yet the few
    // milliseconds that pass are far too short to refill a token.
    int64_t t = 0;
    for (const char* a : {"a", "b", "c"})
        EXPECT_TRUE(limiter.Allow(a, t++));
    // A newcomer is let in and "a", seen longest ago, is forgotten; the others stay limited.
    EXPECT_TRUE(limiter.Allow("d", t++));
    // A refused call still counts as being seen. It moves "b" behind "c" and "d", so "a" pushes
    // out "c" next.
    EXPECT_FALSE(limiter.Allow("b", t++));
    EXPECT_TRUE(limiter.Allow("a", t++));
    // "b" was seen again just now, so "c" went in its place.
    EXPECT_FALSE(limiter.Allow("b", t++));
    // A forgotten address returns with a fresh token. This time "d" makes room, leaving "a", "b"
    // and "c" in the table.
    EXPECT_TRUE(limiter.Allow("c", t++));
    EXPECT_FALSE(limiter.Allow("a", t++));
    EXPECT_EQ(limiter.Tracked(), 3u);
}

TEST(MasterServiceTest, AProbeGoesOnlyToTheRequesterOnceAMinuteWithTheTokenItAnswers)
{
    Service s;
    struct Sent
    {
        std::string address;
        uint16_t port;
        std::string bytes;
    };
    std::vector<Sent> sent;
    s.service->SetDatagramSender(
        [&](const std::string& a, uint16_t p, const std::string& b)
        {
            sent.push_back({a, p, b});
            return true;
        });
    // An address named in the request changes nothing: the datagram goes where the request came from.
    MasterService::Response r =
        s.Get("10.0.0.1", "server.php", {{"operation", "probe"}, {"port", "7000"}, {"ip", "10.9.9.9"}});
    ASSERT_EQ(r.status, 200);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].address, "10.0.0.1");
    EXPECT_EQ(sent[0].port, 7000);
    ASSERT_EQ(r.body.compare(0, 6, "token "), 0);
    // The body is "token ", 32 characters and a newline, 39 bytes. Taking size minus 7 from offset
    // 6 leaves just the 32.
    EXPECT_EQ(sent[0].bytes, "zarnok-probe " + r.body.substr(6, r.body.size() - 7));
    EXPECT_EQ(r.body.size(), 6u + 32u + 1u);

    EXPECT_EQ(s.Get("10.0.0.1", "server.php", {{"operation", "probe"}}).status, 429);
    EXPECT_EQ(s.Get("10.0.0.2", "server.php", {{"operation", "probe"}}).status, 200);
    // Without a port argument the probe goes to 6464.
    EXPECT_EQ(sent.back().port, 6464);
    // The first two numbers lie just outside 1 to 65535. All four requests come from one address
    // and still give 400, not 429.
    for (const char* bad : {"0", "65536", "-1", "80x"})
        EXPECT_EQ(s.Get("10.0.0.3", "server.php", {{"operation", "probe"}, {"port", bad}}).status, 400)
            << bad;
    s.now += 60 * 1000;
    MasterService::Response again = s.Get("10.0.0.1", "server.php", {{"operation", "probe"}});
    EXPECT_EQ(again.status, 200);
    EXPECT_NE(again.body, r.body);
    EXPECT_EQ(sent.size(), 3u);
}
