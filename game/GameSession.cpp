// The game's own session messages (net object 0): bringing a joining client up to date, the
// players coming and going, game commands, chat, leaving, the round clock and the board check
// at the end of every round.
#include "game/GameSession.h"

#include "core/Log.h"
#include "engine/net/RDPConnection.h"
#include "engine/net/RemoteClient.h"
#include "game/ZarnokGame.h"
#include "game/actors/Bomb.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokController.h"
#include "game/net/Envelope.h"
#include "game/net/NetworkRole.h"
#include "game/world/ActorMgr.h"
#include "game/world/BoardDigest.h"
#include "game/world/PickUp.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
const int kMaxPlayers = 6;
const size_t kMaxChatLine = 256;
const size_t kMaxResultsText = 512;
const int kLeaveRepeats = 10;
const int kReliable = 0;
const int kUnreliable = 1;
const int32_t kToServer = 0;
const int32_t kToAll = 2;

std::vector<uint8_t> Encode(std::initializer_list<int32_t> fields)
{
    std::vector<uint8_t> out(fields.size() * 4);
    size_t at = 0;
    for (int32_t f : fields)
    {
        WriteU32(&out[at], static_cast<uint32_t>(f));
        at += 4;
    }
    return out;
}

} // namespace

void GameSession::Connect()
{
    NetExtension* peer = nullptr;
    if (NetServer* server = NetServer::Get())
    {
        server->SetCallback(this);
        peer = server;
    }
    else if (NetClient* client = NetClient::Get())
    {
        client->SetCallback(this);
        peer = client;
    }
    if (!peer)
        return;
    if (GetHome() != peer)
        peer->Register(this, false, false);
    SetNetId(kNetId);
}

void GameSession::Disconnect()
{
    if (NetServer* server = NetServer::Get())
        server->SetCallback(nullptr);
    if (NetClient* client = NetClient::Get())
        client->SetCallback(nullptr);
    if (NetExtension* home = GetHome())
        home->Unregister(this);
}

Array<ZarnokCharacter*>& GameSession::Characters() const
{
    return game.GetCharacters();
}

void GameSession::BeginMatch()
{
    arrivedCommand = CommandNone;
    hostResults.clear();
    // A check the last match held when it ended has nobody left to go to.
    checkHeld = false;
    lastWordAwaited.clear();
    outcomeRound = 0;
}

int32_t GameSession::TakeArrivedCommand()
{
    const int32_t command = arrivedCommand;
    arrivedCommand = CommandNone;
    return command;
}

void GameSession::SendGameCommand(int command, int32_t audience, bool force)
{
    SendingScope sending(*this, force || sendEnabled);
    std::vector<uint8_t> m = Encode({kMessageCommand, command});
    SendToAll(m.data(), m.size(), audience, kReliable);
}

void GameSession::SendEvenFromHandler(const void* bytes, size_t length, int32_t audience, int channel)
{
    SendingScope sending(*this, true);
    SendToAll(bytes, length, audience, channel);
}

