/*
 * Records a match as it is played and plays such a recording back by feeding the same inputs to
 * the same simulation. While recording, BeginStep writes out the finished step and opens a new
 * one, which answers, match-flow calls and network events then fill. In playback BeginStep picks
 * the next recorded step, and NextAnswer, TimeUp, AtPhase and FeedNetwork serve from it, while
 * BeforePass paces the run by moving the game's clock. Each round's end is checked against the
 * recorded digest; a difference marks the run failed but does not stop it. Both directions must
 * number the figures in the same order, since answers are matched by slot.
 */
#include "game/replay/ReplaySession.h"

#include "core/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/net/RemoteClient.h"
#include "engine/render/Font.h"
#include "engine/render/RenderDevice.h"
#include "game/CommandLineMatch.h"
#include "game/Scene.h"
#include "game/ZarnokGame.h"
#include "game/actors/Bomb.h"
#include "game/actors/NetworkController.h"
#include "game/actors/SkilledAIController.h"
#include "game/actors/ZarnokAIController.h"
#include "game/actors/ZarnokCharacter.h"
#include "game/actors/ZarnokInputController.h"
#include "game/net/MasterServerSettings.h"
#include "game/rules/GameMode.h"
#include "game/world/ActorMgr.h"
#include "game/world/BoardDigest.h"
#include "game/world/PickUp.h"
#include "game/world/Tile.h"
#include "game/world/ZarnokEnvironmentMgr.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <strings.h>
#include <thread>

namespace
{
// Set by the session's constructor and cleared by its destructor, which first checks that it still
// names that session, so destroying an older session does not unhook a newer one.
ReplaySession* active = nullptr;

const char* const folder = "replays";
const char* const extension = ".replay";
const char* const savedFolder = "replays/saved";

// Playback keys (scan codes).
const int keySpace = 0x39;
const int keyPeriod = 0x34;
const int keyRight = 0xCD;
const int keyUp = 0xC8;
const int keyDown = 0xD0;
const int keyEscape = 0x01;
// ReadPlaybackKeys adds 0 to 5 to this, relying on the number row's scan codes being consecutive,
// so the keys 1 to 6 pick the six speeds.
const int keyOne = 0x02;
const int keyF1 = 59;
// Speeds in quarters of real time: 1/4, 1/2, 1, 2, 4, 8.
const int speeds[] = {1, 2, 4, 8, 16, 32};
// Must equal the number of entries in `speeds`: the key handling indexes the table up to this
// bound.
const int speedCount = 6;

// Any id would do: nobody will ever meet the playback's server.
const int32_t kPlaybackGameId = MasterServerSettings::kGameId;

// The fast clock counts 1/30000 s: one update is 1000 counts.
const int64_t countsPerStep = 1000;

// The wrapping controllers are given this function rather than a session pointer: once the session
// is destroyed it yields null, where a kept pointer would dangle.
ReplayAnswerSink* ActiveSink()
{
    return active;
}
ReplayAnswerSource* ActiveSource()
{
    return active;
}

// Lets Describe see the kind of controller a person or AI really plays with, even after the figure
// was wrapped for recording. A ReplayController is not peeled off.
ZarnokController* Unwrapped(ZarnokController* c)
{
    if (auto* r = dynamic_cast<RecordingController*>(c))
        return r->Inner();
    return c;
}

// The two slowest speeds need their own text because whole-number division by 4 would turn both
// into 0. From 4 on the division is exact: 4 gives "1x", 32 gives "8x".
std::string SpeedName(int quarters)
{
    switch (quarters)
    {
    case 1:
        return "1/4x";
    case 2:
        return "1/2x";
    default:
        return std::to_string(quarters / 4) + "x";
    }
}
} // namespace

// Hashes the four parts of the board separately, so that a mismatch can be put down to one of
// them. The order in `out` must match kDigestFieldNames, which OnRoundEnd indexes with the same
// number.
void ReplayBoardDigest(const ZarnokGame& game, uint32_t out[kDigestFields])
{
    BoardHash blocks, pickups, bombs, figures;
    HashBoardTiles(blocks, pickups);
    if (ActorMgr* actors = GetActorMgr())
    {
        // The actor list's order is the game's own business; the board's is not.
        std::vector<std::vector<int32_t>> lying;
        if (actors->LayerCount() > ActorMgr::kBombs)
            for (Actor* a : actors->Layer(ActorMgr::kBombs))
                if (a->Kind() == kKindBomb)
                {
                    auto* b = static_cast<Bomb*>(a);
                    const Tile* t = b->GetTile();
                    // A bomb without a tile is entered at -1, -1, so it still counts towards the
                    // digest.
                    lying.push_back({t ? t->col : -1, t ? t->row : -1, b->Range(), b->Fuse()});
                }
        // Sorted by column, then row, range and fuse, so two games with the same bombs hash alike
        // in whatever order their layers list them: {3, 1, 2, 90} goes before {3, 2, 1, 10} either
        // way.
        std::sort(lying.begin(), lying.end());
        for (const auto& b : lying)
            for (int32_t v : b)
                bombs.Add(v);
    }
    // Unlike the bombs, figures are hashed in the order the game lists them, the same order that
    // gives them their slots.
    for (ZarnokCharacter* f : const_cast<ZarnokGame&>(game).GetCharacters())
    {
        figures.Add(f->Number());
        figures.Add(f->GetTile() ? f->GetTile()->col : -1);
        figures.Add(f->GetTile() ? f->GetTile()->row : -1);
        figures.Add(f->health);
    }
    out[0] = blocks.h;
    out[1] = pickups.h;
    out[2] = bombs.h;
    out[3] = figures.h;
}

