/*
 * Plays a video through one of two backends: a primary player made up front, and a fallback made
 * by a factory only once the primary fails, either in open or later in update. inUse points to the
 * player that answers calls and is null when no file is loaded or both backends failed. The
 * viewport size, the requested activity and the last clock are remembered here because a fallback
 * may be made long after they were set. update has to be called repeatedly, since a failure during
 * playback is noticed only there.
 */
#include "video/AutomaticVideoPlayer.h"

#include "video/DecoderThreadVideoPlayer.h"
#include "video/PacedEngineVideoPlayer.h"

namespace video
{
std::unique_ptr<NativeVideoPlayer> createNativeVideoPlayer (NativeVideoBackend backend)
{
    switch (backend)
    {
        case NativeVideoBackend::DecoderThread:
            return std::make_unique<DecoderThreadVideoPlayer>();
        case NativeVideoBackend::PacedEngine:
            return std::make_unique<PacedEngineVideoPlayer>();
        case NativeVideoBackend::Automatic:
        default:
            return std::make_unique<AutomaticVideoPlayer>();
    }
}

AutomaticVideoPlayer::AutomaticVideoPlayer()
    : AutomaticVideoPlayer (std::make_unique<DecoderThreadVideoPlayer>(),
                            [] { return std::make_unique<PacedEngineVideoPlayer>(); })
{
}

// The primary is used without a null check, so it must exist, and the factory must return a player
// whenever it is called.
AutomaticVideoPlayer::AutomaticVideoPlayer (std::unique_ptr<NativeVideoPlayer> primaryPlayer, PlayerFactory factory)
    : primary (std::move (primaryPlayer))
    , makeFallback (std::move (factory))
{
}

AutomaticVideoPlayer::~AutomaticVideoPlayer()
{
    fallback.reset();
    primary.reset();
}

// Drops everything tied to the previous file, so that its failure reason and statistics cannot
// leak into the next one. The viewport size, the requested activity and the last clock stay, as
// they come from the caller and not from the file.
void AutomaticVideoPlayer::resetForFile()
{
    primary->close();
    if (fallback != nullptr)
        fallback->close();
    fallback.reset();
    use (nullptr);
    fallbackReason.clear();
    file = juce::File();
    savedPrimaryStatistics = {};
    allFailed = false;
}

// The count rises only when the player really changes, a change to or from null included;
// getPictureSerial depends on it, so inUse must not be set elsewhere.
void AutomaticVideoPlayer::use (NativeVideoPlayer* player)
{
    if (player != inUse)
        ++backendChanges;
    inUse = player;
}

// At most one player is active: the one not in use is switched off even while activity is
// requested, and with none in use both are off. It runs after a switch to move the activity to the
// new player.
void AutomaticVideoPlayer::passActivityOn()
{
    primary->setActive (inUse == primary.get() && requestedActive);
    if (fallback != nullptr)
        fallback->setActive (inUse == fallback.get() && requestedActive);
}

juce::Result AutomaticVideoPlayer::open (const juce::File& newFile)
{
    resetForFile();

    const auto primaryResult = primary->open (newFile);
    if (primaryResult.wasOk())
    {
        use (primary.get());
        file = newFile;
        passActivityOn();
        return primaryResult;
    }

    // The failed primary is closed before the fallback opens the same file. The fallback is new
    // and knows nothing of earlier calls, so it gets the viewport size first.
    primary->close();
    fallback = makeFallback();
    fallback->setViewportSize (viewportWidth, viewportHeight);
    const auto fallbackResult = fallback->open (newFile);
    if (fallbackResult.wasOk())
    {
        use (fallback.get());
        // Kept although the open succeeded: getStatusText uses it to say why the fallback is
        // playing.
        fallbackReason = primaryResult.getErrorMessage();
        file = newFile;
        passActivityOn();
        return fallbackResult;
    }

    // inUse stays null here, so update does nothing more until another open, and the status text
    // is the combined reason.
    allFailed = true;
    fallbackReason = "Decoder thread failed: " + primaryResult.getErrorMessage() +
                     "\nPaced engine failed: " + fallbackResult.getErrorMessage();
    return juce::Result::fail (fallbackReason);
}

void AutomaticVideoPlayer::close()
{
    resetForFile();
}

void AutomaticVideoPlayer::setPlaybackClock (const VideoPlaybackClock& clock)
{
    lastClock = clock;
    if (inUse != nullptr)
        inUse->setPlaybackClock (clock);
}

void AutomaticVideoPlayer::setActive (bool shouldBeActive)
{
    // Remembered even when no file is loaded; a successful open then applies it.
    requestedActive = shouldBeActive;
    passActivityOn();
}

void AutomaticVideoPlayer::setViewportSize (int width, int height)
{
    viewportWidth = juce::jmax (0, width);
    viewportHeight = juce::jmax (0, height);
    primary->setViewportSize (viewportWidth, viewportHeight);
    if (fallback != nullptr)
        fallback->setViewportSize (viewportWidth, viewportHeight);
}

void AutomaticVideoPlayer::setNativePresentationEnabled (bool shouldBeEnabled)
{
    primary->setNativePresentationEnabled (shouldBeEnabled);
}

void AutomaticVideoPlayer::attachNativeSurface()
{
    primary->attachNativeSurface();
}

// Stays the primary's component even while the fallback plays; isPresentingNatively asks the
// player in use instead.
juce::Component* AutomaticVideoPlayer::getNativeComponent()
{
    return primary->getNativeComponent();
}

void AutomaticVideoPlayer::update()
{
    // Runs before the checks below, so a failure that the player meets in this call is handled in
    // the same call.
    if (inUse != nullptr)
        inUse->update();

    if (inUse == primary.get() && primary->hasFailed() && !file.existsAsFile())
    {
        // Nothing can open a file that has gone: the decoder thread stays in use and says why, and
        // the playback ends rather than keep a black picture that looks ready.
        allFailed = true;
    }
    else if (inUse == primary.get() && primary->hasFailed())
    {
        // Status and statistics are read before close, while the player still describes the failed
        // playback; the statistics are added to the fallback's later.
        const auto primaryStatus = primary->getStatusText();
        savedPrimaryStatistics = primary->getStatistics();
        primary->close();

        fallback = makeFallback();
        fallback->setViewportSize (viewportWidth, viewportHeight);
        if (const auto opened = fallback->open (file); opened.wasOk())
        {
            use (fallback.get());
            fallbackReason = primaryStatus;
            // The fallback was made after the caller last sent a clock, so it is handed the stored
            // one instead of waiting for the next.
            fallback->setPlaybackClock (lastClock);
        }
        else
        {
            use (nullptr);
            fallbackReason = primaryStatus + "; Paced engine fallback also failed: " + opened.getErrorMessage();
            allFailed = true;
        }
        passActivityOn();
    }
    else if (inUse != nullptr && inUse == fallback.get() && fallback->hasFailed())
    {
        const auto fallbackStatus = fallback->getStatusText();
        fallback->close();
        use (nullptr);
        // Both reasons are kept in order of failure: "A" from the primary and "B" from the
        // fallback become "A; B".
        fallbackReason = fallbackReason.isEmpty() ? fallbackStatus : fallbackReason + "; " + fallbackStatus;
        allFailed = true;
        passActivityOn();
    }
}

void AutomaticVideoPlayer::paint (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (inUse != nullptr)
    {
        inUse->paint (g, area);
        return;
    }
    g.setColour (juce::Colours::black);
    g.fillRect (area);
}

bool AutomaticVideoPlayer::isPresentingNatively() const
{
    return inUse != nullptr && inUse->isPresentingNatively();
}

double AutomaticVideoPlayer::getDuration() const
{
    return inUse != nullptr ? inUse->getDuration() : 0.0;
}

double AutomaticVideoPlayer::getCurrentTime() const
{
    return inUse != nullptr ? inUse->getCurrentTime() : 0.0;
}

bool AutomaticVideoPlayer::isReady() const
{
    // allFailed is tested as well because a primary whose file has gone remains in use.
    return !allFailed && inUse != nullptr && inUse->isReady();
}

juce::String AutomaticVideoPlayer::getBackendDescription() const
{
    return inUse != nullptr ? inUse->getBackendDescription() : juce::String ("Automatic video backend");
}

juce::String AutomaticVideoPlayer::getStatusText() const
{
    if (inUse != nullptr)
    {
        if (inUse == fallback.get() && fallbackReason.isNotEmpty())
            return "Paced engine fallback - decoder thread unavailable: " + fallbackReason;
        return inUse->getStatusText();
    }
    return fallbackReason.isNotEmpty() ? fallbackReason : juce::String ("No video loaded");
}

// Counters are summed and the last three fields take the larger value: 100 and 40 presented frames
// give 140, but queue depths of 3 and 5 give 5, as the two queues never existed together. A field
// not named here keeps the fallback's value.
VideoPlaybackStatistics AutomaticVideoPlayer::mergeStatistics (const VideoPlaybackStatistics& fallbackRecord,
                                                               const VideoPlaybackStatistics& saved)
{
    auto merged = fallbackRecord;
    merged.framesPresented += saved.framesPresented;
    merged.framesDecoded += saved.framesDecoded;
    merged.framesDroppedLate += saved.framesDroppedLate;
    merged.ticksWithoutNewFrame += saved.ticksWithoutNewFrame;
    merged.underruns += saved.underruns;
    merged.decodeErrors += saved.decodeErrors;
    merged.presentRetries += saved.presentRetries;
    merged.presentFailures += saved.presentFailures;
    merged.seekRequests += saved.seekRequests;
    merged.rateCorrections += saved.rateCorrections;
    merged.deviceLosses += saved.deviceLosses;
    merged.recoveryAttempts += saved.recoveryAttempts;
    merged.recoveries += saved.recoveries;
    merged.recoveryFailures += saved.recoveryFailures;
    merged.maxQueueDepth = juce::jmax (merged.maxQueueDepth, saved.maxQueueDepth);
    merged.lastRecoverySeconds = juce::jmax (merged.lastRecoverySeconds, saved.lastRecoverySeconds);
    merged.longestRecoverySeconds = juce::jmax (merged.longestRecoverySeconds, saved.longestRecoverySeconds);
    return merged;
}

VideoPlaybackStatistics AutomaticVideoPlayer::getStatistics() const
{
    if (inUse == nullptr)
        return {};
    // When the primary already failed in open, the saved record is still the empty one set by
    // resetForFile.
    if (inUse == fallback.get())
        return mergeStatistics (fallback->getStatistics(), savedPrimaryStatistics);
    return inUse->getStatistics();
}

VideoStreamInfo AutomaticVideoPlayer::getStreamInfo() const
{
    return inUse != nullptr ? inUse->getStreamInfo() : VideoStreamInfo {};
}

std::pair<double, double> AutomaticVideoPlayer::getDisplaySize() const
{
    return inUse != nullptr ? inUse->getDisplaySize() : std::pair<double, double> { 0.0, 0.0 };
}

std::uint64_t AutomaticVideoPlayer::getPictureSerial() const
{
    // Each backend counts its own pictures from 0; the count of changes keeps the serial moving
    // when another backend takes over.
    const auto own = inUse != nullptr ? inUse->getPictureSerial() : 0;
    // The changes fill the upper 32 bits: 1 change and picture 5 give 4294967301, and after a
    // switch 2 changes and picture 0 give 8589934592, so the serial still grows although the new
    // player starts again.
    return (backendChanges << 32) + own;
}
} // namespace video
