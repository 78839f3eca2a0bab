#pragma once
#include "server/Database.h"

#include <string>

struct sqlite3;

// A SQLite file (created when missing); ":memory:" for a list that lives with the process.
class SqliteDatabase : public Database
{
public:
    SqliteDatabase() = default;
    ~SqliteDatabase() override;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    bool Open(const std::string& path, std::string& error);
    bool Execute(const std::string& sql, const std::vector<std::string>& params, std::vector<Row>* rows,
                 std::string& error) override;
    long Changes() const override { return changes; }
    const char* Kind() const override { return "sqlite"; }

private:
    sqlite3* db = nullptr;
    long changes = 0;
};