void GameSession::OnClientConnected(int clientIndex, Vantor::RemoteClient* record)
{
    if (!record)
        return;
    // A lost client back from its address takes its figure back from the computer.
    ZarnokCharacter* returning = ReclaimSeat(record);
    if (!returning && Characters().count >= kMaxPlayers)
        return;
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    if (board)
        board->SendMapTo(clientIndex);

    int modeIndex = game.Modes().Find(game.CurrentMode());
    std::vector<uint8_t> m = Encode({kMessageMode, modeIndex});
    SendToClient(m.data(), m.size(), clientIndex, kReliable);

    bool numberUsed[kMaxPlayers] = {};
    bool colourUsed[kMaxPlayers] = {};
    for (ZarnokCharacter* f : Characters())
    {
        if (f == returning)
            continue;
        std::vector<uint8_t> player = Encode({kMessagePlayer, f->Number(), f->colourIndex,
                                              f->IsDead() ? 1 : 0, f->Team(), f->currentColourIndex});
        SendToClient(player.data(), player.size(), clientIndex, kReliable);
        if (f->Number() >= 0 && f->Number() < kMaxPlayers)
            numberUsed[f->Number()] = true;
        if (f->colourIndex >= 0 && f->colourIndex < kMaxPlayers)
            colourUsed[f->colourIndex] = true;
    }
    int number = 0;
    while (number < kMaxPlayers && numberUsed[number])
        ++number;
    int colour = 0;
    while (colour < kMaxPlayers && colourUsed[colour])
        ++colour;
    if (returning)
    {
        number = returning->Number();
        colour = returning->colourIndex;
    }
    // Fewer than six figures leave at least one number and one colour free.
    std::vector<uint8_t> slot = Encode({kMessageYourSlot, number, colour});
    SendToClient(slot.data(), slot.size(), clientIndex, kReliable);

    if (returning)
    {
        // Its new figure on the client starts alive: one out of this round is told so.
        std::vector<uint8_t> out = Encode({ZarnokCharacter::kMessageOut});
        if (returning->IsDead())
            returning->SendToClient(out.data(), out.size(), clientIndex, kReliable);
    }
    else
    {
        ZarnokCharacter* newcomer = game.AddRemotePlayer(colour, number);
        newcomer->SetOwner(record->clientId);
        std::vector<uint8_t> joined =
            Encode({kMessagePlayer, newcomer->Number(), newcomer->colourIndex, newcomer->IsDead() ? 1 : 0,
                    newcomer->Team(), newcomer->currentColourIndex});
        SendToAllExcept(joined.data(), joined.size(), clientIndex, kReliable);
    }

    if (ActorMgr* actors = GetActorMgr())
        for (Actor* a : actors->Layer(ActorMgr::kBombs))
        {
            if (a->Kind() != kKindBomb)
                continue;
            Bomb* b = static_cast<Bomb*>(a);
            Tile* t = b->GetTile();
            if (!t)
                continue;
            int ownerIndex = b->Owner() ? Characters().Find(b->Owner()) : -1;
            std::vector<uint8_t> bomb =
                Encode({kMessageBomb, ownerIndex, b->Fuse(), b->Exploded() ? 1 : 0, t->col, t->row,
                        b->KickDx(), b->KickDz(), b->GetNetId(), b->Range()});
            SendToClient(bomb.data(), bomb.size(), clientIndex, kReliable);
        }

    std::vector<uint8_t> command = Encode({kMessageCommand, game.GetState()});
    SendToClient(command.data(), command.size(), clientIndex, kReliable);

    for (ZarnokCharacter* c : Characters())
        c->SendState(true);
}

void GameSession::OnClientDisconnected(int, Vantor::RemoteClient* record)
{
    // A client that is gone has nothing more to tell.
    if (record)
        lastWordAwaited.erase(std::remove(lastWordAwaited.begin(), lastWordAwaited.end(), record->clientId),
                              lastWordAwaited.end());
    if (record && !HoldSeat(record))
        ReleaseSeat(record->clientId);
}

void GameSession::ReleaseSeat(int32_t clientId)
{
    for (int i = 0; i < Characters().count; ++i)
    {
        ZarnokCharacter* f = Characters()[i];
        if (f->GetOwner() != clientId)
            continue;
        WriteLog("Host: client %i is gone; its player %i leaves the match\n", clientId, f->Number());
        std::vector<uint8_t> m = Encode({kMessagePlayerLeft, i});
        game.RemoveCharacter(f);
        SendEvenFromHandler(m.data(), m.size(), kToAll, kReliable);
        return;
    }
    // A client without a player left: the listing's player count is renewed.
    game.RenewMasterServerEntry();
}

void GameSession::OnConnected(int)
{
}

void GameSession::OnDisconnected()
{
    connectionLost = true;
}

