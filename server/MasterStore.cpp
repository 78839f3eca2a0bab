/*
 * Turns each list operation into one or more parameterized SQL statements on the shared database,
 * holding no rows in memory. Statements go through one helper that resets the error text first, so
 * the text belongs to the latest statement. Adding a game or a join request follows the same path:
 * try to renew the existing row, count the live ones against the limit, then insert. The change
 * count describes the last successful statement, so it has to be read before the next one runs.
 */
#include "server/MasterStore.h"

#include <cstdlib>

bool MasterStore::Prepare(std::string& why)
{
    // The primary keys are what the ON CONFLICT clauses further down rely on: one row per address
    // and name, one per host and client.
    bool ok =
        Run("CREATE TABLE IF NOT EXISTS games (address TEXT NOT NULL, name TEXT NOT NULL, players INTEGER "
            "NOT NULL, game_id INTEGER NOT NULL, added BIGINT NOT NULL, last_seen BIGINT NOT NULL, "
            "PRIMARY KEY (address, name))",
            {}) &&
        Run("CREATE TABLE IF NOT EXISTS join_requests (host TEXT NOT NULL, client TEXT NOT NULL, "
            "requested BIGINT NOT NULL, PRIMARY KEY (host, client))",
            {});
    if (!ok)
        why = error;
    return ok;
}

bool MasterStore::Run(const std::string& sql, const std::vector<std::string>& params,
                      std::vector<Database::Row>* rows)
{
    error.clear();
    return db.Execute(sql, params, rows, error);
}

// Returns -1 for a failed query or an empty result. Callers must test for a negative value before
// comparing with a limit, or a failure would look like room to spare.
long MasterStore::Count(const std::string& sql, const std::vector<std::string>& params)
{
    std::vector<Database::Row> rows;
    if (!Run(sql, params, &rows) || rows.empty() || rows[0].empty())
        return -1;
    return std::atol(rows[0][0].c_str());
}

MasterStore::Result MasterStore::AddGame(const Game& game, int64_t since, int maxPerAddress)
{
    std::string now = std::to_string(game.lastSeen);
    std::vector<std::string> renewal = {std::to_string(game.players), std::to_string(game.gameId), now,
                                        game.address, game.name};
    // Renewal comes before the limit check, so an address that is already full can still keep its
    // games alive. The added column stays untouched, which keeps the game's place in the list.
    if (!Run("UPDATE games SET players = $1, game_id = $2, last_seen = $3 WHERE address = $4 AND name = $5",
             renewal))
        return Failed;
    if (db.Changes() > 0)
        return Renewed;
    long listed = Count("SELECT COUNT(*) FROM games WHERE address = $1 AND last_seen >= $2",
                        {game.address, std::to_string(since)});
    if (listed < 0)
        return Failed;
    // With a limit of 8, an address with 7 live games gets its eighth, and one with 8 is refused.
    if (listed >= maxPerAddress)
        return Full;
    // Another program sharing the database may have added the same game in between.
    if (!Run("INSERT INTO games (address, name, players, game_id, added, last_seen) VALUES ($1, $2, $3, $4, "
             "$5, $6) "
             "ON CONFLICT (address, name) DO UPDATE SET players = excluded.players, game_id = "
             "excluded.game_id, "
             "last_seen = excluded.last_seen",
             {game.address, game.name, std::to_string(game.players), std::to_string(game.gameId), now, now}))
        return Failed;
    return Done;
}

long MasterStore::RemoveGames(const std::string& address)
{
    if (!Run("DELETE FROM games WHERE address = $1", {address}))
        return -1;
    // Read now, because the next DELETE replaces the count.
    long removed = db.Changes();
    // A host that is gone has no use for its waiting clients.
    Run("DELETE FROM join_requests WHERE host = $1", {address});
    return removed;
}

bool MasterStore::ListGames(int64_t since, std::vector<Game>& games)
{
    std::vector<Database::Row> rows;
    if (!Run("SELECT address, name, players, game_id, last_seen FROM games WHERE last_seen >= $1 "
             "ORDER BY added, address, name",
             {std::to_string(since)}, &rows))
        return false;
    // Rows are appended, so whatever the caller's vector already held stays in front.
    for (const Database::Row& r : rows)
    {
        if (r.size() < 5)
            continue;
        Game g;
        g.address = r[0];
        g.name = r[1];
        g.players = std::atoi(r[2].c_str());
        g.gameId = std::atoi(r[3].c_str());
        g.lastSeen = std::atoll(r[4].c_str());
        games.push_back(g);
    }
    return true;
}

MasterStore::Result MasterStore::AddJoinRequest(const std::string& host, const std::string& client,
                                                int64_t now, int64_t since, int64_t joinSince, int maxPerHost)
{
    long hosts = Count("SELECT COUNT(*) FROM games WHERE address = $1 AND last_seen >= $2",
                       {host, std::to_string(since)});
    if (hosts < 0)
        return Failed;
    if (hosts == 0)
        return NoHost;
    if (!Run("UPDATE join_requests SET requested = $1 WHERE host = $2 AND client = $3",
             {std::to_string(now), host, client}))
        return Failed;
    // A client that asks again only refreshes its time and takes no second place, even when the
    // host's queue is full.
    if (db.Changes() > 0)
        return Renewed;
    long waiting = Count("SELECT COUNT(*) FROM join_requests WHERE host = $1 AND requested >= $2",
                         {host, std::to_string(joinSince)});
    if (waiting < 0)
        return Failed;
    if (waiting >= maxPerHost)
        return Full;
    if (!Run("INSERT INTO join_requests (host, client, requested) VALUES ($1, $2, $3) "
             "ON CONFLICT (host, client) DO UPDATE SET requested = excluded.requested",
             {host, client, std::to_string(now)}))
        return Failed;
    return Done;
}

bool MasterStore::TakeJoinRequests(const std::string& host, std::vector<std::string>& clients)
{
    std::vector<Database::Row> rows;
    // Deleting and reading in one statement keeps two programs on the same database from both
    // handing out the same client.
    if (!Run("DELETE FROM join_requests WHERE host = $1 RETURNING client", {host}, &rows))
        return false;
    for (const Database::Row& r : rows)
        if (!r.empty())
            clients.push_back(r[0]);
    return true;
}

bool MasterStore::Expire(int64_t gamesBefore, int64_t joinsBefore)
{
    // The strict comparison matches the >= used when listing: a game seen exactly at the bound is
    // still listed and is kept. If the first DELETE fails, the join requests are not touched.
    return Run("DELETE FROM games WHERE last_seen < $1", {std::to_string(gamesBefore)}) &&
           Run("DELETE FROM join_requests WHERE requested < $1", {std::to_string(joinsBefore)});
}
