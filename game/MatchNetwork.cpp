/*
 * Creates the server or the client on the heap and hands no pointer back: Close finds each again
 * through its Get(). Host and Join undo their own failed attempt, and after a success the object
 * lives on until Close deletes it.
 */
#include "game/MatchNetwork.h"

#include "core/Log.h"
#include "game/net/MasterServerClient.h"
#include "game/net/MasterServerSettings.h"
#include "game/net/NetClient.h"
#include "game/net/NetServer.h"

namespace
{
const int32_t kGameId = MasterServerSettings::kGameId;
const uint32_t kPunchPollInterval = 10000;
} // namespace

namespace MatchNetwork
{
bool Host(MasterServerClient& master, const IniFile& settings, uint16_t port, uint16_t clientPort,
          const std::string& serverName)
{
    NetServer* server = new NetServer();
    server->Configure(kGameId, NetServerSession::kFirstObjectId, MasterServerSettings::Read(settings).host);
    if (!server->Start(port, serverName))
    {
        WriteLog("Failed to start the server on port %i\n", port);
        server->Close();
        delete server;
        return false;
    }
    // Comes after a successful Start, since the polls are given the server's listener.
    master.StartPolling(server->GetListener(), clientPort, kPunchPollInterval);
    return true;
}

bool Join(const std::string& address, uint16_t port, uint16_t clientPort,
          const std::function<bool()>& waitHook)
{
    NetClient* client = new NetClient();
    client->OpenLan(kGameId);
    if (waitHook)
        client->SetWaitHook(waitHook);
    bool connected = client->Connect(address, port, clientPort, 1);
    // Taken off whether or not the connection was made, so the client does not keep the caller's
    // hook once Join returns.
    if (waitHook)
        client->SetWaitHook(nullptr);
    if (!connected)
    {
        WriteLog("Failed to connect\n");
        client->Close();
        delete client;
        return false;
    }
    return true;
}

void Close(MasterServerClient& master)
{
    master.StopPolling();
    if (NetServer* server = NetServer::Get())
    {
        server->Close();
        delete server;
    }
    // Looked up apart from the server, so Close also works when one or neither exists.
    if (NetClient* client = NetClient::Get())
    {
        client->Close();
        delete client;
    }
}
} // namespace MatchNetwork
