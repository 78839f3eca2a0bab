#pragma once
#include "server/Database.h"

#include <string>

struct pg_conn;

// A PostgreSQL connection through libpq, for several master-server programs behind one address
// that share one list. Reconnects once when the connection has dropped.
class PostgresDatabase : public Database
{
public:
    PostgresDatabase() = default;
    ~PostgresDatabase() override;
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    // `conninfo` as libpq takes it ("host=... dbname=..." or a postgresql:// URI).
    bool Open(const std::string& conninfo, std::string& error);
    bool Execute(const std::string& sql, const std::vector<std::string>& params, std::vector<Row>* rows,
                 std::string& error) override;
    long Changes() const override { return changes; }
    const char* Kind() const override { return "postgresql"; }

private:
    pg_conn* conn = nullptr;
    long changes = 0;
};
