/*
 * Runs each statement synchronously over a single libpq connection and copies the outcome into
 * plain strings and a change count. Open has to succeed before statements are executed, and the
 * destructor closes the connection.
 */
#include "server/PostgresDatabase.h"

#include <cstdlib>
#include <libpq-fe.h>

PostgresDatabase::~PostgresDatabase()
{
    if (conn)
        PQfinish(conn);
}

bool PostgresDatabase::Open(const std::string& conninfo, std::string& error)
{
    conn = PQconnectdb(conninfo.c_str());
    if (!conn || PQstatus(conn) != CONNECTION_OK)
    {
        error = conn ? PQerrorMessage(conn) : "out of memory";
        return false;
    }
    return true;
}

bool PostgresDatabase::Execute(const std::string& sql, const std::vector<std::string>& params,
                               std::vector<Row>* rows, std::string& error)
{
    // Only a drop libpq has already noticed is repaired here. One that shows up during the
    // statement fails that call, and the next call reconnects.
    if (PQstatus(conn) != CONNECTION_OK)
        PQreset(conn);
    std::vector<const char*> values;
    // These pointers borrow the caller's strings, which outlive the call below.
    for (const std::string& p : params)
        values.push_back(p.c_str());
    PGresult* result = PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                    values.data(), nullptr, nullptr, 0);
    ExecStatusType status = PQresultStatus(result);
    bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok)
    {
        error = PQerrorMessage(conn);
        PQclear(result);
        return false;
    }
    const char* tuples = PQcmdTuples(result);
    // The text is empty for statements such as CREATE TABLE, which gives 0. It belongs to the
    // result, so it is converted before PQclear.
    changes = tuples && *tuples ? std::atol(tuples) : 0;
    if (rows && status == PGRES_TUPLES_OK)
    {
        int n = PQntuples(result);
        int fields = PQnfields(result);
        for (int r = 0; r < n; ++r)
        {
            Row row;
            for (int c = 0; c < fields; ++c)
                row.emplace_back(PQgetvalue(result, r, c), static_cast<size_t>(PQgetlength(result, r, c)));
            rows->push_back(std::move(row));
        }
    }
    PQclear(result);
    return true;
}