ReplaySession::ReplaySession(ZarnokGame& g) : game(g)
{
    active = this;
}

ReplaySession::~ReplaySession()
{
    WatchNetwork(false);
    // The server is touched only while it is still the registered one. Otherwise somebody else has
    // already closed it, and the pointer is compared but not followed.
    if (playbackServer && NetServer::Get() == playbackServer)
    {
        game.DisconnectSession();
        playbackServer->Close();
        delete playbackServer;
    }
    // The command-line match may have closed it already, as it closes a real one.
    if (playbackClient && NetClient::Get() == playbackClient)
    {
        game.DisconnectSession();
        playbackClient->Close();
        delete playbackClient;
    }
    if (writer.IsOpen())
    {
        // The program is going without the match's end (a signal, a lost window): what was
        // flushed stays readable.
        FlushStep();
        writer.Finish();
    }
    if (active == this)
        active = nullptr;
}

ReplaySession* ReplaySession::Active()
{
    return active;
}

// Decides once whether this run records. Recording is on unless the options turn it off, a replay
// is to be played, or the stored setting is "0" or "false" in any case; any other stored value, an
// empty one included, leaves it on.
void ReplaySession::Configure()
{
    const MatchOptions& options = game.Options();
    std::string stored = game.Settings().GetString("gameoptions", "recordReplays");
    bool storedOff = strcasecmp(stored.c_str(), "false") == 0 || stored == "0";
    enabled = !options.noRecord && !storedOff && options.replay.empty();
    recordPath = options.record;
    if (!options.record.empty() && !enabled && options.replay.empty())
        WriteLog("Replay: --record %s is ignored: recording is off\n", options.record.c_str());
}

// Leaves `seeded` set so that OnMatchStart does not seed a second time, which would restart the
// stream after numbers may already have been drawn from it. In playback the seed comes from the
// header instead.
void ReplaySession::SeedMatch()
{
    if (playing)
        return;
    const MatchOptions& options = game.Options();
    // A command-line match keeps the stream it asked for (or rand()'s default one); a match from
    // the menu gets a stream of its own, which the recording names.
    if (options.seeded)
        seed = options.seed;
    else if (options.startMatch)
        seed = 1;
    else
        seed = std::random_device{}();
    // The C standard makes rand() without a seed behave as after srand(1), so the default seed of
    // 1 leaves an unseeded command-line match with the stream it would have had anyway.
    std::srand(seed);
    seeded = true;
}

// Builds the folder, a local time stamp and the level's name into a path not yet taken. A level
// called "Ice Cave!" contributes "Ice_Cave_", cut to 40 characters; a board without a name
// contributes nothing, not even the dash.
std::string ReplaySession::AutomaticPath()
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    char stamp[64];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
    std::string level;
    if (ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get())
        level = board->LevelName();
    // Level names come from file names; keep the replay's name plain whatever they hold.
    for (char& ch : level)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_')
            ch = '_';
    std::string base = std::string(folder) + "/" + stamp + (level.empty() ? "" : "-" + level.substr(0, 40));
    std::string candidate = base + extension;
    // Two matches begun in the same second on the same level would share a name, and opening the
    // file truncates it. The second one therefore gets "-2", the third "-3".
    for (int i = 2; std::filesystem::exists(candidate, ec) && i < 1000; ++i)
        candidate = base + "-" + std::to_string(i) + extension;
    return candidate;
}

// Looks only at .replay files directly in the folder. The iterator does not descend, so the copies
// in the saved folder are neither counted nor removed.
void ReplaySession::PruneFolder()
{
    std::error_code ec;
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file(ec) && e.path().extension() == extension)
            files.push_back({e.last_write_time(ec), e.path()});
    if (files.size() <= static_cast<size_t>(kKept))
        return;
    std::sort(files.begin(), files.end());
    // After the sort the oldest come first, so with three files more than kKept the indexes 0, 1
    // and 2 are removed. Adding kKept to `i`, rather than subtracting it from the size, keeps the
    // unsigned arithmetic from wrapping.
    for (size_t i = 0; i + kKept < files.size(); ++i)
        std::filesystem::remove(files[i].second, ec);
}

