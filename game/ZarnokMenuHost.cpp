#include "game/ZarnokMenuHost.h"

#include "core/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/render/RenderDevice.h"
#include "game/ZarnokGame.h"
#include "game/net/MasterServerClient.h"
#include "game/net/MasterServerSettings.h"
#include "game/net/NetClient.h"
#include "game/net/NetServer.h"
#include "game/rules/GameMode.h"
#include "game/rules/Results.h"
#include "game/world/ZarnokEnvironmentMgr.h"

namespace
{
const int32_t gameId = 99;
const uint16_t serverPort = 6464;
const uint16_t clientPort = 6465;
const uint32_t punchPollInterval = 10000;
} // namespace

IniFile& ZarnokMenuHost::Settings()
{
    return game.Settings();
}

int ZarnokMenuHost::RoundsPerMap() const
{
    return game.RoundsPerMap();
}

int ZarnokMenuHost::TimeLimit() const
{
    return game.TimeLimit();
}

bool ZarnokMenuHost::AiCanWin() const
{
    return game.AiCanWin();
}

bool ZarnokMenuHost::AiInStats() const
{
    return game.AiInStats();
}

void ZarnokMenuHost::SetRoundsPerMap(int rounds)
{
    game.SetRoundsPerMap(rounds);
}

void ZarnokMenuHost::SetTimeLimit(int minutes)
{
    game.SetTimeLimit(minutes);
}

void ZarnokMenuHost::SetAiCanWin(bool on)
{
    game.SetAiCanWin(on);
}

void ZarnokMenuHost::SetAiInStats(bool on)
{
    game.SetAiInStats(on);
}

void ZarnokMenuHost::SetServerName(const std::string& name)
{
    game.SetServerName(name);
}

void ZarnokMenuHost::SetClientName(const std::string& name)
{
    game.SetClientName(name);
}

int ZarnokMenuHost::ModeCount() const
{
    return game.Modes().Count();
}

std::string ZarnokMenuHost::ModeName(int index) const
{
    const Array<GameMode*>& modes = game.Modes();
    return index >= 0 && index < modes.Count() && modes[index] ? modes[index]->Name() : "";
}

int ZarnokMenuHost::CurrentMode() const
{
    return game.Modes().Find(game.CurrentMode());
}

void ZarnokMenuHost::SelectMode(int index)
{
    const Array<GameMode*>& modes = game.Modes();
    if (index >= 0 && index < modes.Count())
        game.SetGameMode(modes[index]);
}

void ZarnokMenuHost::StartMatch()
{
    game.StartMatch();
}

void ZarnokMenuHost::NextRound(bool fromNetwork)
{
    game.NextRound(fromNetwork);
}

void ZarnokMenuHost::RequestResume(bool fromNetwork)
{
    game.RequestResume(fromNetwork);
}

void ZarnokMenuHost::EndMatch()
{
    game.EndMatch();
}

bool ZarnokMenuHost::LoadLevel(const std::string& name)
{
    ZarnokEnvironmentMgr* environment = ZarnokEnvironmentMgr::Get();
    if (!environment)
    {
        WriteLog("No tile environment to load level %s into\n", name.c_str());
        return false;
    }
    // The match's level rotation runs down the menu's list from the level chosen there.
    Menu& menu = game.GetMenu();
    Array<std::string> names;
    for (int i = 0; i < menu.MapCount(); ++i)
        names.Push(menu.MapName(i));
    game.SetMapList(names, menu.SelectedMap());
    return environment->Load(name);
}

void ZarnokMenuHost::AddKeyboardPlayer(int colour, bool rightHalf, int number)
{
    game.AddKeyboardPlayer(colour, rightHalf, number);
}

void ZarnokMenuHost::AddJoystickPlayer(int colour, int joystick, int number)
{
    game.AddJoystickPlayer(colour, joystick, number);
}

void ZarnokMenuHost::AddComputerPlayer(int colour, int number)
{
    game.AddComputerPlayer(colour, number);
}

