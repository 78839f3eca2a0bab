#pragma once
// A throw-away PostgreSQL cluster in a temporary folder, reachable only through a Unix socket
// there: initdb, pg_ctl start, and pg_ctl stop when the object goes. Run as root, the server
// runs as the "postgres" account (it refuses root). Why says what was missing when Usable is false.
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class PostgresCluster
{
public:
    PostgresCluster() : folder("pg")
    {
        std::string bin = FindBin();
        if (bin.empty())
        {
            why = "no initdb under /usr/lib/postgresql/*/bin";
            return;
        }
        if (folder.Path().empty())
        {
            why = "no temporary folder";
            return;
        }
        std::string as;
        if (geteuid() == 0)
        {
            if (std::system("id postgres >/dev/null 2>&1") != 0)
            {
                why = "running as root and there is no postgres account to run the server";
                return;
            }
            std::system(("chown postgres " + folder.Path()).c_str());
            as = "runuser -u postgres -- ";
        }
        pgCtl = as + bin + "/pg_ctl -D " + folder.Path() + "data";
        std::string init = as + bin + "/initdb -D " + folder.Path() +
                           "data -A trust -U zarnok -E UTF8 --no-sync >" + folder.Path() + "initdb.log 2>&1";
        if (std::system(init.c_str()) != 0)
        {
            why = "initdb failed (see " + folder.Path() + "initdb.log)";
            return;
        }
        std::string start = pgCtl + " -w -t 60 -l " + folder.Path() + "server.log -o \"-k " + folder.Path() +
                            " -c listen_addresses= -c fsync=off\" start >/dev/null 2>&1";
        if (std::system(start.c_str()) != 0)
        {
            why = "pg_ctl start failed";
            return;
        }
        started = true;
        conninfo = "host=" + folder.Path() + " dbname=postgres user=zarnok";
    }
    ~PostgresCluster()
    {
        if (started)
            std::system((pgCtl + " -m immediate -w stop >/dev/null 2>&1").c_str());
    }
    bool Usable() const { return started; }

    std::string conninfo;
    std::string why;

private:
    static std::string FindBin()
    {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
            if (std::filesystem::exists(e.path() / "bin" / "initdb"))
                return (e.path() / "bin").string();
        return std::string();
    }

    TempFolder folder;
    std::string pgCtl;
    bool started = false;
};