void GameSession::HandleMessage(const uint8_t* bytes, size_t length, int32_t audience)
{
    // Whatever the handler changes is not echoed back out (the dispatcher switches sending off
    // too; a direct call gets the same).
    SendingScope quiet(*this, false);
    NetServer* server = NetServer::Get();
    // What the host drops as malformed is not passed on for every other client to drop again.
    auto refuse = [server]
    {
        if (server)
            server->RefuseRelay();
    };
    if (!IsAudience(audience) || !bytes || length < 4)
    {
        if (length < 4)
        {
            WriteLog("Game message of %zu bytes has no kind; dropped\n", length);
            refuse();
        }
        return;
    }
    int32_t kind = ReadI32(bytes);
    // Only the host tells peers who plays, what lies where and how late it is.
    if (server && (kind == kMessagePlayer || kind == kMessageYourSlot || kind == kMessageMode ||
                   kind == kMessageBomb || kind == kMessagePlayerLeft || kind == kMessageTimeLeft ||
                   kind == kMessageBoardCheck || kind == kMessageOutcome || kind == kMessageTeamChange))
    {
        WriteLog("Game message %i comes only from the host; a client's copy is dropped\n", kind);
        server->RefuseRelay();
        return;
    }
    auto need = [&](size_t bytesNeeded)
    {
        if (length >= bytesNeeded)
            return true;
        WriteLog("Game message %i of %zu bytes is too short (%zu); dropped\n", kind, length, bytesNeeded);
        refuse();
        return false;
    };
    switch (kind)
    {
    case kMessageCommand:
        if (need(8))
            HandleGameCommand(ReadI32(bytes + 4));
        break;
    case kMessagePlayer:
        if (need(24))
            HandlePlayer(ReadI32(bytes + 4), ReadI32(bytes + 8), ReadI32(bytes + 12) != 0,
                         ReadI32(bytes + 16), ReadI32(bytes + 20));
        break;
    case kMessageYourSlot:
        if (need(12))
            HandleYourSlot(ReadI32(bytes + 4), ReadI32(bytes + 8));
        break;
    case kMessageMode:
        if (need(8))
        {
            int32_t index = ReadI32(bytes + 4);
            if (index >= 0 && index < game.Modes().count)
                game.SetGameMode(game.Modes()[index]);
            else
                WriteLog("Game message: no game mode %i; dropped\n", index);
        }
        break;
    case kMessageBomb:
        if (need(40))
        {
            int32_t f[9];
            for (int i = 0; i < 9; ++i)
                f[i] = ReadI32(bytes + 4 + 4 * i);
            HandleBomb(f);
        }
        break;
    case kMessagePlayerLeft:
        if (need(8))
        {
            int32_t index = ReadI32(bytes + 4);
            if (index >= 0 && index < Characters().count)
                game.RemoveCharacter(Characters()[index]);
            else
                WriteLog("Game message: no player %i to remove; dropped\n", index);
        }
        break;
    case kMessageOutcome:
        if (need(16))
            HandleOutcome(bytes, length);
        break;
    case kMessageTeamChange:
        if (need(16))
            HandleTeamChange(ReadI32(bytes + 4), ReadI32(bytes + 8), ReadI32(bytes + 12));
        break;
    case kMessageChat:
        if (need(8) && !HandleChat(bytes, length))
            refuse();
        break;
    case kMessageLeaving:
        if (need(8))
            HandleLeaving(ReadI32(bytes + 4));
        break;
    case kMessageBoardCheck:
        if (need(8 + 4 * kBoardCheckFields))
        {
            std::vector<int32_t> fields(kBoardCheckFields);
            for (int i = 0; i < kBoardCheckFields; ++i)
                fields[i] = ReadI32(bytes + 8 + 4 * i);
            HandleBoardCheck(ReadI32(bytes + 4), fields);
        }
        break;
    case kMessageTimeLeft:
        if (need(8))
            HandleTimeLeft(ReadI32(bytes + 4));
        break;
    case kMessageLastWord:
        // Meant for the host alone; nothing for the other clients to hear.
        if (server && need(8))
        {
            HandleLastWord(server->CurrentSender(), ReadI32(bytes + 4));
            server->RefuseRelay();
        }
        break;
    default:
        // Kinds this game does not speak are ignored, as peers of other versions expect.
        break;
    }
}

void GameSession::HandleGameCommand(int32_t command)
{
    // A command may end or start a round, load a board or close the network: none of that may
    // run under the session's message loop. It is applied by the frame before the next message.
    arrivedCommand = command;
    if (NetExtension* home = GetHome())
        home->HoldMessages();
}

