// The game's side of the master server: the hosted game's entry and its renewals.
#include "core/Log.h"
#include "game/ZarnokGame.h"
#include "game/net/MasterServerSettings.h"
#include "game/replay/ReplaySession.h"

namespace
{
const unsigned kMasterPingInterval = 600000;
} // namespace

void ZarnokGame::RenewMasterServerEntry()
{
    // A replayed host is nobody's host.
    if (replay && replay->Playing())
        return;
    masterServer.Configure(MasterServerSettings::Read(settings.Ini()));
    masterServer.AddServer(settings.ServerName(), characters.Count());
}

void ZarnokGame::PingMasterServer(unsigned now)
{
    if (now <= static_cast<unsigned>(nextMasterPing))
        return;
    WriteLog("Pinging master server\n");
    RenewMasterServerEntry();
    nextMasterPing = static_cast<int>(now + kMasterPingInterval);
}
