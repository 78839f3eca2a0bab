#pragma once

// This process's part in a network match.
enum class NetworkRole
{
    // Neither a server nor a client exists: offline play.
    Local,
    // A server exists here: this peer hosts the match (a client beside it does not change that).
    Host,
    // Only a client exists: this peer has joined a host.
    Client,
};

// Read from the process-wide NetServer and NetClient; cheap enough for every frame. Game thread
// only (the services are created and destroyed there).
NetworkRole CurrentNetworkRole();
inline bool IsHostRole()
{
    return CurrentNetworkRole() == NetworkRole::Host;
}
inline bool IsClientRole()
{
    return CurrentNetworkRole() == NetworkRole::Client;
}
inline bool IsNetworkedRole()
{
    return CurrentNetworkRole() != NetworkRole::Local;
}