void GameSession::SendOutcome(const std::string& resultsText)
{
    if (!NetServer::Get())
        return;
    std::vector<int32_t> fields = {kMessageOutcome, roundCounter + 1, Characters().count};
    for (ZarnokCharacter* f : Characters())
    {
        for (int32_t v : {f->Number(), f->wins, f->kills, f->pickupsCollected, f->deaths, f->suicides,
                          f->IsDead() ? 1 : 0, f->Team(), f->currentColourIndex})
            fields.push_back(v);
    }
    std::string text = resultsText.substr(0, kMaxResultsText);
    fields.push_back(static_cast<int32_t>(text.size() + 1));
    std::vector<uint8_t> m(fields.size() * 4);
    for (size_t i = 0; i < fields.size(); ++i)
        WriteU32(&m[i * 4], static_cast<uint32_t>(fields[i]));
    m.insert(m.end(), text.begin(), text.end());
    m.push_back(0);
    SendEvenFromHandler(m.data(), m.size(), kToAll, kReliable);
}

void GameSession::HandleOutcome(const uint8_t* bytes, size_t length)
{
    outcomeRound = ReadI32(bytes + 4);
    const int32_t count = ReadI32(bytes + 8);
    const size_t figureBytes = 9 * 4;
    if (count < 0 || count > kMaxPlayers || length < 16 + figureBytes * static_cast<size_t>(count))
    {
        WriteLog("Game message: round outcome of %i players in %zu bytes; dropped\n", count, length);
        return;
    }
    const uint8_t* at = bytes + 12;
    const size_t textAt = 16 + figureBytes * static_cast<size_t>(count);
    const int32_t n = ReadI32(at + figureBytes * static_cast<size_t>(count));
    if (n < 1 || static_cast<size_t>(n) > length - textAt || static_cast<size_t>(n) > kMaxResultsText + 1 ||
        bytes[textAt + n - 1] != 0)
    {
        WriteLog("Game message: round outcome text of %i bytes in %zu; dropped\n", n, length);
        return;
    }
    for (int32_t i = 0; i < count; ++i, at += figureBytes)
    {
        int32_t v[9];
        for (int k = 0; k < 9; ++k)
            v[k] = ReadI32(at + 4 * k);
        for (ZarnokCharacter* f : Characters())
        {
            if (f->Number() != v[0])
                continue;
            f->wins = v[1];
            f->kills = v[2];
            f->pickupsCollected = v[3];
            f->deaths = v[4];
            f->suicides = v[5];
            // The host's word on who is out: a figure it took out is out here too, without
            // the death's show (the out message may still be on its way).
            if (v[6] != 0 && !f->IsDead())
            {
                f->Detach();
                f->health = 0;
            }
            HandleTeamChange(v[0], v[7], v[8]);
        }
    }
    hostResults.assign(reinterpret_cast<const char*>(bytes + textAt), static_cast<size_t>(n - 1));
}

void GameSession::HandleTeamChange(int32_t number, int32_t team, int32_t colour)
{
    if (team < 0 || team >= kMaxPlayers || colour < 0 || colour >= kMaxPlayers)
    {
        WriteLog("Game message: team %i, colour %i is not a player slot; dropped\n", team, colour);
        return;
    }
    for (ZarnokCharacter* f : Characters())
    {
        if (f->Number() != number)
            continue;
        if (f->Team() != team)
            game.TagTeam().ChangeTeam(f, team);
        if (f->currentColourIndex != colour)
            f->SetColour(colour);
        return;
    }
}

void GameSession::SendTeamChange(Character* c)
{
    if (!NetServer::Get() || !c)
        return;
    auto* f = static_cast<ZarnokCharacter*>(c);
    std::vector<uint8_t> m = Encode({kMessageTeamChange, f->Number(), f->Team(), f->currentColourIndex});
    SendEvenFromHandler(m.data(), m.size(), kToAll, kReliable);
}

void GameSession::HandlePlayer(int32_t number, int32_t colour, bool dead, int32_t team, int32_t currentColour)
{
    if (number < 0 || number >= kMaxPlayers || colour < 0 || colour >= kMaxPlayers)
    {
        WriteLog("Game message: player %i with colour %i is not a player slot; dropped\n", number, colour);
        return;
    }
    if (Characters().count >= kMaxPlayers)
    {
        WriteLog("Game message: a seventh player is not added\n");
        return;
    }
    for (ZarnokCharacter* c : Characters())
        if (c->Number() == number)
        {
            WriteLog("Game message: player %i exists already; dropped\n", number);
            return;
        }
    ZarnokCharacter* f = game.AddRemotePlayer(colour, number);
    if (dead)
    {
        // Every peer knows already that this figure is out; nothing about it is sent again.
        // A joiner's figures stand on no tile until their state arrives, and a hit needs one:
        // the figure is out all the same, without the death's show.
        SendingScope quiet(*f, false);
        if (!f->Hit(nullptr))
            f->health = 0;
    }
    f->teamTag.SetTeam(team);
    f->SetColour(currentColour);
}

