#pragma once

#include "document/EnumVariantConverter.h"
#include "document/Identifiers.h"
#include "document/TimeRangeConverters.h"

#include <juce_data_structures/juce_data_structures.h>

class TransportModel;

/** How the timeline follows the playhead during playback. */
enum class AutoScrollType
{
    none = 0,      ///< "Don't"
    jump = 1,      ///< "Jump when near right edge"
    continuous = 2 ///< "Continuous Scrolling": the playhead stays put and the waveform moves under it
};

/** Around which point the views zoom. */
enum class ZoomRefPoint
{
    playhead = 0,
    viewLeft = 1,
    viewMiddle = 2,
    mouse = 3
};

/** What the mouse wheel does over the timeline. */
enum class MouseWheelAction
{
    zoom = 0,
    scroll = 1
};

template<>
struct juce::VariantConverter<AutoScrollType> : EnumVariantConverter<AutoScrollType>
{
};

template<>
struct juce::VariantConverter<ZoomRefPoint> : EnumVariantConverter<ZoomRefPoint>
{
};

template<>
struct juce::VariantConverter<MouseWheelAction> : EnumVariantConverter<MouseWheelAction>
{
};

/** The time window that every timeline view of the open song shares: the song's whole span
    (totalRange), the part of it on screen (visibleRange) and the user's scrolling preferences.

    Views never scroll themselves: they compute a range and hand it to setVisibleRange, and redraw
    when the model announces it. Ranges are kept inside the song by moving them, never by
    shortening them, and never start before 0.

    The application owns one instance over a "WaveView" tree, registered as "ViewArea"; other
    components may make private ones over their own trees. Per song only the two ranges are read
    back (restoreFromSong); the preferences come from the application settings at every restore.
    Message thread only.
*/
class ViewAreaDataModel : public juce::ValueTree::Listener
{
public:
    static constexpr const char* storeName = "ViewArea";

    /** Observers of the view area; every callback has an empty default body. */
    struct Listener
    {
        virtual ~Listener() = default;

        virtual void totalRangeChanged (juce::Range<double> newRange) {}
        virtual void visibleRangeChanged (juce::Range<double> newRange) {}

        /** setVisibleRange changed the visible length; announced before visibleRangeChanged. */
        virtual void visibleLengthChanged (double newLength) {}

        virtual void autoScrollTypeChanged (AutoScrollType newType) {}
        virtual void mouseWheelActionChanged (MouseWheelAction newAction) {}
        virtual void zoomRefPointChanged (ZoomRefPoint newPoint) {}
        virtual void jumpScrollZoneChanged (juce::Range<double> newZone) {}
        virtual void playheadConstantChanged (float newConstant) {}
    };

    explicit ViewAreaDataModel (juce::ValueTree stateTree = juce::ValueTree (IDs::WaveView));
    ~ViewAreaDataModel() override;

    /** Finds the transport in the data-model store; throws the store's error when "Transport" is
        not registered. Without a transport the view area never sees a loop or playback.
    */
    void connectModels();

    /** Connects a transport directly (private instances, tests); nullptr disconnects. */
    void setTransportModel (TransportModel* model) noexcept { transport = model; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Takes the ranges of a song's "WaveView" tree and the current preferences of the application
        settings, then announces every property once (visibleLengthChanged excepted).
    */
    void restoreFromSong (const juce::ValueTree& songWaveView);

    /** Moves the visible range, keeping visibleLength, to start at a time (seconds) as far as the
        song's bounds allow.
    */
    void setVisibleStart (double startTime);

    /** Sets the visible range (moved inside the song's bounds), through the undo manager when one is given. */
    void setVisibleRange (juce::Range<double> range, juce::UndoManager* undo = nullptr);

    /** One auto-scroll step for a new playhead time (seconds). With pageJump the view advances a
        page at a time; without it the playhead is kept just inside the jump-scroll zone.
    */
    void followPlayhead (double playheadTime, bool pageJump);

    /** Scrolls so that the time sits at the left edge of the jump-scroll zone. */
    void scrollToTime (double time);

    /** Scroll by a tenth of the visible width, except while scrolling continuously during playback. */
    void scrollBack();
    void scrollForward();

    /** Sets the auto-scroll mode (an AutoScrollType as int); writes only a changed or missing value. */
    void setAutoScrollMode (int mode);

    /** Pixels that a duration (seconds) takes in a view `width` pixels wide showing visibleLength:
        width x seconds / visibleLength, 0 when the width or the visible length is not positive or
        the duration is not finite.
    */
    double durationToPixels (double seconds, int width) const noexcept;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Length of the visible range as last announced: what the views divide by to turn times into
        pixels. At least 0.0001 after construction and after every restore.
    */
    double visibleLength = 0.0001;

    juce::ValueTree state;

    juce::CachedValue<juce::Range<double>> totalRange;
    juce::CachedValue<juce::Range<double>> visibleRange;
    juce::CachedValue<AutoScrollType> autoScrollType;
    juce::CachedValue<ZoomRefPoint> zoomRefPoint;

    /** Fractions of the visible width: the part of the view in which the playhead may move freely. */
    juce::CachedValue<juce::Range<double>> jumpScrollZone;

    /** Fraction of the visible width at which continuous scrolling keeps the playhead. */
    juce::CachedValue<float> playheadConstant;

    juce::CachedValue<MouseWheelAction> mouseWheelAction;

    /** Mouse buttons held in the timeline work area; the views do not follow the playhead while it
        is positive. Restoring a song resets it.
    */
    int interactionCount = 0;

private:
    juce::Range<double> keepInsideSong (juce::Range<double> range) const;
    double fitPageStartToSong (double start, double pageLength) const;
    bool isLoopShownWhileLooping (juce::Range<double> visible) const;
    bool isTransportPlaying() const;
    void loadPreferencesFromSettings();

    juce::ListenerList<Listener> listeners;
    TransportModel* transport = nullptr;
    bool restoring = false;

    /** A restored song's values are being announced. */
    bool announcingRestore = false;

    /** The setters are writing the visible range and keep visibleLength themselves. */
    bool writingRange = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewAreaDataModel)
};
