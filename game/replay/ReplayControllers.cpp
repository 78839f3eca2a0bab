/*
 * Direction and action questions pass through one of two wrappers. While recording, the inner
 * controller's answer goes to the sink and on to the figure; in playback the figure gets the next
 * stored answer for its slot. Both wrappers delete the inner controller they are given, and
 * recording needs a non-null one.
 */
#include "game/replay/ReplayControllers.h"

RecordingController::RecordingController(ZarnokController* inner_, uint32_t slot_, SinkLookup sink_)
    : inner(inner_), slot(slot_), sink(sink_)
{
}

RecordingController::~RecordingController()
{
    delete inner;
}

bool RecordingController::Note(bool answer)
{
    if (ReplayAnswerSink* s = sink ? sink() : nullptr)
        s->RecordAnswer(slot, answer);
    return answer;
}

bool RecordingController::IsDirectionHeld(int direction)
{
    return Note(inner->IsDirectionHeld(direction));
}

bool RecordingController::IsActionPressed(int action)
{
    return Note(inner->IsActionPressed(action));
}

ReplayController::ReplayController(ZarnokController* inner_, uint32_t slot_, bool human_, bool localInput_,
                                   SourceLookup source_)
    : inner(inner_), slot(slot_), human(human_), localInput(localInput_), source(source_)
{
}

ReplayController::~ReplayController()
{
    delete inner;
}

void ReplayController::Update(Character* character)
{
    if (inner && !inner->IsLocalInput())
        inner->Update(character);
}

bool ReplayController::Answer()
{
    // Each question uses up one answer, so the figure must ask in the recorded order. Without a
    // source the answer is false.
    ReplayAnswerSource* s = source ? source() : nullptr;
    return s && s->NextAnswer(slot);
}

bool ReplayController::IsDirectionHeld(int direction)
{
    if (inner && !inner->IsLocalInput())
        inner->IsDirectionHeld(direction);
    return Answer();
}

bool ReplayController::IsActionPressed(int action)
{
    if (inner && !inner->IsLocalInput())
        inner->IsActionPressed(action);
    return Answer();
}
