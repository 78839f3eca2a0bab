#pragma once
#include <cstdint>
#include <functional>
#include <string>

class IniFile;
class MasterServerClient;

// Hosting, joining and leaving a network match: the one place the menu and the command line
// create and destroy the process-wide NetServer and NetClient. Main thread only.
namespace MatchNetwork
{
// Hosting: the server listens on the port under the name, and the master server's polls begin
// (clients that found the game on its list ask it for a path through our NAT; they answer on
// the client port). False, with a log line, when the server cannot start; nothing is left open.
bool Host(MasterServerClient& master, const IniFile& settings, uint16_t port, uint16_t clientPort,
          const std::string& serverName);
// Joining the host at the address (a name or dotted quad) on its port. The wait hook, when
// given, runs while the connection is made (it keeps a window alive; false gives the wait up).
// False, with a log line, when the host does not answer; nothing is left open.
bool Join(const std::string& address, uint16_t port, uint16_t clientPort,
          const std::function<bool()>& waitHook = {});
// The master server's polls stop first (they use the server's listener), then the server and
// the client close and go.
void Close(MasterServerClient& master);
} // namespace MatchNetwork
