#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <zlib.h>

// A recorded match: a small header, then per game update only what entered the simulation in
// it (the update's clock, the match-flow calls made here, every locally run figure's answers to
// its figure, and on a network peer the game messages applied in it), plus a digest of the board
// at each round's end.
//
// On disk: "ZRPL", the format version (u32), the header's length (u32) and the header, then one
// zlib stream of records, flushed after every update so that a program that dies leaves a file
// readable up to its last update. Little-endian throughout; counts are LEB128 varints.

// Where a match-flow call was made inside one update: after the pending command (the
// command-line match's continue), in place of the menu's update, after the play step (Escape).
enum ReplayPhase : uint8_t
{
    kPhaseCommands = 0,
    kPhaseMenu = 1,
    kPhasePlay = 2,
    kPhaseCount = 3,
};

// Match-flow calls a person (or the command-line match) makes on this peer.
enum ReplayFlow : uint8_t
{
    kFlowNextRound = 1,
    kFlowPause = 2,
    kFlowResume = 3,
    kFlowEndMatch = 4,
};

enum ReplayRole : uint8_t
{
    kRoleOffline = 0,
    kRoleHost = 1,
    kRoleClient = 2,
};

struct ReplayPlayer
{
    int32_t number = 0;
    int32_t colour = 0;
    // The menu's control name ("Left Keyboard", "AI", "Joystick 0", ...), "Remote" for a figure
    // another peer drives, empty for a controller kind this version cannot make again.
    std::string control;
    bool human = false;
    bool localInput = false;
};

struct ReplayHeader
{
    std::string version;
    uint8_t role = kRoleOffline;
    std::string mode;
    int32_t roundsPerMap = 0;
    int32_t timeLimit = 0;
    uint32_t seed = 0;
    bool aiCanWin = false;
    bool aiInStats = false;
    std::vector<std::string> levels;
    int32_t mapIndex = 0;
    uint32_t startClock = 0;
    // A command-line host that waited for this many clients before the match began.
    int32_t waitFor = 0;
    std::vector<ReplayPlayer> players;
};

// A figure's answers in one update, one bit per question in the order the figure asked.
struct ReplayAnswers
{
    uint32_t slot = 0;
    uint32_t count = 0;
    uint64_t bits = 0;
};

// What reached a hosting peer from its clients (or a joined peer from its host), in order.
enum ReplayNetworkEvent : int32_t
{
    // value: client index * 2 + channel (index 0 on a joined peer); bytes: the payload as it
    // arrived.
    kEventPayload = 0,
    // value: the client's id; on a joined peer, its own id as the host gave it.
    kEventClientAdded = 1,
    // value: the client's index.
    kEventClientRemoved = 2,
};

struct ReplayMessage
{
    int32_t kind = kEventPayload;
    int32_t value = 0;
    std::vector<uint8_t> bytes;
};

struct ReplayStep
{
    uint32_t clock = 0;
    bool timeUp = false;
    // (phase, flow) in the order they were made.
    std::vector<std::pair<uint8_t, uint8_t>> flows;
    std::vector<ReplayAnswers> answers;
    std::vector<ReplayMessage> messages;
    // Figures that joined during this update (network play), before the update's answers.
    std::vector<ReplayPlayer> joined;
};

// Blocks, pickups, bombs, figures (tiles and health).
constexpr int kDigestFields = 4;
extern const char* const kDigestFieldNames[kDigestFields];

struct ReplayRoundEnd
{
    uint32_t round = 0;
    uint32_t step = 0;
    uint32_t digest[kDigestFields] = {};
};

struct Replay
{
    ReplayHeader header;
    std::vector<ReplayStep> steps;
    std::vector<ReplayRoundEnd> rounds;
    // The end record was found: the match was recorded to its end.
    bool complete = false;
};

// Limits of what a reader accepts; a file beyond them is refused, never followed.
namespace ReplayLimits
{
constexpr size_t kFileBytes = 32u << 20;
constexpr size_t kBodyBytes = 128u << 20;
constexpr size_t kHeaderBytes = 64u << 10;
constexpr size_t kString = 256;
constexpr size_t kLevels = 256;
constexpr size_t kPlayers = 64;
constexpr size_t kFigureSlots = 256;
constexpr size_t kMessageBytes = 64u << 10;
constexpr size_t kPerStep = 4096;
constexpr uint32_t kQuestions = 64;
} // namespace ReplayLimits

constexpr uint32_t kReplayFormat = 1;

// The game's version as a recording names it.
const char* ReplayGameVersion();

// Reads a whole recording from a byte span. False with a one-line reason in `error` for anything
// short, corrupt or beyond the limits; a file cut off after its header still yields what it holds
// (with `complete` false) as long as every record it holds is whole.
bool ReadReplay(const uint8_t* data, size_t size, Replay& out, std::string& error);
// Reads the file (at most kFileBytes) and then the bytes; the reason names the file.
bool ReadReplayFile(const std::string& path, Replay& out, std::string& error);

// Writes a recording as the match goes. Every Flush ends a zlib block and hands the bytes to the
// file, so what was flushed survives the process.
class ReplayWriter
{
public:
    ReplayWriter() = default;
    ~ReplayWriter();
    ReplayWriter(const ReplayWriter&) = delete;
    ReplayWriter& operator=(const ReplayWriter&) = delete;

    // Creates (or truncates) the file and writes the header. False with a log line.
    bool Open(const std::string& path, const ReplayHeader& header);
    bool IsOpen() const { return file != nullptr; }
    void WriteStep(const ReplayStep& step);
    void WriteRoundEnd(const ReplayRoundEnd& round);
    // The end record, the stream's end and the file closed.
    void Finish();
    uint32_t Steps() const { return steps; }
    // Bytes handed to the file so far.
    size_t BytesWritten() const { return written; }

private:
    void Deflate(const std::vector<uint8_t>& record, int flush);
    void Close();

    FILE* file = nullptr;
    z_stream zs{};
    bool zsOpen = false;
    size_t written = 0;
    uint32_t lastClock = 0;
    uint32_t steps = 0;
};

// Encoding helpers, shared with the reader and the tests that build hostile files.
void PutU32(std::vector<uint8_t>& b, uint32_t v);
void PutVar(std::vector<uint8_t>& b, uint64_t v);
void PutString(std::vector<uint8_t>& b, const std::string& s);
std::vector<uint8_t> EncodeHeader(const ReplayHeader& header);
std::vector<uint8_t> EncodeStep(const ReplayStep& step, uint32_t previousClock);
std::vector<uint8_t> EncodeRoundEnd(const ReplayRoundEnd& round);
