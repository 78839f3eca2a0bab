// zarnok_netprobe: the game's ways of finding and reaching a host, one role per run.
//   lan-host NAME PLAYERS SECONDS      answer LAN searches as a host named NAME
//   lan-search                         one LAN search; prints "servers: N" and one line each
//   net-host MASTER PORT NAME SECONDS  register with the master server, poll it, let one client
//                                      in and answer its "ping" with "pong"
//   net-join MASTER PORT               take the first game of the master server's list, ask to
//                                      join, connect and exchange "ping"/"pong"
//   reach MASTER PORT GAMEPORT         ask the master server whether players reach GAMEPORT
//                                      here; prints what a host shows (status 1: no answer)
// Exit status 0 on success, 1 on failure, 2 on bad arguments.
#include "core/Array.h"
#include "core/Log.h"
#include "engine/net/ClientBase.h"
#include "engine/net/RDPPacket.h"
#include "engine/net/ServerBase.h"
#include "game/net/MasterServerClient.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int32_t kGameId = MasterServerSettings::kGameId;

int LanHost(const char* name, int players, int seconds)
{
    Vantor::ServerBase server;
    server.SetGameId(kGameId);
    server.SetPlayerCount(players);
    if (!server.Start(Vantor::ServerBase::kDefaultPort, name))
        return 1;
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end)
    {
        server.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

int LanSearch()
{
    Vantor::ClientBase client;
    if (!client.OpenLan(kGameId))
        return 1;
    Array<Vantor::ServerInfo> list;
    int n = client.SearchLan(list);
    std::printf("servers: %d\n", n);
    for (int i = 0; i < list.Count(); ++i)
        std::printf("%s %d %s\n", list[i].address.c_str(), list[i].players, list[i].name.c_str());
    return 0;
}

MasterServerSettings Master(const char* host, const char* port)
{
    MasterServerSettings s;
    s.host = host;
    s.port = std::atoi(port);
    return s;
}

int NetHost(const MasterServerSettings& master, const char* name, int seconds)
{
    Vantor::ServerBase server;
    server.SetGameId(kGameId);
    if (!server.Start(Vantor::ServerBase::kDefaultPort, name))
        return 1;
    MasterServerClient client;
    client.Configure(master);
    client.AddServer(name, 1);
    // Polled every second rather than every ten: the run is short.
    client.StartPolling(server.GetListener(), Vantor::ClientBase::kDefaultLocalPort, 1000);
    int result = 1;
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end && result != 0)
    {
        server.Update();
        for (int i = 0; i < server.GetClientCount(); ++i)
            while (server.IsClientAvailable(i, 0))
            {
                Vantor::RDPPacket payload;
                server.ReceiveFromClient(i, 0, payload);
                std::string text(reinterpret_cast<const char*>(payload.Data()), payload.Length());
                if (text == "ping")
                {
                    std::printf("host: ping from client %d\n", i);
                    std::fflush(stdout);
                    server.SendBytesToClient(i, "pong", 4, 0);
                    result = 0;
                }
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Long enough for the reliable channel to deliver the answer.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    client.StopPolling();
    client.Configure(master);
    client.RemoveServer();
    return result;
}

int NetJoin(const MasterServerSettings& master)
{
    MasterServerClient client;
    client.Configure(master);
    Array<Vantor::ServerInfo> list;
    client.ListServers(list);
    if (list.Count() == 0)
    {
        std::printf("join: the master server lists no game\n");
        return 1;
    }
    std::printf("join: %s at %s\n", list[0].name.c_str(), list[0].address.c_str());
    client.RequestJoin(list[0].address);
    Vantor::ClientBase peer;
    if (!peer.Connect(list[0].address))
    {
        std::printf("join: no connection\n");
        return 1;
    }
    std::printf("join: connected, id %d\n", peer.GetOwnId());
    peer.SendBytes("ping", 4, 0);
    auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end)
    {
        char reply[16] = {};
        if (peer.ReceiveBytes(reply, sizeof reply - 1, 0) == 4 && std::strcmp(reply, "pong") == 0)
        {
            std::printf("join: pong\n");
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("join: no answer\n");
    return 1;
}
int Reach(const MasterServerSettings& master, uint16_t gamePort)
{
    MasterServerClient client;
    client.Configure(master);
    const std::string text =
        MasterServerClient::ReachabilityText(client.ProbeReachability(gamePort), gamePort);
    std::printf("reach: %s\n", text.empty() ? "no answer from the master server" : text.c_str());
    return text.empty() ? 1 : 0;
}
} // namespace

int main(int argc, char** argv)
{
    std::string role = argc > 1 ? argv[1] : "";
    if (role == "lan-host" && argc == 5)
        return LanHost(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (role == "lan-search" && argc == 2)
        return LanSearch();
    if (role == "net-host" && argc == 6)
        return NetHost(Master(argv[2], argv[3]), argv[4], std::atoi(argv[5]));
    if (role == "net-join" && argc == 4)
        return NetJoin(Master(argv[2], argv[3]));
    if (role == "reach" && argc == 5)
        return Reach(Master(argv[2], argv[3]), static_cast<uint16_t>(std::atoi(argv[4])));
    std::fprintf(stderr, "usage: zarnok_netprobe lan-host NAME PLAYERS SECONDS | lan-search |\n"
                         "       net-host MASTER PORT NAME SECONDS | net-join MASTER PORT |\n"
                         "       reach MASTER PORT GAMEPORT\n");
    return 2;
}
