#pragma once
#include "core/Array.h"
#include "game/GameState.h"
#include "game/net/NetClient.h"
#include "game/net/NetObject.h"
#include "game/net/NetServer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Character;
class ZarnokCharacter;
class ZarnokGame;
namespace Vantor
{
class RemoteClient;
}

// The game's own session on a networked peer: net object 0 on every peer, and the server's or
// client's callback. It brings a joining client up to date, tells who comes and goes, carries
// the game commands, chat, the leave messages, the round clock, the round's outcome and the
// board check at the end of every round, and keeps a lost client's seat (GameSession_seats.cpp).
// The match itself stays the game's: the session reads and changes it through the game's public
// calls. Main thread only.
class GameSession : public NetObject, public NetServerSession::Callback, public NetClientSession::Callback
{
public:
    static constexpr int32_t kNetId = 0;
    // The message kinds (the first 32-bit field of every payload). 10 carries the host's board
    // check, 6 the host's round outcome, 7 a figure's team change and 12 a client's last word on
    // a round that has ended; peers that do not know them ignore them.
    enum Message : int32_t
    {
        kMessageCommand = 0,
        kMessagePlayer = 1,
        kMessageYourSlot = 2,
        kMessageMode = 3,
        kMessageBomb = 4,
        kMessagePlayerLeft = 5,
        kMessageOutcome = 6,
        kMessageTeamChange = 7,
        kMessageChat = 8,
        kMessageLeaving = 9,
        kMessageBoardCheck = 10,
        kMessageTimeLeft = 11,
        kMessageLastWord = 12,
    };
    // Blocks, pickups, players, bombs.
    static constexpr int kBoardCheckFields = 4;
    // A host waits at most this long for a client's last word (a client that never sends one
    // costs each round end this much).
    static constexpr int kLastWordWaitMs = 3000;

    explicit GameSession(ZarnokGame& game) : game(game) {}

    // Registers the session (net id 0) with the process's server or client and becomes its
    // callback; nothing without either.
    void Connect();
    void Disconnect();
    // A new match starts: nothing of the last one's session is carried into it.
    void BeginMatch();

    void OnClientConnected(int clientIndex, Vantor::RemoteClient* record) override;
    void OnClientDisconnected(int clientIndex, Vantor::RemoteClient* record) override;
    void OnConnected(int flags) override;
    void OnDisconnected() override;
    // Any length and any values from any peer: what cannot be right is dropped with a log line.
    void HandleMessage(const uint8_t* bytes, size_t length, int32_t audience) override;
    int GetCreateDataSize() override { return 0; }
    void WriteCreateData(uint8_t*) override {}
    const NetClassInfo* GetClassInfo() override { return nullptr; }

    // A game command to the audience; force sends it even while sending is off.
    void SendGameCommand(int command, int32_t audience, bool force);
    // The command the last message brought, taken by the frame that applies it (CommandNone:
    // none came).
    int32_t TakeArrivedCommand();
    // "name [colour]: text" to every peer and into the own chat log.
    void SendChat(const std::string& text);
    // Ten unreliable leave messages: -1 from the host, the own client id from a client.
    void SendLeave();
    // Host: the round clock's milliseconds left to every peer.
    void SendTimeLeft();
    // Host: the figures' statistics and the results text, before the round's end is announced.
    void SendOutcome(const std::string& resultsText);
    // The host's results of the round being ended (empty until they arrive on a client).
    const std::string& HostResults() const { return hostResults; }
    void ForgetHostResults() { hostResults.clear(); }
    // The board's check values: blocks, pickups, players, bombs.
    std::vector<int32_t> BoardCheck() const;
    // At the end of a round the host holds its check until every client with a figure has had
    // its last word on the round (or kLastWordWaitMs have passed); a client keeps its board as
    // it ended the round and has its last word.
    void TakeBoardCheck();
    // Host: the round has ended and its board check waits for the clients' last words.
    bool BoardCheckHeld() const { return checkHeld; }
    // Host: the held check goes out once nobody is awaited any more, the wait is over, or (when
    // `now` is set) at once.
    void SendHeldBoardCheck(bool now);

