#pragma once
#include "game/net/NetClient.h"
#include "game/net/NetServer.h"
#include "game/replay/ReplayControllers.h"
#include "game/replay/ReplayFile.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class Character;
class ZarnokCharacter;
class ZarnokGame;

// The board as a recording checks it at a round's end: blocks, pickups (with their kinds),
// bombs (tile, range, fuse), figures (number, tile, health).
void ReplayBoardDigest(const ZarnokGame& game, uint32_t out[kDigestFields]);

// The game's recorder and player of matches. The game holds one from Init on and calls it at
// fixed points of its update; while recording it writes what entered the simulation, while
// playing it puts the recording in place of the players, the menu and the clock. Main thread.
class ReplaySession : public ReplayAnswerSink,
                      public ReplayAnswerSource,
                      public NetServerSession::Observer,
                      public NetClientSession::Observer
{
public:
    // The recordings kept in the replay folder; older automatic ones are deleted.
    static constexpr int kKept = 20;

    explicit ReplaySession(ZarnokGame& game);
    ~ReplaySession() override;
    // The game's session while one exists.
    static ReplaySession* Active();

    // Recording on or off and where to, from the command line and "settings.ini".
    void Configure();
    bool Playing() const { return playing; }
    bool Recording() const { return writer.IsOpen(); }
    // In place of the command-line match: reads the recording and sets its match up. False
    // (with a log line) when the file cannot be played; the program then ends with status 1.
    bool BeginPlayback();
    // Before a match's first level is loaded: the match's own random stream.
    void SeedMatch();
    void OnMatchStart();
    void OnMatchEnd();
    void OnRoundEnd();
    // Every figure that joins the game passes here, in the order the game adds them.
    void OnFigureAdded(ZarnokCharacter* figure);
    // The top of each update.
    void BeginStep();
    // Around the session's update while recording: what reaches the host from its clients (or a
    // client from its host) then is part of the update's record.
    void CaptureNetwork(bool on);
    // In place of the session's update while playing: the recorded joins, leaves and messages.
    void FeedNetwork();
    void OnClientAdded(int32_t clientId) override;
    void OnClientRemoved(int index) override;
    void OnPayload(int index, int channel, const uint8_t* bytes, size_t size) override;
    void OnHostPayload(int channel, const uint8_t* bytes, size_t size) override;
    // Whether the round's time ran out in this update: what the clock says while recording,
    // what was recorded while playing.
    bool TimeUp(bool clockSaysSo);
    // A match-flow call made on this peer (not one received from the network).
    void Flow(uint8_t flow);
    // The update has reached a phase: recording notes it, playback makes the phase's recorded
    // calls.
    void AtPhase(uint8_t phase);
    // The game's clock while playing.
    unsigned Clock() const { return clock; }
    // The start of every pass of a playback: pace, keys, the window.
    void BeforePass();
    // True once the playback found a difference or a damaged file (the program ends with 1).
    bool Failed() const { return failed; }
    const std::string& Path() const { return path; }
    // Copies the recording into "replays/saved/", which the pruning never touches; a match
    // still being recorded is copied again, whole, when it ends. The line for the page.
    std::string SaveCopy();
    // Where the last SaveCopy put it (empty before one).
    const std::string& SavedPath() const { return savedPath; }

    // Recording: the slot's next answer. Playback: the slot's next recorded answer.
    void RecordAnswer(uint32_t slot, bool answer) override;
    bool NextAnswer(uint32_t slot) override;

    // Playback speed in quarters (1 = quarter speed, 4 = real time, 32 = 8x) and pause.
    int SpeedQuarters() const { return speedQuarters; }
    bool Paused() const { return paused; }

private:
    std::string AutomaticPath();
    void PruneFolder();
    ReplayPlayer Describe(ZarnokCharacter* figure) const;
    bool Wrapped(Character* figure) const;
    void WrapForRecording(Character* figure, uint32_t slot);
    void WrapForPlayback(Character* figure, uint32_t slot);
    void FlushStep();
    void FeedClient(const std::vector<ReplayMessage>& events);
    void WatchNetwork(bool on);
    void Differs(const std::string& what, uint32_t round);
    void CheckAnswersUsed();
    // endMatch: the match is still to be ended here (not when the game is ending it already).
    void EndPlayback(bool cutOff, bool endMatch = true);
    void QueueTopLine();
    void ReadPlaybackKeys();

    ZarnokGame& game;
    bool enabled = true;
    std::string recordPath;
    bool seeded = false;
    uint32_t seed = 1;
    ReplayWriter writer;
    ReplayStep current;
    bool stepOpen = false;
    bool capturing = false;
    // The server a host's recording plays on: no socket, clients without transport.
    NetServer* playbackServer = nullptr;
    // The client a joined peer's recording plays on: the host's id, no transport.
    NetClient* playbackClient = nullptr;
    // A joined peer's id, noted in the first update of its recording.
    int32_t ownIdToNote = -1;
    std::string savedPath;
    uint8_t phase = kPhaseCommands;
    uint32_t stepIndex = 0;
    uint32_t roundIndex = 0;
    uint32_t nextSlot = 0;

    // Playback.
    bool playing = false;
    bool armed = false;
    bool ended = false;
    bool failed = false;
    std::string path;
    Replay replay;
    size_t next = 0;
    const ReplayStep* playStep = nullptr;
    std::vector<uint32_t> used;
    unsigned clock = 0;
    int speedQuarters = 4;
    bool paused = false;
    bool stepOnce = false;
    std::chrono::steady_clock::time_point lastPass{};
    bool passClockStarted = false;
    double owedCounts = 0.0;
};