void GameSession::HandleYourSlot(int32_t number, int32_t colour)
{
    if (number < 0 || number >= kMaxPlayers || colour < 0 || colour >= kMaxPlayers)
    {
        WriteLog("Game message: slot %i, colour %i is not a player slot; dropped\n", number, colour);
        return;
    }
    for (ZarnokCharacter* c : Characters())
        if (c->Number() == number)
        {
            WriteLog("Game message: player %i exists already; my slot is dropped\n", number);
            return;
        }
    std::string control = ClientControl();
    Character* mine = game.AddPlayerByControl(control, colour, number);
    if (!mine)
    {
        WriteLog("Game message: control \"%s\" plays nobody; playing the left keyboard half\n",
                 control.c_str());
        game.AddKeyboardPlayer(colour, false, number);
    }
}

void GameSession::HandleBomb(const int32_t* f)
{
    const int32_t ownerIndex = f[0], fuse = f[1], exploded = f[2], col = f[3], row = f[4], dx = f[5],
                  dz = f[6], netId = f[7], range = f[8];
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    Tile* tile = board ? board->GetTile(col, row) : nullptr;
    bool unitKick =
        (dx == 0 && dz == 0) || (dx == 0 && (dz == 1 || dz == -1)) || (dz == 0 && (dx == 1 || dx == -1));
    if (!tile || ownerIndex < -1 || ownerIndex >= Characters().count || !unitKick || range < 1 ||
        range > ZarnokCharacter::kMaxFlameRange || fuse < 0 || fuse > ZarnokCharacter::kMaxFuse ||
        netId <= NetServerSession::kFirstObjectId)
    {
        WriteLog("Game message: bomb (owner %i, tile %i,%i, kick %i,%i, id %i, range %i) is not possible; "
                 "dropped\n",
                 ownerIndex, col, row, dx, dz, netId, range);
        return;
    }
    // Two objects under one id would take each other's messages.
    if (NetClient* client = NetClient::Get(); client && client->FindObject(netId))
    {
        WriteLog("Game message: bomb %i exists already; dropped\n", netId);
        return;
    }
    ZarnokCharacter* owner = ownerIndex >= 0 ? Characters()[ownerIndex] : nullptr;
    if (ActorMgr* actors = GetActorMgr())
        if (Bomb* bomb = actors->Make<Bomb>(ActorMgr::kBombs, owner, tile, fuse, range, netId, false))
            bomb->RestoreState(exploded != 0, dx, dz);
}

void GameSession::HandleTimeLeft(int32_t milliseconds)
{
    // No round lasts longer than the longest time limit; beyond it the clock would overflow.
    const int64_t longest = int64_t(MatchOptions::kMaxTimeLimit) * 60000;
    const int64_t end = int64_t(game.Now()) + milliseconds;
    if (milliseconds < -longest || milliseconds > longest || end < INT_MIN || end > INT_MAX)
    {
        WriteLog("Game message: %i ms left in the round is not possible; dropped\n", milliseconds);
        return;
    }
    game.SetRoundEndTime(static_cast<int>(end));
}

bool GameSession::HandleChat(const uint8_t* bytes, size_t length)
{
    int32_t n = ReadI32(bytes + 4);
    if (n < 1 || static_cast<size_t>(n) > length - 8 || static_cast<size_t>(n) > kMaxChatLine + 1 ||
        bytes[8 + n - 1] != 0)
    {
        WriteLog("Game message: chat of %i bytes in %zu (at most %zu, ending in a zero); dropped\n", n,
                 length, kMaxChatLine + 1);
        return false;
    }
    game.GetMenu().AddChatLine(std::string(reinterpret_cast<const char*>(bytes + 8)));
    return true;
}

