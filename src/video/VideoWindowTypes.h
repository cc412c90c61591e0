#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class BeatsDataModel;
class KeyTrainerDataModel;
class PhraseTrainerDataModel;
class SectionsDataModel;
class TransportModel;

namespace video
{
/** What the video window's controls show, handed in by the song video controller at every display
    refresh. */
struct VideoTransportState
{
    double position = 0.0; ///< seconds
    double duration = 0.0; ///< seconds
    double speed = 1.0;
    bool isPlaying = false;
    bool transportEnabled = false;
    bool frameStepEnabled = false;
    bool speedEnabled = true;
};

/** The song's models that the scrub bar draws and edits; any of them may be null. */
struct VideoTimelineModels
{
    SectionsDataModel* sections = nullptr;
    TransportModel* transport = nullptr;
    BeatsDataModel* beats = nullptr;
    PhraseTrainerDataModel* phraseTrainer = nullptr;
    KeyTrainerDataModel* keyTrainer = nullptr;
};

/** Everything the video window and its controls do to the song: the window knows no model itself. */
struct VideoPlayerWindowCallbacks
{
    std::function<void()> onWindowClosed;
    std::function<bool (const juce::KeyPress&)> onKeyPressed;
    std::function<void (bool)> setPlaying;
    std::function<void (double)> seek;
    std::function<void (bool)> setScrubbing;
    std::function<void()> goToStart;
    std::function<void()> previousSection;
    std::function<void()> nextSection;
    std::function<void()> previousBar;
    std::function<void()> nextBar;
    std::function<void (int)> stepFrames;
    std::function<void (double)> setSpeed;
    std::function<double()> getFrameInterval;
    std::function<void (const juce::StringArray&, int, int)> onFilesDropped;
    std::function<void()> onStateChanged;
};
} // namespace video
