#include "server/SqliteDatabase.h"

#include <sqlite3.h>

SqliteDatabase::~SqliteDatabase()
{
    if (db)
        sqlite3_close(db);
}

bool SqliteDatabase::Open(const std::string& path, std::string& error)
{
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
    {
        error = db ? sqlite3_errmsg(db) : "out of memory";
        return false;
    }
    // Several programs may share one file; wait for a writer instead of failing at once.
    sqlite3_busy_timeout(db, 2000);
    // Every request writes; with a write-ahead log a write costs no full sync, and a crash loses
    // at most the last renewals, which hosts repeat anyway.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    return true;
}

bool SqliteDatabase::Execute(const std::string& sql, const std::vector<std::string>& params,
                             std::vector<Row>* rows, std::string& error)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    {
        error = sqlite3_errmsg(db);
        return false;
    }
    for (size_t i = 0; i < params.size(); ++i)
    {
        std::string name = "$" + std::to_string(i + 1);
        int index = sqlite3_bind_parameter_index(stmt, name.c_str());
        if (index > 0)
            sqlite3_bind_text(stmt, index, params[i].data(), static_cast<int>(params[i].size()),
                              SQLITE_TRANSIENT);
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
    {
        if (!rows)
            continue;
        Row row;
        int n = sqlite3_column_count(stmt);
        for (int c = 0; c < n; ++c)
        {
            const unsigned char* text = sqlite3_column_text(stmt, c);
            int bytes = sqlite3_column_bytes(stmt, c);
            row.emplace_back(text ? reinterpret_cast<const char*>(text) : "", text ? bytes : 0);
        }
        rows->push_back(std::move(row));
    }
    bool ok = rc == SQLITE_DONE;
    if (!ok)
        error = sqlite3_errmsg(db);
    changes = sqlite3_changes(db);
    sqlite3_finalize(stmt);
    return ok;
}
