#pragma once
#include <string>
#include <vector>

// One SQL connection. Statements use the placeholders $1, $2, ... (each once, in order) and
// every value goes in as a bound parameter, never into the statement's text. Values come back
// as text. One thread at a time.
class Database
{
public:
    using Row = std::vector<std::string>;

    virtual ~Database() = default;
    // Runs one statement; `rows` (when given) receives its result rows. False, with `error`
    // describing why, when it fails.
    virtual bool Execute(const std::string& sql, const std::vector<std::string>& params,
                         std::vector<Row>* rows, std::string& error) = 0;
    // Number of rows the last INSERT, UPDATE or DELETE changed.
    virtual long Changes() const = 0;
    virtual const char* Kind() const = 0;
};