void GameSession::HandleLeaving(int32_t clientId)
{
    if (NetServer* server = NetServer::Get())
    {
        // The connection the message came on is the only one it may close.
        int32_t sender = server->CurrentSender();
        if (clientId == -1 || clientId != sender)
        {
            WriteLog("Game message: client %i asked to disconnect %i; only its own leave counts\n", sender,
                     clientId);
            // Passed on, a forged host's leave would end the match on every other client.
            server->RefuseRelay();
            return;
        }
        // A client that says it leaves gives its seat up: no computer player keeps it.
        if (std::find(leavingClients.begin(), leavingClients.end(), sender) == leavingClients.end())
            leavingClients.push_back(sender);
        for (int i = 0; i < server->GetClientCount(); ++i)
            if (Vantor::RemoteClient* c = server->GetClient(i))
                if (c->clientId == sender && c->connection)
                    c->connection->Disconnect();
        return;
    }
    if (clientId == -1 && !connectionLost)
    {
        WriteLog("The host has left the game\n");
        connectionLost = true;
    }
}

void GameSession::SendChat(const std::string& text)
{
    std::string colour = "Unknown";
    for (ZarnokCharacter* c : Characters())
        if (c->controller && c->controller->IsLocalInput())
        {
            colour = c->colourName;
            break;
        }
    char line[kMaxChatLine + 1];
    std::snprintf(line, sizeof(line), "%s [%s]: %s", game.Preferences().ClientName().c_str(), colour.c_str(),
                  text.c_str());
    size_t n = std::strlen(line) + 1;
    std::vector<uint8_t> m = Encode({kMessageChat, static_cast<int32_t>(n)});
    m.insert(m.end(), line, line + n);
    SendToAll(m.data(), m.size(), kToAll, kReliable);
    game.GetMenu().AddChatLine(line);
}

void GameSession::SendLeave()
{
    int32_t id = -1;
    int32_t audience = kToAll;
    if (!NetServer::Get())
    {
        NetClient* client = NetClient::Get();
        if (!client)
            return;
        id = client->LocalPeerId();
        audience = kToServer;
    }
    std::vector<uint8_t> m = Encode({kMessageLeaving, id});
    for (int i = 0; i < kLeaveRepeats; ++i)
        SendToAll(m.data(), m.size(), audience, kUnreliable);
}

void GameSession::SendTimeLeft()
{
    if (!NetServer::Get())
        return;
    std::vector<uint8_t> m = Encode({kMessageTimeLeft, game.RoundEndTime() - static_cast<int>(game.Now())});
    SendToAll(m.data(), m.size(), kToAll, kUnreliable);
}

std::vector<int32_t> GameSession::BoardCheck() const
{
    // Blocks, pickups (with their kinds), figures (out or not, and where the out ones stood is
    // nowhere), bombs (tile and range). Living figures keep walking on the results page and
    // their positions travel unreliably, so their tiles are not part of the check.
    BoardHash blocks, pickups, figures, bombs;
    HashBoardTiles(blocks, pickups);
    for (ZarnokCharacter* c : Characters())
    {
        figures.Add(c->Number());
        figures.Add(c->IsDead() ? 1 : 0);
    }
    if (ActorMgr* actors = GetActorMgr())
    {
        std::vector<std::pair<int, int>> lying;
        for (Actor* a : actors->Layer(ActorMgr::kBombs))
        {
            if (a->Kind() != kKindBomb)
                continue;
            const Bomb* b = static_cast<const Bomb*>(a);
            // A bomb dropped here still waits for the host's net id, and its drop is told only
            // once the id comes: the host has not heard of it.
            if (IsClientRole() && b->GetNetId() == -1)
                continue;
            if (const Tile* t = b->GetTile())
                lying.push_back({t->row * 1024 + t->col, b->Range()});
        }
        // The actor list's order differs between peers; the board does not.
        std::sort(lying.begin(), lying.end());
        for (auto& b : lying)
        {
            bombs.Add(b.first);
            bombs.Add(b.second);
        }
    }
    return {static_cast<int32_t>(blocks.h), static_cast<int32_t>(pickups.h), static_cast<int32_t>(figures.h),
            static_cast<int32_t>(bombs.h)};
}

void GameSession::SendBoardCheck()
{
    std::vector<int32_t> check = BoardCheck();
    std::vector<uint8_t> m =
        Encode({kMessageBoardCheck, roundCounter, check[0], check[1], check[2], check[3]});
    SendEvenFromHandler(m.data(), m.size(), kToAll, kReliable);
}