// The control names written here are what BeginPlayback hands to AddPlayerByControl, so a changed
// spelling would no longer find its controller. An unknown kind leaves the name empty, and a
// figure without a controller is neither human nor local.
ReplayPlayer ReplaySession::Describe(ZarnokCharacter* f) const
{
    ReplayPlayer p;
    p.number = f->Number();
    p.colour = f->colourIndex;
    ZarnokController* c = Unwrapped(f->controller);
    if (auto* input = dynamic_cast<ZarnokInputController*>(c))
    {
        if (input->Joystick() >= 0)
            p.control = "Joystick " + std::to_string(input->Joystick());
        else
            p.control = input->Keys().count > 0 && input->Keys()[0] == ZarnokInputController::kRightKeys[0]
                            ? "Right Keyboard"
                            : "Left Keyboard";
    }
    else if (dynamic_cast<ZarnokAIController*>(c))
        p.control = "AI";
    else if (auto* skilled = dynamic_cast<SkilledAIController*>(c))
        p.control = "Skilled AI " + std::to_string(skilled->Level());
    else if (dynamic_cast<NetworkController*>(c))
        p.control = "Remote";
    p.human = c && c->IsHuman();
    p.localInput = c && c->IsLocalInput();
    return p;
}

bool ReplaySession::Wrapped(Character* figure) const
{
    return dynamic_cast<RecordingController*>(figure->controller) ||
           dynamic_cast<ReplayController*>(figure->controller);
}

// The wrapper takes the place of the figure's controller and holds the original inside it, where
// Unwrapped finds it again. Figures without a controller or already wrapped are left alone, so
// calling this twice does not nest wrappers.
void ReplaySession::WrapForRecording(Character* figure, uint32_t slot)
{
    // A figure another peer drives never asks its controller here.
    if (!figure->controller || Wrapped(figure) || dynamic_cast<NetworkController*>(figure->controller))
        return;
    figure->controller = new RecordingController(figure->controller, slot, ActiveSink);
}

void ReplaySession::WrapForPlayback(Character* figure, uint32_t slot)
{
    if (!figure->controller || Wrapped(figure) || dynamic_cast<NetworkController*>(figure->controller))
        return;
    // Whether the figure is human and locally driven is read from its own controller before the
    // replacement, so the ReplayController can report the same while its answers come from the
    // recording.
    ZarnokController* inner = figure->controller;
    figure->controller =
        new ReplayController(inner, slot, inner->IsHuman(), inner->IsLocalInput(), ActiveSource);
}

// Starts a recording unless one is open, recording is off or a replay plays. The header is filled
// before the file is opened, and controllers are wrapped only afterwards, so a file that cannot be
// created leaves the figures as they were.
void ReplaySession::OnMatchStart()
{
    if (playing || !enabled || writer.IsOpen())
        return;
    if (!seeded)
        SeedMatch();
    // Used up here, so the next match draws a seed of its own even if nobody calls SeedMatch
    // before it starts.
    seeded = false;
    ReplayHeader h;
    h.version = ReplayGameVersion();
    h.role = ZarnokGame::IsHosting() ? kRoleHost : ZarnokGame::IsClient() ? kRoleClient : kRoleOffline;
    h.mode = game.CurrentMode() ? game.CurrentMode()->Name() : "";
    h.roundsPerMap = game.RoundsPerMap();
    h.timeLimit = game.TimeLimit();
    h.seed = seed;
    h.aiCanWin = game.AiCanWin();
    h.aiInStats = game.AiInStats();
    // A joined peer records no map list and therefore index 0: in playback its level arrives in
    // the host's recorded messages.
    if (h.role != kRoleClient)
        for (const std::string& name : game.MapList())
            h.levels.push_back(name);
    h.mapIndex = h.levels.empty() ? 0 : game.MapIndex();
    h.startClock = game.Now();
    h.waitFor = game.CommandLine().WaitingForPeers() ? game.options.waitFor : 0;
    for (ZarnokCharacter* f : game.GetCharacters())
        h.players.push_back(Describe(f));

    const bool automatic = recordPath.empty();
    path = automatic ? AutomaticPath() : recordPath;
    if (!writer.Open(path, h))
        return;
    WriteLog("Recording the match to %s\n", path.c_str());
    WatchNetwork(true);
    // The host's answers to this peer's requests name it by this id.
    if (NetClient* client = h.role == kRoleClient ? NetClient::Get() : nullptr)
        ownIdToNote = client->GetOwnId();
    nextSlot = 0;
    // The slot number advances even for figures WrapForRecording passes over, such as remote ones.
    // Playback counts them too, so with figures A, remote and B, B has slot 2 in both.
    for (Character* c : game.GetCharacters())
        WrapForRecording(c, nextSlot++);
    stepIndex = 0;
    roundIndex = 0;
    stepOpen = false;
    // A copy asked for during an earlier match must not be overwritten when this one ends.
    savedPath.clear();
    // Runs once the new file exists, so that file is counted among those kept. Recordings under a
    // path of the user's choice do not trigger any pruning.
    if (automatic)
        PruneFolder();
}

