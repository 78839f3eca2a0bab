// The host keeps a lost client's seat: its figure is played by a skilled computer player until
// the client comes back from the same address or the round ends.
#include "core/Log.h"
#include "engine/net/RDPConnection.h"
#include "engine/net/RemoteClient.h"
#include "game/GameSession.h"
#include "game/ZarnokGame.h"
#include "game/actors/NetworkController.h"
#include "game/actors/SkilledAIController.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/net/Envelope.h"
#include "game/net/NetServer.h"

#include <algorithm>
#include <cstring>

namespace
{
const size_t kMaxNotice = 256;

uint32_t AddressOf(const Vantor::RemoteClient* record)
{
    return record && record->connection ? record->connection->GetRemoteAddress().sin_addr.s_addr : 0u;
}
} // namespace

bool GameSession::HoldSeat(Vantor::RemoteClient* record)
{
    bool held = TryHoldSeat(record);
    // The address kept from the join goes only after TryHoldSeat has had its chance to read it,
    // and it goes on every outcome, whether the seat is held or not.
    clientAddresses.erase(record->clientId);
    return held;
}

bool GameSession::TryHoldSeat(Vantor::RemoteClient* record)
{
    NetServer* server = NetServer::Get();
    // A client that said it was leaving gets no held seat. Its entry is used up here, ahead of the
    // other refusals, so it is gone from the list even when the setting is off or the match is
    // over.
    auto leaving = std::find(leavingClients.begin(), leavingClients.end(), record->clientId);
    if (leaving != leavingClients.end())
    {
        leavingClients.erase(leaving);
        return false;
    }
    if (!game.Preferences().AiTakesDroppedSeat() || !server || game.GetState() == MatchOver)
        return false;
    ZarnokCharacter* figure = nullptr;
    for (ZarnokCharacter* f : Characters())
        if (f->GetOwner() == record->clientId)
            figure = f;
    if (!figure)
        return false;

    const int level = game.Preferences().SkilledAiLevel();
    // The figure's controller is swapped in place: the old one is deleted, so the pointer has to
    // be replaced before anything else uses the figure.
    delete figure->controller;
    figure->controller = new SkilledAIController(level);
    // With the host as owner, a search by the lost client's id no longer finds this figure; from
    // here on the heldSeats entry is what ties it to that client.
    figure->SetOwner(server->LocalPeerId());
    auto known = clientAddresses.find(record->clientId);
    // The address noted at the join comes first, because the lost connection may no longer tell
    // it; the record is asked only when none was noted.
    heldSeats.push_back(HeldSeat{figure, known != clientAddresses.end() ? known->second : AddressOf(record)});
    WriteLog("Host: client %i lost its connection; a computer player plays %i until it comes back\n",
             record->clientId, figure->Number());
    SendNotice(figure->colourName + " lost the connection: a computer player takes the seat");
    return true;
}

ZarnokCharacter* GameSession::ReclaimSeat(Vantor::RemoteClient* record)
{
    uint32_t address = AddressOf(record);
    // A connection that has gone no longer knows its peer: the address is kept from the join.
    clientAddresses[record->clientId] = address;
    // Seats are tried in the order they were lost, and one join takes one seat. With seats held
    // for addresses A, B, A, a client joining from A gets the first and leaves B, A for later
    // joins.
    for (size_t i = 0; i < heldSeats.size(); ++i)
    {
        if (heldSeats[i].address != address)
            continue;
        ZarnokCharacter* figure = heldSeats[i].figure;
        heldSeats.erase(heldSeats.begin() + static_cast<long>(i));
        delete figure->controller;
        figure->controller = new NetworkController();
        figure->SetOwner(record->clientId);
        WriteLog("Host: client %i takes player %i back from the computer\n", record->clientId,
                 figure->Number());
        SendNotice(figure->colourName + " is back");
        return figure;
    }
    return nullptr;
}

void GameSession::ReleaseHeldSeats()
{
    while (!heldSeats.empty())
    {
        ZarnokCharacter* figure = heldSeats.back().figure;
        // The entry is popped before the figure is removed, and the loop looks at heldSeats afresh
        // on every turn, so ForgetFigure may change the list meanwhile without harm to the loop.
        heldSeats.pop_back();
        // Clients are told the index, not the number, so it has to be looked up while the figure
        // is still in the list, and anew for each figure, since an earlier removal can shift it.
        int index = Characters().Find(figure);
        if (index < 0)
            continue;
        WriteLog("Host: nobody came back for player %i; it leaves the match\n", figure->Number());
        int32_t fields[2] = {kMessagePlayerLeft, index};
        uint8_t m[8];
        WriteU32(m, static_cast<uint32_t>(fields[0]));
        WriteU32(m + 4, static_cast<uint32_t>(fields[1]));
        game.RemoveCharacter(figure);
        SendEvenFromHandler(m, sizeof(m), 2, 0);
    }
}

void GameSession::ForgetFigure(const ZarnokCharacter* figure)
{
    // Only the pointer is compared, the figure itself is not touched. A figure without a held seat
    // changes nothing.
    heldSeats.erase(std::remove_if(heldSeats.begin(), heldSeats.end(),
                                   [figure](const HeldSeat& h) { return h.figure == figure; }),
                    heldSeats.end());
}

void GameSession::SendNotice(const std::string& text)
{
    std::string line = text.substr(0, kMaxNotice);
    // The length counts the closing zero, which is sent too: "Red is back" has 11 characters, so n
    // is 12 and the message 20 bytes with its two leading fields.
    size_t n = line.size() + 1;
    std::vector<uint8_t> m(8 + n);
    WriteU32(&m[0], static_cast<uint32_t>(kMessageChat));
    WriteU32(&m[4], static_cast<uint32_t>(n));
    std::memcpy(&m[8], line.c_str(), n);
    SendEvenFromHandler(m.data(), m.size(), 2, 0);
    game.GetMenu().AddChatLine(line);
}