    // The host has gone (or the host's level did not come): the frame ends the match.
    bool ConnectionLost() const { return connectionLost; }
    void SetConnectionLost(bool lost) { connectionLost = lost; }

    // Host: a figure's new team and colour to every peer.
    void SendTeamChange(Character* figure);
    // Host: at the round's end the figures nobody came back for leave as a lost client's do.
    void ReleaseHeldSeats();
    // The figure leaves the match: no seat is held for it any more.
    void ForgetFigure(const ZarnokCharacter* figure);

private:
    // This peer's own word goes out even from inside a message handler, which has sending off:
    // the host's (a seat given up, the outcome, a team change, the board check, a notice) and a
    // client's last word on a round.
    void SendEvenFromHandler(const void* bytes, size_t length, int32_t audience, int channel);
    void HandleGameCommand(int32_t command);
    void HandlePlayer(int32_t number, int32_t colour, bool dead, int32_t team, int32_t currentColour);
    void HandleYourSlot(int32_t number, int32_t colour);
    void HandleBomb(const int32_t* fields);
    // False when the line was dropped.
    bool HandleChat(const uint8_t* bytes, size_t length);
    // The host's clock: the round ends this many milliseconds from now. A value no round can
    // have is dropped with a log line.
    void HandleTimeLeft(int32_t milliseconds);
    void HandleLeaving(int32_t clientId);
    void HandleOutcome(const uint8_t* bytes, size_t length);
    void HandleTeamChange(int32_t number, int32_t team, int32_t colour);
    void HandleBoardCheck(int32_t round, const std::vector<int32_t>& hostCheck);
    void SendBoardCheck();
    void HandleLastWord(int32_t sender, int32_t round);
    // Client: what the own figures did in the round that has ended is all told; then the last
    // word, after it on the same reliable channel.
    void SendLastWord();
    // Host: the seat of a client whose connection went is given up (its figure removed and the
    // clients told). The one place a lost client is dealt with.
    void ReleaseSeat(int32_t clientId);
    // Host: a client whose connection was lost without its leave message keeps its seat for the
    // round, its figure played by a skilled computer player ("network" "aiTakesDroppedSeat", on
    // unless false). False when the seat is not held (then it goes).
    bool HoldSeat(Vantor::RemoteClient* record);
    bool TryHoldSeat(Vantor::RemoteClient* record);
    // The held figure of a client joining from the address the lost one had, now owned by it
    // again; null when none is held for that address.
    ZarnokCharacter* ReclaimSeat(Vantor::RemoteClient* record);
    // Every peer's chat log gets the line as it stands.
    void SendNotice(const std::string& text);
    // The control of a joined client's own player: the first player slot.
    std::string ClientControl() const;
    Array<ZarnokCharacter*>& Characters() const;

    ZarnokGame& game;
    bool connectionLost = false;
    // Rounds the host has ended (the board check names them); a client's board as it ended the
    // last round, until the host's check arrives.
    int32_t roundCounter = 0;
    std::vector<int32_t> endCheck;
    // Host: the check of the round that has ended, held for the last words of these clients
    // until checkDue. Client: the round named by the host's last outcome.
    bool checkHeld = false;
    int checkDue = 0;
    std::vector<int32_t> lastWordAwaited;
    int32_t outcomeRound = 0;
    // Host: figures of lost clients played by the computer, with the address they played from
    // (IPv4, network order); and the clients that said they were leaving.
    struct HeldSeat
    {
        ZarnokCharacter* figure = nullptr;
        uint32_t address = 0;
    };
    std::vector<HeldSeat> heldSeats;
    std::vector<int32_t> leavingClients;
    std::map<int32_t, uint32_t> clientAddresses;
    // A command from the network, kept until the frame applies it.
    int32_t arrivedCommand = CommandNone;
    std::string hostResults;
};