void ZarnokMenuHost::AddSkilledComputerPlayer(int colour, int number)
{
    game.AddSkilledComputerPlayer(colour, number);
}

int ZarnokMenuHost::CharacterCount() const
{
    return game.GetCharacters().Count();
}

std::string ZarnokMenuHost::ResultsText()
{
    return game.RoundResultsText();
}

int ZarnokMenuHost::JoystickCount() const
{
    Vantor::InputSystem* input = Vantor::GetInputSystem();
    return input ? input->JoystickCount() : 0;
}

bool ZarnokMenuHost::DisplayModeSupported(int width, int height, int bits) const
{
    return Vantor::IsDisplayModeSupported(width, height, bits);
}

void ZarnokMenuHost::SetClearColour(float r, float g, float b, float a)
{
    if (Vantor::RenderDevice* device = Vantor::GetRenderDevice())
        device->SetClearColour(r, g, b, a);
}

bool ZarnokMenuHost::IsHosting() const
{
    return ZarnokGame::IsHosting();
}

bool ZarnokMenuHost::IsClient() const
{
    return ZarnokGame::IsClient();
}

void ZarnokMenuHost::SendLeave()
{
    game.SendLeave();
}

void ZarnokMenuHost::SendChat(const std::string& text)
{
    game.SendChat(text);
}

bool ZarnokMenuHost::Host(const std::string& serverName)
{
    if (NetServer::Get())
        return true;
    NetServer* server = new NetServer();
    server->Configure(gameId, NetServerSession::kFirstObjectId, MasterServerSettings::Read(game.Settings()).host);
    if (!server->Start(serverPort, serverName))
    {
        WriteLog("Failed to start the server on port %i\n", serverPort);
        server->Close();
        delete server;
        return false;
    }
    game.MasterServer().StartPolling(server->GetListener(), clientPort, punchPollInterval);
    return true;
}

bool ZarnokMenuHost::Join(const std::string& address)
{
    if (NetClient::Get())
        return false;
    NetClient* client = new NetClient();
    client->OpenLan(gameId);
    if (!client->Connect(address, serverPort, clientPort, 1))
    {
        WriteLog("Failed to connect\n");
        client->Close();
        delete client;
        return false;
    }
    return true;
}

void ZarnokMenuHost::CloseNetwork()
{
    // The poll thread uses the server's listener.
    game.MasterServer().StopPolling();
    if (NetServer* server = NetServer::Get())
    {
        server->Close();
        delete server;
    }
    if (NetClient* client = NetClient::Get())
    {
        client->Close();
        delete client;
    }
}

void ZarnokMenuHost::RegisterWithMaster(const std::string& serverName, int players)
{
    MasterServerClient& master = game.MasterServer();
    master.Configure(MasterServerSettings::Read(game.Settings()));
    master.AddServer(serverName, players);
}

void ZarnokMenuHost::LeaveMaster()
{
    MasterServerClient& master = game.MasterServer();
    master.Configure(MasterServerSettings::Read(game.Settings()));
    master.RemoveServer();
    master.StopPolling();
}

void ZarnokMenuHost::RequestJoin(const std::string& address)
{
    MasterServerClient& master = game.MasterServer();
    master.Configure(MasterServerSettings::Read(game.Settings()));
    master.RequestJoin(address);
}

void ZarnokMenuHost::SearchLan(Array<Vantor::ServerInfo>& found)
{
    // Searching needs a client socket of its own; a joined client is busy with its game.
    if (NetClient::Get())
        return;
    NetClient client;
    if (client.OpenLan(gameId))
        client.SearchLan(found);
    client.Close();
}

void ZarnokMenuHost::ListServers(Array<Vantor::ServerInfo>& found)
{
    MasterServerClient& master = game.MasterServer();
    master.Configure(MasterServerSettings::Read(game.Settings()));
    master.ListServers(found);
}