void GameSession::TakeBoardCheck()
{
    if (NetServer* server = NetServer::Get())
    {
        ++roundCounter;
        // A client's figures go on acting until the round's end reaches it, and what they did
        // (a bomb, a pickup taken) reaches this board later still: the check waits for each
        // client's word that it has told everything.
        lastWordAwaited.clear();
        for (int i = 0; i < server->GetClientCount(); ++i)
            if (Vantor::RemoteClient* record = server->GetClient(i))
                for (ZarnokCharacter* f : Characters())
                    if (f->GetOwner() == record->clientId)
                    {
                        lastWordAwaited.push_back(record->clientId);
                        break;
                    }
        checkHeld = true;
        checkDue = static_cast<int>(game.Now()) + kLastWordWaitMs;
        SendHeldBoardCheck(false);
    }
    else if (NetClient::Get())
    {
        // The board as this peer ended the round; the host's check may come before or after.
        endCheck = BoardCheck();
        SendLastWord();
    }
}

void GameSession::SendHeldBoardCheck(bool now)
{
    if (!checkHeld)
        return;
    const bool late = static_cast<int>(game.Now()) - checkDue >= 0;
    if (!now && !late && !lastWordAwaited.empty())
        return;
    if (late && !lastWordAwaited.empty())
    {
        std::string missing;
        for (int32_t id : lastWordAwaited)
            missing += (missing.empty() ? "" : ", ") + std::to_string(id);
        WriteLog("Host: no last word on round %i from client %s within %i ms; its board check goes out "
                 "without it\n",
                 roundCounter, missing.c_str(), kLastWordWaitMs);
    }
    checkHeld = false;
    lastWordAwaited.clear();
    SendBoardCheck();
}

void GameSession::HandleLastWord(int32_t sender, int32_t round)
{
    // A word on an earlier round (one whose wait ran out) says nothing about this one.
    if (!checkHeld || round != roundCounter)
        return;
    lastWordAwaited.erase(std::remove(lastWordAwaited.begin(), lastWordAwaited.end(), sender),
                          lastWordAwaited.end());
}

void GameSession::SendLastWord()
{
    NetClient* client = NetClient::Get();
    if (!client)
        return;
    // A bomb still waiting for its net id was never told to the host, and its drop would be
    // told after this word, on a board whose round has ended or on the next one: it is not told
    // at all (it lies here until the next round clears the board, and the check leaves it out).
    if (ActorMgr* actors = GetActorMgr())
        for (Actor* a : actors->Layer(ActorMgr::kBombs))
            if (a->Kind() == kKindBomb)
                if (Bomb* b = static_cast<Bomb*>(a); b->GetNetId() == -1 && b->GetHome() == client)
                    client->Unregister(b);
    // Positions travel unreliably: where the own figures stopped (and the pickups they took
    // there) goes reliably, ahead of the word.
    for (ZarnokCharacter* f : Characters())
        if (f->IsOwnedLocally() && !f->IsDead())
            f->SendState(true);
    std::vector<uint8_t> m = Encode({kMessageLastWord, outcomeRound});
    SendEvenFromHandler(m.data(), m.size(), kToServer, kReliable);
}

void GameSession::HandleBoardCheck(int32_t round, const std::vector<int32_t>& hostCheck)
{
    // Everything the host decided before it sent the check came first on the same reliable
    // channel, so this peer's board now is the host's board then. Either moment counts: the
    // own figures may still have moved here in the ticks between the two round ends.
    std::vector<int32_t> local = BoardCheck();
    if (endCheck == hostCheck)
        local = endCheck;
    endCheck.clear();
    static const char* const parts[kBoardCheckFields] = {"blocks", "pickups", "players", "bombs"};
    std::string differ;
    for (int i = 0; i < kBoardCheckFields; ++i)
        if (local[i] != hostCheck[i])
            differ += differ.empty() ? parts[i] : std::string(", ") + parts[i];
    if (differ.empty())
        WriteLog("board in step (round %i)\n", round);
    else
        WriteLog("board out of step with the host (round %i): %s differ\n", round, differ.c_str());
}

std::string GameSession::ClientControl() const
{
    if (!game.Options().slots[0].empty() && game.Options().slots[0] != "None")
        return game.Options().slots[0];
    std::string control = game.Preferences().PlayerControl(0);
    return control.empty() ? "Left Keyboard" : control;
}