// Gives a late figure the next slot, in recording and playback alike. It is noted as joined only
// while a step is open, because those present at the start are already in the header.
void ReplaySession::OnFigureAdded(ZarnokCharacter* figure)
{
    if (playing && armed)
        WrapForPlayback(figure, nextSlot++);
    else if (writer.IsOpen())
    {
        if (stepOpen)
            current.joined.push_back(Describe(figure));
        WrapForRecording(figure, nextSlot++);
    }
}

// Does nothing without an open step, so it can be called from BeginStep, OnMatchEnd and the
// destructor without writing a step twice.
void ReplaySession::FlushStep()
{
    if (!stepOpen)
        return;
    writer.WriteStep(current);
    stepOpen = false;
}

std::string ReplaySession::SaveCopy()
{
    if (playing)
        return "A replay that plays is a saved file already";
    if (!writer.IsOpen())
        return "Nothing is being recorded";
    // Every finished update is in the file already: until the match ends the copy holds the
    // match up to the last one.
    std::error_code ec;
    std::filesystem::create_directories(savedFolder, ec);
    std::string target = std::string(savedFolder) + "/" + std::filesystem::path(path).filename().string();
    // A match recorded into the saved folder by --record is kept there as it is.
    if (std::filesystem::equivalent(path, target, ec))
        return "Replay saved as " + target;
    // copy_file sets or clears `ec` itself, so an error left behind by the comparison above, for
    // instance because the target does not exist yet, does not count as a failed save.
    std::filesystem::copy_file(path, target, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
    {
        WriteLog("Replay: %s could not be saved as %s: %s\n", path.c_str(), target.c_str(),
                 ec.message().c_str());
        return "The replay could not be saved: " + ec.message();
    }
    // Remembered so that OnMatchEnd can replace this partial copy with the finished file.
    savedPath = target;
    WriteLog("Saved the replay as %s\n", target.c_str());
    return "Replay saved as " + target;
}

void ReplaySession::WatchNetwork(bool on)
{
    if (NetServer* server = NetServer::Get())
        server->SetObserver(on ? this : nullptr);
    else if (NetClient* client = NetClient::Get())
        client->SetObserver(on ? this : nullptr);
}

void ReplaySession::OnMatchEnd()
{
    if (playing)
    {
        // The match is already ending when this is called, so EndPlayback is told not to end it
        // again.
        EndPlayback(false, false);
        return;
    }
    if (!writer.IsOpen())
        return;
    // The end goes into the step still open, with the current phase, so playback stops at the same
    // point of the same update. It has to come before FlushStep, which closes the step.
    if (stepOpen)
        current.flows.push_back({phase, kFlowEndMatch});
    FlushStep();
    writer.Finish();
    WatchNetwork(false);
    WriteLog("Recorded %u steps to %s (%zu bytes)\n", writer.Steps(), path.c_str(), writer.BytesWritten());
    // Copied only after Finish, when the file holds its end record and is closed. An earlier copy
    // would read back as cut off.
    if (!savedPath.empty())
    {
        std::error_code ec;
        std::filesystem::copy_file(path, savedPath, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec)
            WriteLog("Replay: the whole match could not be saved as %s: %s\n", savedPath.c_str(),
                     ec.message().c_str());
        else
            WriteLog("Saved the whole match as %s\n", savedPath.c_str());
    }
}

void ReplaySession::OnRoundEnd()
{
    if (!writer.IsOpen() && !playing)
        return;
    ++roundIndex;
    ReplayRoundEnd r;
    r.round = roundIndex;
    r.step = stepIndex;
    ReplayBoardDigest(game, r.digest);
    if (writer.IsOpen())
    {
        // Written ahead of the update it happens in, which is still being recorded.
        writer.WriteRoundEnd(r);
        return;
    }
    // A recording that was cut off can hold fewer rounds than are played here; a round it does not
    // know is not compared.
    if (roundIndex > replay.rounds.size())
        return;
    const ReplayRoundEnd& rec = replay.rounds[roundIndex - 1];
    // Digests taken at different steps say nothing about each other, so a wrong step is reported
    // by itself.
    if (rec.step != r.step)
    {
        Differs("the round ended at step " + std::to_string(rec.step) + " in the recording", roundIndex);
        return;
    }
    for (int i = 0; i < kDigestFields; ++i)
        if (rec.digest[i] != r.digest[i])
        {
            Differs(kDigestFieldNames[i], roundIndex);
            return;
        }
}

void ReplaySession::BeginStep()
{
    if (playing)
    {
        if (ended || !armed)
            return;
        // Has to run before `playStep` and `used` are replaced: only when the next update begins
        // is it certain that no figure will ask again in the last one.
        CheckAnswersUsed();
        if (next >= replay.steps.size())
        {
            // Running out of steps counts as a cut-off, and so as a failure, only if the file has
            // no end record.
            EndPlayback(!replay.complete);
            return;
        }
        playStep = &replay.steps[next++];
        clock = playStep->clock;
        used.assign(ReplayLimits::kFigureSlots, 0);
        ++stepIndex;
        // Steps count from 1. With pauseAt at 120, BeforePass hurries through the first 119, and
        // the pause is set as step 120 begins.
        if (game.options.pauseAt > 0 && stepIndex == static_cast<uint32_t>(game.options.pauseAt))
        {
            paused = true;
            WriteLog("Replay %s: paused at step %u\n", path.c_str(), stepIndex);
        }
        return;
    }
    if (!writer.IsOpen())
        return;
    FlushStep();
    current = ReplayStep();
    current.clock = game.Now();
    stepOpen = true;
    // OnMatchStart has no open step to put this peer's id in, so it waits for the first one. A
    // negative value means there is nothing to note.
    if (ownIdToNote >= 0)
    {
        current.messages.push_back({kEventClientAdded, ownIdToNote, {}});
        ownIdToNote = -1;
    }
    // Flow calls made before the first AtPhase of an update are filed under the commands phase.
    phase = kPhaseCommands;
    ++stepIndex;
}

// Gates the network callbacks: what arrives while this is off, or while no step is open, is not
// recorded.
void ReplaySession::CaptureNetwork(bool on)
{
    capturing = on;
}

void ReplaySession::OnClientAdded(int32_t clientId)
{
    if (capturing && stepOpen)
        current.messages.push_back({kEventClientAdded, clientId, {}});
}

void ReplaySession::OnClientRemoved(int index)
{
    if (capturing && stepOpen)
        current.messages.push_back({kEventClientRemoved, index, {}});
}

void ReplaySession::OnPayload(int index, int channel, const uint8_t* bytes, size_t size)
{
    // Larger payloads than a recording holds never come from this game's peers.
    if (!capturing || !stepOpen || size > ReplayLimits::kMessageBytes)
        return;
    // Client and channel share one number, which requires the channel to be 0 or 1: client 3 on
    // channel 1 becomes 7, and FeedNetwork gets them back as 7 / 2 and 7 % 2. The bytes are
    // copied, so the caller's buffer may go away.
    current.messages.push_back(
        {kEventPayload, index * 2 + channel, std::vector<uint8_t>(bytes, bytes + size)});
}

void ReplaySession::OnHostPayload(int channel, const uint8_t* bytes, size_t size)
{
    OnPayload(0, channel, bytes, size);
}

void ReplaySession::FeedClient(const std::vector<ReplayMessage>& events)
{
    for (const ReplayMessage& e : events)
    {
        // As the session's update does: nothing more is handled once the match is closing.
        if (ended || game.quitRequested || game.observer.Finishing() || NetClient::Get() != playbackClient)
            return;
        switch (e.kind)
        {
        case kEventClientAdded:
            playbackClient->AdoptIdWithoutTransport(e.value);
            break;
        case kEventPayload:
            playbackClient->HandlePayload(e.value % 2, e.bytes.data(), e.bytes.size());
            // What a message holds back is applied before the next message is handled, so the
            // recorded order also holds for its effects.
            if (playbackClient->TakeHold())
                game.ApplyArrivals();
            break;
        default:
            Differs("a joined peer's recording holds a client's " +
                        std::string(e.kind == kEventClientRemoved ? "leave" : "event"),
                    roundIndex + 1);
            break;
        }
    }
}

void ReplaySession::FeedNetwork()
{
    if (!playStep || ended)
        return;
    // Copied: what the messages set off may end the playback.
    std::vector<ReplayMessage> events = playStep->messages;
    if (playbackClient)
    {
        FeedClient(events);
        return;
    }
    NetServer* server = playbackServer;
    if (!server || NetServer::Get() != server)
        return;
    for (const ReplayMessage& e : events)
    {
        if (ended)
            return;
        switch (e.kind)
        {
        case kEventClientAdded:
        {
            // The playback server hands out ids by itself, so the new id must come out as the
            // recorded one. If it does not, the difference is reported and the client stays.
            Vantor::RemoteClient* record = server->GetClient(server->AddClientWithoutTransport());
            if (!record || record->clientId != e.value)
                Differs("client " + std::to_string(e.value) + " joined with another id", roundIndex + 1);
            break;
        }
        case kEventClientRemoved:
            if (Vantor::RemoteClient* record = server->GetClient(e.value))
                server->RemoveClient(e.value, record);
            else
                Differs("client " + std::to_string(e.value) + " left, but it is not here", roundIndex + 1);
            break;
        case kEventPayload:
            if (server->GetClient(e.value / 2))
            {
                server->HandlePayload(e.value / 2, e.value % 2, e.bytes.data(), e.bytes.size());
                // As the session's update does: what a message holds back is applied before the
                // next one is looked at.
                if (server->TakeHold())
                    game.ApplyArrivals();
            }
            else
                Differs("a message from client " + std::to_string(e.value / 2) + ", which is not here",
                        roundIndex + 1);
            break;
        default:
            break;
        }
    }
}

// While recording, passes the clock's verdict through and notes it. In playback the argument is
// ignored and the recorded verdict decides, so a round runs out of time in the same update as it
// did.
bool ReplaySession::TimeUp(bool clockSaysSo)
{
    if (playing)
        return playStep && !ended && playStep->timeUp;
    if (stepOpen)
        current.timeUp = clockSaysSo;
    return clockSaysSo;
}

void ReplaySession::Flow(uint8_t flow)
{
    if (!playing && stepOpen)
        current.flows.push_back({phase, flow});
}

// While recording this only remembers the phase, which Flow attaches to the calls that follow. In
// playback it makes the recorded calls of that phase itself.
void ReplaySession::AtPhase(uint8_t p)
{
    if (!playing)
    {
        phase = p;
        return;
    }
    if (p != kPhaseCommands)
        QueueTopLine();
    if (!playStep || ended)
        return;
    // Copied: a call may end the playback.
    std::vector<std::pair<uint8_t, uint8_t>> flows = playStep->flows;
    for (const auto& f : flows)
    {
        // A step's list covers all phases. With (menu, next round) and (play, pause) recorded, the
        // menu phase makes only the first call, and the second waits until the play phase comes
        // round.
        if (f.first != p || ended)
            continue;
        switch (f.second)
        {
        case kFlowNextRound:
            game.NextRound(false);
            break;
        case kFlowPause:
            game.Pause();
            break;
        case kFlowResume:
            game.RequestResume(false);
            break;
        case kFlowEndMatch:
            EndPlayback(false);
            break;
        default:
            break;
        }
    }
}

// Packs a figure's answers into one word, the first in the lowest bit: yes, no, yes gives count 3
// and bits 5. Only figures that ask get an entry, made at their first question.
void ReplaySession::RecordAnswer(uint32_t slot, bool answer)
{
    if (!stepOpen || playing)
        return;
    for (ReplayAnswers& a : current.answers)
        if (a.slot == slot)
        {
            // Answers past the 64th are dropped, as shifting a 64-bit value by 64 or more is
            // undefined.
            if (a.count < ReplayLimits::kQuestions)
            {
                a.bits |= static_cast<uint64_t>(answer ? 1 : 0) << a.count;
                ++a.count;
            }
            return;
        }
    ReplayAnswers a;
    a.slot = slot;
    a.count = 1;
    a.bits = answer ? 1 : 0;
    current.answers.push_back(a);
}

// Mirrors RecordAnswer: `used` holds how many questions each slot has asked in this step, and that
// number picks the bit. For count 3 and bits 5 the answers are yes, no, yes; a fourth question is
// reported as a difference and answered no.
bool ReplaySession::NextAnswer(uint32_t slot)
{
    if (!playing || !playStep || ended || slot >= used.size())
        return false;
    uint32_t position = used[slot]++;
    for (const ReplayAnswers& a : playStep->answers)
        if (a.slot == slot)
        {
            if (position < a.count)
                return (a.bits >> position) & 1;
            break;
        }
    Differs("figure " + std::to_string(slot + 1) + " asked more than it did", roundIndex + 1);
    return false;
}

// The counterpart of the check in NextAnswer: a figure that left recorded answers unread has taken
// another path than it did. One such figure is enough for the report.
void ReplaySession::CheckAnswersUsed()
{
    if (!playStep)
        return;
    for (const ReplayAnswers& a : playStep->answers)
        if (a.slot < used.size() && used[a.slot] < a.count)
        {
            Differs("figure " + std::to_string(a.slot + 1) + " asked less than it did", roundIndex + 1);
            return;
        }
}

// Only the first difference is logged, since later ones usually follow from it. Callers in the
// middle of a round pass roundIndex + 1, while OnRoundEnd has already counted its round and passes
// it as is.
void ReplaySession::Differs(const std::string& what, uint32_t round)
{
    if (!failed)
        WriteLog("Replay %s: replay differs from the recording at round %u, step %u: %s\n", path.c_str(),
                 round, stepIndex, what.c_str());
    failed = true;
}

// The file, its version, the mode and the board are checked before anything in the game is
// changed, so a refusal at that stage leaves the game's setup untouched.
bool ReplaySession::BeginPlayback()
{
    const MatchOptions& options = game.Options();
    path = options.replay;
    std::string error;
    if (!ReadReplayFile(path, replay, error))
    {
        WriteLog("Replay %s cannot be played: %s\n", path.c_str(), error.c_str());
        return false;
    }
    const ReplayHeader& h = replay.header;
    if (h.version != ReplayGameVersion())
    {
        WriteLog("Replay %s was recorded by Zarnok %s; this is Zarnok %s, which cannot play it\n",
                 path.c_str(), h.version.c_str(), ReplayGameVersion());
        return false;
    }
    GameMode* mode = nullptr;
    for (GameMode* m : game.Modes())
        if (m && h.mode == m->Name())
            mode = m;
    if (!mode)
    {
        WriteLog("Replay %s: no game mode called \"%s\"\n", path.c_str(), h.mode.c_str());
        return false;
    }
    ZarnokEnvironmentMgr* board = ZarnokEnvironmentMgr::Get();
    if (!board)
        return false;

    // Everything the match reads is set as it was, for this run only (the settings stay).
    game.CommandLine().Follow(true);
    game.PlayModeForThisRun(mode);
    game.settings.PlayForThisRun(h.roundsPerMap, h.timeLimit, h.aiCanWin, h.aiInStats);
    Array<std::string> rotation;
    for (const std::string& l : h.levels)
        rotation.Push(l);
    game.SetMapList(rotation, h.mapIndex);
    // The game's clock is the recording's; the passes are paced here.
    ZarnokGame* g = &game;
    // The timer reads fastClock at 30000 counts a second, so game time moves only as far as
    // BeforePass pushes it, whatever the real time is.
    SetTimer(new Timer([g] { return g->fastClock; }, 30000));
    if (Vantor::RenderDevice* device = Vantor::GetRenderDevice())
        device->SetTimer(GetTimer());
    clock = h.startClock;
    playing = true;
    // Needed before any figure is added: OnFigureAdded wraps none for playback until this is set,
    // and BeginStep takes no step.
    armed = true;

    if (h.role == kRoleHost)
    {
        // As the host had it: a server that hands out ids and relays, here to nobody.
        delete NetServer::Get();
        playbackServer = new NetServer();
        playbackServer->Configure(kPlaybackGameId, NetServerSession::kFirstObjectId, "");
    }
    if (h.role == kRoleClient)
    {
        // The host sends the level, the mode, the players and this peer's own slot as it did.
        delete NetClient::Get();
        playbackClient = new NetClient();
        // The peer's own figure is made by the control it played with, not by this run's slots.
        bool found = false;
        for (const ReplayStep& step : replay.steps)
            for (const ReplayPlayer& p : step.joined)
                if (p.control != "Remote" && !found)
                {
                    // A kind this version cannot make is answered from the recording all the same.
                    game.options.slots[0] = p.control.empty() ? "Left Keyboard" : p.control;
                    found = true;
                }
        stepIndex = 0;
        roundIndex = 0;
        game.StartMatch();
        // A joined peer's stream is seeded once its match has started.
        std::srand(h.seed);
        WriteLog("Replay %s: joined, %s, %zu steps%s\n", path.c_str(), h.mode.c_str(), replay.steps.size(),
                 replay.complete ? "" : " (cut off)");
        return true;
    }
    // Seeded before the level is loaded and the figures are made, so any random numbers those draw
    // come from the recorded stream.
    std::srand(h.seed);
    if (!board->Load(h.levels[static_cast<size_t>(h.mapIndex)]))
    {
        WriteLog("Replay %s: level \"%s\" could not be loaded\n", path.c_str(), h.levels[h.mapIndex].c_str());
        playing = false;
        return false;
    }
    // The header lists the players in the order in which they got their slots, so adding them in
    // that order gives each its recorded answers.
    for (const ReplayPlayer& p : h.players)
    {
        Character* made = nullptr;
        if (p.control == "Remote")
            made = game.AddRemotePlayer(p.colour, p.number);
        else
            made = game.AddPlayerByControl(p.control, p.colour, p.number);
        if (!made)
        {
            // A kind of controller this version cannot make: the recording alone drives it.
            game.AddPlayer(new ReplayController(nullptr, nextSlot, p.human, p.localInput, ActiveSource),
                           p.colour, p.number, true);
        }
    }
    // Only the step and round counts go back to zero. nextSlot keeps its value, so figures that
    // join later are numbered on from the players just added.
    stepIndex = 0;
    roundIndex = 0;
    if (h.role == kRoleHost && h.waitFor > 0)
    {
        // The match begins as it did, when the recorded clients have joined.
        game.options.waitFor = h.waitFor;
        game.ConnectSession();
        board->RegisterNet();
        game.CommandLine().WaitForPeers();
    }
    else
        game.StartMatch();
    WriteLog("Replay %s: %s, %s, %zu players, %zu steps%s\n", path.c_str(), h.levels[h.mapIndex].c_str(),
             h.mode.c_str(), h.players.size(), replay.steps.size(), replay.complete ? "" : " (cut off)");
    return true;
}

// Sets `ended` before anything else, because ending the match leads back here through OnMatchEnd
// and the second call must do nothing. A cut-off recording or an earlier difference fails the run;
// the game is asked to quit in either case.
void ReplaySession::EndPlayback(bool cutOff, bool endMatch)
{
    if (ended)
        return;
    ended = true;
    if (cutOff)
    {
        WriteLog("Replay %s stops at step %u: the recording was cut off there\n", path.c_str(), stepIndex);
        failed = true;
    }
    WriteLog("Replay %s: %u steps and %u rounds played%s\n", path.c_str(), stepIndex, roundIndex,
             failed ? "; it did not play as recorded" : "");
    if (failed)
        game.FailRun();
    if (endMatch && !game.IsMatchOver())
        game.EndMatch();
    game.RequestQuit();
}

void ReplaySession::QueueTopLine()
{
    Scene* scene = GetScene();
    Vantor::Font* font = scene ? scene->GetFont() : nullptr;
    if (!font)
        return;
    std::string name = std::filesystem::path(path).filename().string();
    std::string speed = paused ? "paused" : SpeedName(speedQuarters);
    font->QueueText(8.0f, 1.0f, 0.4f, "Replay %s - round %u - %s", name.c_str(), roundIndex + 1,
                    speed.c_str());
}

void ReplaySession::ReadPlaybackKeys()
{
    Vantor::InputSystem* input = Vantor::GetInputSystem();
    if (!input)
        return;
    input->Poll();
    // While paused no update runs to take the screenshot.
    if (paused && input->KeyPressed(keyF1))
        if (Vantor::RenderDevice* device = Vantor::GetRenderDevice())
            device->RequestScreenshot();
    if (input->KeyPressed(keySpace))
        paused = !paused;
    // Pauses and asks BeforePass for a single update, so pressing the key repeatedly walks through
    // the recording step by step.
    if (input->KeyPressed(keyRight) || input->KeyPressed(keyPeriod))
    {
        paused = true;
        stepOnce = true;
    }
    int at = 0;
    // Finds the current speed's place in the table. Normal speed is 4, at index 2, so up leads to
    // 8 and down to 2; at either end of the table the key has no effect.
    while (at < speedCount - 1 && speeds[at] != speedQuarters)
        ++at;
    if (input->KeyPressed(keyUp) && at + 1 < speedCount)
        speedQuarters = speeds[at + 1];
    if (input->KeyPressed(keyDown) && at > 0)
        speedQuarters = speeds[at - 1];
    for (int i = 0; i < speedCount; ++i)
        if (input->KeyPressed(keyOne + i))
            speedQuarters = speeds[i];
    if (input->KeyPressed(keyEscape))
    {
        paused = false;
        EndPlayback(false);
    }
}

// Called before each pass to decide how far the game's clock moves: one whole update when running
// fast, jumping to pauseAt or finished, nothing when paused, otherwise what real time and the
// chosen speed allow.
void ReplaySession::BeforePass()
{
    const bool jumping = game.options.pauseAt > 0 && stepIndex < static_cast<uint32_t>(game.options.pauseAt);
    // Once playback has ended the clock goes on even if paused, so the game still gets an update
    // in which to act on the quit request.
    if (ended || ((game.options.fast || jumping) && !paused))
    {
        // Keys and the window still count in a fast run with a window.
        if (game.window && !ended)
            ReadPlaybackKeys();
        game.fastClock += countsPerStep;
        return;
    }
    auto now = std::chrono::steady_clock::now();
    // Without this the first pass would measure its time from an unset `lastPass`.
    if (!passClockStarted)
    {
        lastPass = now;
        passClockStarted = true;
    }
    double seconds = std::chrono::duration<double>(now - lastPass).count();
    // Also moved on while paused, so the length of a pause is not owed as playing time afterwards.
    lastPass = now;
    ReadPlaybackKeys();
    if (ended)
    {
        game.fastClock += countsPerStep;
        return;
    }
    if (paused)
    {
        // Drops the unplayed remainder, so resuming starts level rather than with counts from
        // before the pause.
        owedCounts = 0.0;
        if (stepOnce)
        {
            stepOnce = false;
            game.fastClock += countsPerStep;
            return;
        }
        // Nothing updates while paused; the window still wants its events.
        if (game.window && game.window->PumpMessages())
        {
            paused = false;
            EndPlayback(false);
            game.fastClock += countsPerStep;
            return;
        }
        // The clock was not moved, so no update is due; the short sleep keeps the waiting loop
        // from taking a whole processor core.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
    }
    // Ten milliseconds at normal speed (4 quarters) are 300 counts, a little under a third of an
    // update; at 4x (16 quarters) they are 1200. The cap that follows allows at most 8000 counts,
    // eight updates, to be owed at once.
    owedCounts += seconds * 30000.0 * speedQuarters / 4.0;
    // After a stall the playback goes on from where it was rather than racing to catch up.
    owedCounts = std::min(owedCounts, 8.0 * countsPerStep);
    int64_t whole = static_cast<int64_t>(owedCounts);
    // The fraction is kept for the next pass. One millisecond at 1/4x is 7.5 counts: 7 are played
    // now and 0.5 is carried over, where dropping it each time would make the playback run slow.
    owedCounts -= static_cast<double>(whole);
    game.fastClock += whole;
    if (!game.window)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
