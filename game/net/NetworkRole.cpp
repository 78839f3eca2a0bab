/*
 * Asks for the server first, so a host that also runs a client reports Host.
 */
#include "game/net/NetworkRole.h"

#include "game/net/NetClient.h"
#include "game/net/NetServer.h"

NetworkRole CurrentNetworkRole()
{
    if (NetServer::Get())
        return NetworkRole::Host;
    if (NetClient::Get())
        return NetworkRole::Client;
    return NetworkRole::Local;
}
