/*
 * Builds each kind of command on the heap. A factory sets the kind and the fields which that kind
 * uses and leaves the others at their defaults; payloads are moved in, so the command takes over
 * the caller's reference.
 */
#include "audio/DspCommand.h"

DspCommand::~DspCommand() = default;

DspCommand::Ptr DspCommand::makeParameter (Parameter parameter, float newValue, float newValue2)
{
    Ptr command = new DspCommand();
    command->kind = Kind::SetParameter;
    command->type = parameter;
    command->value = newValue;
    command->value2 = newValue2;
    return command;
}

DspCommand::Ptr DspCommand::makeSwapSource (std::shared_ptr<juce::PositionableAudioSource> newSource)
{
    Ptr command = new DspCommand();
    command->kind = Kind::SwapSource;
    command->source = std::move (newSource);
    return command;
}

DspCommand::Ptr DspCommand::makeReposition()
{
    Ptr command = new DspCommand();
    command->kind = Kind::Reposition;
    return command;
}

DspCommand::Ptr DspCommand::makeMetronomeBeats (BeatTimings::Ptr beatList, BeatSamplePositions::Ptr positions)
{
    // The 0.0f is only a filler, as the payload travels in the two pointers set below.
    auto command = makeParameter (Parameter::MetronomeBeats, 0.0f);
    command->beats = std::move (beatList);
    command->beatPositions = std::move (positions);
    return command;
}

DspCommand::Ptr DspCommand::makeMetronomeTimeSignatures (std::unique_ptr<TimeSignatureList> list)
{
    // The list has a single owner, so after the move the caller can no longer reach it.
    auto command = makeParameter (Parameter::MetronomeTimeSignatures, 0.0f);
    command->timeSignatures = std::move (list);
    return command;
}
