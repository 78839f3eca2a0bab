#pragma once
#include "server/Database.h"

#include <cstdint>
#include <string>
#include <vector>

// The list of hosted games and the join requests waiting for their hosts, kept in a Database so
// that the list survives a restart and several programs can share it. Times are milliseconds of
// the caller's clock. Addresses are dotted quads, always the address a request came from (or,
// for a join, a host's listed address), never one a requester merely names as its own.
class MasterStore
{
public:
    struct Game
    {
        std::string address;
        std::string name;
        int players = 0;
        int gameId = 0;
        int64_t lastSeen = 0;
    };

    enum Result
    {
        Done,
        Renewed,
        Full,
        NoHost,
        Failed,
    };

    explicit MasterStore(Database& db) : db(db) {}

    // Creates the tables when missing. False when the database refuses.
    bool Prepare(std::string& error);
    // Adds the game, or renews it (players, game id, time) when this address already lists one
    // of that name; Full when the address already has `maxPerAddress` others seen at `since` or
    // later (games gone stale do not count, whether or not they were expired yet).
    Result AddGame(const Game& game, int64_t since, int maxPerAddress);
    // Removes every game the address listed; how many (-1 on failure).
    long RemoveGames(const std::string& address);
    // Every game seen at `since` or later, oldest registration first.
    bool ListGames(int64_t since, std::vector<Game>& games);
    // Keeps `client`'s wish to join the game host at `host` until the host takes it: NoHost when
    // the host lists no game seen since `since`, Full at `maxPerHost` clients waiting since
    // `joinSince` or later, Renewed when that client already waits.
    Result AddJoinRequest(const std::string& host, const std::string& client, int64_t now, int64_t since,
                          int64_t joinSince, int maxPerHost);
    // Removes and returns the clients waiting for the host.
    bool TakeJoinRequests(const std::string& host, std::vector<std::string>& clients);
    // Forgets games last seen before `gamesBefore` and join requests made before `joinsBefore`.
    bool Expire(int64_t gamesBefore, int64_t joinsBefore);

    const std::string& LastError() const { return error; }

private:
    bool Run(const std::string& sql, const std::vector<std::string>& params,
             std::vector<Database::Row>* rows = nullptr);
    long Count(const std::string& sql, const std::vector<std::string>& params);

    Database& db;
    std::string error;
};
