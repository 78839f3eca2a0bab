#pragma once
#include "game/actors/ZarnokController.h"

#include <cstdint>
#include <memory>

// Where a recording controller hands each answer, and where a replay controller takes it from.
class ReplayAnswerSink
{
public:
    virtual ~ReplayAnswerSink() = default;
    virtual void RecordAnswer(uint32_t slot, bool answer) = 0;
};
class ReplayAnswerSource
{
public:
    virtual ~ReplayAnswerSource() = default;
    // The next recorded answer of the slot in the current update; false once they run out (the
    // source notes that the playback went its own way).
    virtual bool NextAnswer(uint32_t slot) = 0;
};

// Wraps whatever drove the figure (a person's keys, a computer player, any other kind) and
// writes down every answer it gives. The sink is looked up on each answer, not kept: a figure may
// outlive the recording and a recording may outlive a figure.
class RecordingController : public ZarnokController
{
public:
    using SinkLookup = ReplayAnswerSink* (*)();
    RecordingController(ZarnokController* inner, uint32_t slot, SinkLookup sink);
    ~RecordingController() override;

    void Update(Character* character) override { inner->Update(character); }
    bool IsHuman() override { return inner->IsHuman(); }
    bool IsLocalInput() override { return inner->IsLocalInput(); }
    bool IsDirectionHeld(int direction) override;
    bool IsActionPressed(int action) override;

    ZarnokController* Inner() const { return inner; }
    uint32_t Slot() const { return slot; }

private:
    bool Note(bool answer);

    ZarnokController* inner;
    uint32_t slot;
    SinkLookup sink;
};

// Answers a figure from the recording. A controller that thinks for itself (a computer player)
// still runs inside, because what it draws from rand() is part of the match; its own answers are
// asked and set aside so its state moves as it did. Keys and sticks are never read.
class ReplayController : public ZarnokController
{
public:
    using SourceLookup = ReplayAnswerSource* (*)();
    // inner may be null (a figure whose kind this version cannot make).
    ReplayController(ZarnokController* inner, uint32_t slot, bool human, bool localInput,
                     SourceLookup source);
    ~ReplayController() override;

    void Update(Character* character) override;
    bool IsHuman() override { return human; }
    bool IsLocalInput() override { return localInput; }
    bool IsDirectionHeld(int direction) override;
    bool IsActionPressed(int action) override;

    uint32_t Slot() const { return slot; }

private:
    bool Answer();

    ZarnokController* inner;
    uint32_t slot;
    bool human;
    bool localInput;
    SourceLookup source;
};
