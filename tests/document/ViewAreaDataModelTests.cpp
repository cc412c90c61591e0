/*
 * These tests drive a view area model through its setters, playhead following, undo, song restore
 * and application settings, then compare the visible range, its length and the announcements it
 * makes. A recorder turns listener callbacks into short texts, so one list comparison checks
 * values, order and the absence of extra calls. Most scrolling tests share a fixture whose 10 s
 * view and 0.1 to 0.9 zone make the expected positions easy to work out by hand. Ranges live in
 * the model's value tree as text, while the visible length is kept beside them and has to follow
 * each change, including undo and restore.
 */
#include "document/Identifiers.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "support/FakeAudioIODevice.h"
#include "support/TestAppContext.h"

namespace
{
using Range = juce::Range<double>;

// Records what the listeners hear, as one short text per call.
struct ViewAreaRecorder : ViewAreaDataModel::Listener
{
    // Registers for the recorder's whole lifetime, so calls made before construction are not
    // heard. The model must outlive the recorder, because the destructor unregisters through the
    // reference; declaring the recorder after the model ensures that.
    explicit ViewAreaRecorder (ViewAreaDataModel& m)
        : model (m)
    {
        model.addListener (this);
    }
    ~ViewAreaRecorder() override { model.removeListener (this); }

    // Whole numbers print without decimals, so 0 to 130 becomes "0..130".
    static juce::String text (Range r) { return juce::String (r.getStart()) + ".." + juce::String (r.getEnd()); }

    void totalRangeChanged (Range r) override { calls.add ("total " + text (r)); }
    void visibleRangeChanged (Range r) override { calls.add ("visible " + text (r)); }
    void visibleLengthChanged (double length) override { calls.add ("length " + juce::String (length)); }
    // Enum values are recorded as their integers, so "autoScroll 2" in an expected list means
    // continuous.
    void autoScrollTypeChanged (AutoScrollType t) override { calls.add ("autoScroll " + juce::String ((int) t)); }
    void mouseWheelActionChanged (MouseWheelAction a) override { calls.add ("wheel " + juce::String ((int) a)); }
    void zoomRefPointChanged (ZoomRefPoint p) override { calls.add ("zoomRef " + juce::String ((int) p)); }
    void jumpScrollZoneChanged (Range z) override { calls.add ("zone " + text (z)); }
    void playheadConstantChanged (float c) override { calls.add ("constant " + juce::String (c)); }

    ViewAreaDataModel& model;
    juce::StringArray calls;
};

// A view area over a 100 s song showing its first 10 s, with the transport it consults.
struct ViewAreaFixture : ::testing::Test
{
    // The jump zone is given as fractions of the view, so over 0 to 10 s it spans 1 s to 9 s.
    ViewAreaFixture()
    {
        viewArea.setTransportModel (&transport);
        viewArea.totalRange = Range (0.0, 100.0);
        viewArea.setVisibleRange ({ 0.0, 10.0 });
        viewArea.jumpScrollZone = Range (0.1, 0.9);
    }

    // The tolerance matches the six decimals kept in the stored text; an exact comparison could
    // fail on rounding alone.
    void expectVisible (Range expected, const juce::String& context = {})
    {
        EXPECT_NEAR (viewArea.visibleRange.get().getStart(), expected.getStart(), 1e-6) << context;
        EXPECT_NEAR (viewArea.visibleRange.get().getEnd(), expected.getEnd(), 1e-6) << context;
    }

    // Members are destroyed in reverse order: the view area goes before the transport it points
    // to, and both go before the context.
    lyrevale::test::TestAppContext context;
    TransportModel transport;
    ViewAreaDataModel viewArea;
};
} // namespace

TEST (ViewAreaDataModel, AFreshModelHoldsTheDefaultsWithoutStoringThem)
{
    ViewAreaDataModel model;

    EXPECT_EQ (model.state.getType(), IDs::WaveView);
    // Defaults are supplied on reading and never written to the tree, so the first write of even a
    // default value counts as a change.
    EXPECT_EQ (model.state.getNumProperties(), 0);
    EXPECT_EQ (model.totalRange.get(), Range());
    EXPECT_EQ (model.visibleRange.get(), Range());
    // An empty visible range gives this small positive length, not zero.
    EXPECT_EQ (model.visibleLength, 0.0001);
    EXPECT_EQ (model.autoScrollType.get(), AutoScrollType::jump);
    EXPECT_EQ (model.zoomRefPoint.get(), ZoomRefPoint::viewLeft);
    // The default zone is held as floats widened to double, and (double) 0.1f is not equal to 0.1,
    // so the casts are needed for an exact comparison.
    EXPECT_EQ (model.jumpScrollZone.get(), Range ((double) 0.1f, (double) 0.9f));
    EXPECT_EQ (model.playheadConstant.get(), 0.5f);
    EXPECT_EQ (model.mouseWheelAction.get(), MouseWheelAction::zoom);
    EXPECT_EQ (model.interactionCount, 0);
}

TEST (ViewAreaDataModel, ATreeWithAVisibleRangeGivesItsLength)
{
    juce::ValueTree tree (IDs::WaveView);
    tree.setProperty (IDs::visibleRange, "2.000000|7.500000", nullptr);
    // The length is derived during construction from the stored text: 7.5 - 2.0 = 5.5.
    ViewAreaDataModel model (tree);
    EXPECT_DOUBLE_EQ (model.visibleLength, 5.5);
}

TEST (TimeRangeText, IsWrittenWithSixDecimalsAndReadLeniently)
{
    using DoubleConverter = juce::VariantConverter<juce::Range<double>>;
    using FloatConverter = juce::VariantConverter<juce::Range<float>>;

    EXPECT_EQ (DoubleConverter::toVar ({ 0.0, 30.0 }).toString(), "0.000000|30.000000");
    // The seventh decimal rounds up, so a range read back may differ from the one written by up to
    // half a millionth.
    EXPECT_EQ (DoubleConverter::toVar ({ 1.23456789, 2.0 }).toString(), "1.234568|2.000000");
    EXPECT_EQ (FloatConverter::toVar ({ 4.0f, 8.5f }).toString(), "4.000000|8.500000");

    struct Case
    {
        juce::var stored;
        double start, end;
    };
    // One number serves as both ends, an end below the start is raised to it ("3|1" gives 3 to 3),
    // text that is not a number counts as 0, a third part is ignored, and each part may have
    // leading spaces or trailing characters.
    const Case cases[] = {
        { "", 0.0, 0.0 },          { "5", 5.0, 5.0 },     { "3|1", 3.0, 3.0 },
        { "abc|def", 0.0, 0.0 },   { "1|2|3", 1.0, 2.0 }, { " 2.5|7x", 2.5, 7.0 },
        { juce::var(), 0.0, 0.0 }, { 12.0, 12.0, 12.0 }, // a missing property; a plain number
    };
    for (const auto& c : cases)
    {
        const auto asDouble = DoubleConverter::fromVar (c.stored);
        EXPECT_EQ (asDouble, Range (c.start, c.end)) << c.stored.toString();
        // Exact equality works for floats too, because each number in the table is exactly
        // representable as a float.
        const auto asFloat = FloatConverter::fromVar (c.stored);
        EXPECT_EQ (asFloat, juce::Range<float> ((float) c.start, (float) c.end)) << c.stored.toString();
    }
}

//==============================================================================
TEST_F (ViewAreaFixture, VisibleStartKeepsTheLengthAndMovesInsideTheSong)
{
    struct Case
    {
        double total, start;
        Range expected;
    };
    // A start of 95 would end at 105, so the view shifts back by 5 to 90..100 instead of being cut
    // to 5 s.
    const Case cases[] = {
        { 100.0, -5.0, { 0.0, 10.0 } },
        { 100.0, 95.0, { 90.0, 100.0 } },
        { 100.0, 42.0, { 42.0, 52.0 } },
        { 0.0, 42.0, { 0.0, 10.0 } }, // no audio: every range starts at 0
    };
    for (const auto& c : cases)
    {
        viewArea.totalRange = Range (0.0, c.total);
        viewArea.setVisibleStart (c.start);
        expectVisible (c.expected, "total " + juce::String (c.total) + ", start " + juce::String (c.start));
        // The length carries over from case to case, so this also guards the starting state of the
        // next one.
        EXPECT_EQ (viewArea.visibleLength, 10.0);
    }
}

TEST_F (ViewAreaFixture, VisibleRangeIsMovedNotShortenedAndAnnouncesTheLengthFirst)
{
    ViewAreaRecorder recorder (viewArea);

    // The requested 130 s is longer than the 100 s song. The length is kept and the start moved to
    // 0, leaving the view 30 s past the song's end.
    viewArea.setVisibleRange ({ 20.0, 150.0 });

    expectVisible ({ 0.0, 130.0 });
    EXPECT_EQ (viewArea.visibleLength, 130.0);
    // The length comes first, so a listener reacting to the range has already heard the length
    // that belongs to it.
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "length 130", "visible 0..130" }));

    recorder.calls.clear();
    viewArea.setVisibleRange ({ 0.0, 130.0 });
    viewArea.setVisibleStart (0.0);
    EXPECT_TRUE (recorder.calls.isEmpty()) << recorder.calls.joinIntoString (", ");

    // A move that keeps the length announces only the range.
    viewArea.setVisibleRange ({ -10.0, 120.0 });
    // The request -10..120 is moved to 0..130, which is the range already held, so nothing is
    // announced.
    EXPECT_TRUE (recorder.calls.isEmpty()) << recorder.calls.joinIntoString (", ");
}

TEST_F (ViewAreaFixture, VisibleRangeGoesThroughAGivenUndoManager)
{
    juce::UndoManager undo;
    undo.beginNewTransaction ("Zoom");
    // The fixture set its range without an undo manager, so this is the sole step in the history
    // and undoing it leads back to 0..10.
    viewArea.setVisibleRange ({ 30.0, 40.0 }, &undo);
    expectVisible ({ 30.0, 40.0 });

    // Attached after the zoom so that only the undo is heard. Both ranges are 10 s long, hence no
    // length call.
    ViewAreaRecorder recorder (viewArea);
    ASSERT_TRUE (undo.undo());
    expectVisible ({ 0.0, 10.0 });
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "visible 0..10" }));
}

TEST_F (ViewAreaFixture, AZoomUndoneOrRedoneGivesBackItsLength)
{
    juce::UndoManager undo;
    undo.beginNewTransaction ("Zoom");
    viewArea.setVisibleRange ({ 20.0, 60.0 }, &undo);
    ASSERT_EQ (viewArea.visibleLength, 40.0);

    ViewAreaRecorder recorder (viewArea);
    // Undo changes the tree without going through setVisibleRange, so the model must derive the
    // length again from the property change, and still announce it before the range.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (viewArea.visibleLength, 10.0) << "the views measure time by the visible length";
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "length 10", "visible 0..10" }));

    // Made without an undo manager, so this scroll stays out of the history and leaves the redo
    // step available.
    viewArea.setVisibleStart (5.0);
    expectVisible ({ 5.0, 15.0 }, "scrolling keeps the length the undo gave back");

    recorder.calls.clear();
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (viewArea.visibleLength, 40.0);
    // Redo writes the range stored in the step, 20..60, regardless of the scroll to 5..15 made in
    // between.
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "length 40", "visible 20..60" }));
}

TEST_F (ViewAreaFixture, JumpScrollingFollowsThePlayheadAPageAtATime)
{
    struct Case
    {
        double time;
        bool pageJump;
        bool loopingOverTwoToSix;
        Range expected;
    };
    // A page jump puts the playhead at the zone's left edge: 9.5 - 0.1 * 10 = 8.5. A step puts it
    // at the right edge: 9.5 - 0.9 * 10 = 0.5. At 97 the page would be 96..106 and is moved back
    // to 90..100.
    const Case cases[] = {
        { 8.0, true, false, { 0.0, 10.0 } },    // inside the zone: no change
        { 0.0, true, false, { 0.0, 10.0 } },    // at the view's start, left of the zone: still no change
        { 9.5, true, false, { 8.5, 18.5 } },    // beyond the zone: the playhead lands at its left edge
        { 9.5, true, true, { 0.0, 10.0 } },     // a loop wholly on screen keeps the view still
        { 97.0, true, false, { 90.0, 100.0 } }, // the page is held at the song end
        { 9.5, false, false, { 0.5, 10.5 } },   // without page jumps the playhead stays just inside
        { 0.5, false, false, { 0.0, 10.0 } },   // left of the zone, but the view cannot start before 0
    };
    for (const auto& c : cases)
    {
        viewArea.setVisibleRange ({ 0.0, 10.0 });
        // Clears the region left by an earlier case, so the looping case cannot affect those after
        // it.
        transport.setLoopRegion ({ 0.0f, 0.0f }, nullptr);
        transport.isLooping = c.loopingOverTwoToSix;
        if (c.loopingOverTwoToSix)
            transport.loopRegion = juce::Range<float> (2.0f, 6.0f);

        viewArea.followPlayhead (c.time, c.pageJump);
        expectVisible (c.expected, "t " + juce::String (c.time) + (c.pageJump ? " page" : " step"));
    }
}

TEST_F (ViewAreaFixture, JumpScrollingWithoutPageJumpsKeepsThePlayheadInsideTheZoneFromTheLeft)
{
    viewArea.setVisibleRange ({ 50.0, 60.0 });
    // The zone here is 51 s to 59 s, so 50.5 lies to its left and the view steps back to 50.5 - 1
    // = 49.5. Far from the song's start, no clamping hides the result.
    viewArea.followPlayhead (50.5, false);
    expectVisible ({ 49.5, 59.5 });
}

TEST_F (ViewAreaFixture, ContinuousScrollingHoldsThePlayheadAtItsFraction)
{
    viewArea.autoScrollType = AutoScrollType::continuous;

    // With the default fraction of 0.5 the playhead sits mid-view: 30 - 0.5 * 10 = 25. The page
    // jump flag has no effect on this position.
    viewArea.followPlayhead (30.0, true);
    expectVisible ({ 25.0, 35.0 });

    // A fraction of 0 stops the following; it does not pin the playhead to the left edge, which
    // would give 60..70.
    viewArea.playheadConstant = 0.0f;
    viewArea.followPlayhead (60.0, true);
    expectVisible ({ 25.0, 35.0 });

    viewArea.autoScrollType = AutoScrollType::none;
    // Restored to a fraction that does follow, so that the scroll type alone accounts for the view
    // staying still.
    viewArea.playheadConstant = 0.5f;
    viewArea.followPlayhead (60.0, true);
    expectVisible ({ 25.0, 35.0 });
}

TEST_F (ViewAreaFixture, APlayheadThatStaysInsideTheZoneWritesNothing)
{
    // Listens to the tree itself, beneath the model's own announcements, to catch property changes
    // the recorder might not show.
    struct CountingListener : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++writes; }
        int writes = 0;
    } counter;
    viewArea.state.addListener (&counter);
    ViewAreaRecorder recorder (viewArea);

    // Times run from 1.0 to 7.993 inside the 1 s to 9 s zone; the first lies exactly on the left
    // edge, which counts as inside.
    for (int i = 0; i < 1000; ++i)
        viewArea.followPlayhead (1.0 + i * 0.007, true);

    EXPECT_EQ (counter.writes, 0);
    EXPECT_TRUE (recorder.calls.isEmpty());
    // The counter is a local and the tree outlives it, so it has to be removed before the test
    // ends.
    viewArea.state.removeListener (&counter);
}

TEST_F (ViewAreaFixture, ScrollingByATenthAndToATime)
{
    viewArea.setVisibleRange ({ 40.0, 50.0 });
    // A tenth of the 10 s view is 1 s.
    viewArea.scrollForward();
    expectVisible ({ 41.0, 51.0 });
    viewArea.scrollBack();
    viewArea.scrollBack();
    expectVisible ({ 39.0, 49.0 });

    // The target lands 1 s in from the left edge, not on it: 70 - 1 = 69. For 99.5 that would give
    // 98.5..108.5, which is held at the song's end.
    viewArea.scrollToTime (70.0);
    expectVisible ({ 69.0, 79.0 });
    viewArea.scrollToTime (99.5);
    expectVisible ({ 90.0, 100.0 });

    // Continuous scrolling during playback owns the view; stopped, the commands scroll again.
    lyrevale::test::FakeAudioIODevice device;
    transport.OnAudioDeviceChanged (&device);
    transport.setPlayState ((int) PlayState::playing);
    // Stops the test if playback did not start; the next check would otherwise run against a
    // stopped transport.
    ASSERT_EQ (transport.playState.get(), PlayState::playing);
    viewArea.autoScrollType = AutoScrollType::continuous;
    viewArea.scrollBack();
    expectVisible ({ 90.0, 100.0 });

    // The scroll type stays continuous, so the play state alone decides whether the command moves
    // the view.
    transport.setPlayState ((int) PlayState::stopped);
    viewArea.scrollBack();
    expectVisible ({ 89.0, 99.0 });
}

TEST_F (ViewAreaFixture, AutoScrollModeIsWrittenOnlyWhenItChanges)
{
    ViewAreaRecorder recorder (viewArea);
    viewArea.setAutoScrollMode ((int) AutoScrollType::continuous);
    viewArea.setAutoScrollMode ((int) AutoScrollType::continuous);
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "autoScroll 2" }));
}

//==============================================================================
TEST (ViewAreaDataModel, RestoreTakesTheSongsRangesAndTheSettingsPreferences)
{
    lyrevale::test::TestAppContext context;
    auto& settings = *context.settings;
    // Three preferences are kept in the settings' UI tree and two as text in the properties file;
    // both sources are filled before the restore reads them.
    settings.uiState.setProperty (IDs::AutoScroll, 2, nullptr);
    settings.uiState.setProperty (IDs::ZoomRefPt, 0, nullptr);
    settings.uiState.setProperty (IDs::MouseWheelAction, 0, nullptr);
    settings.getPropertiesFile().setValue ("playheadConstant", "0.25");
    settings.getPropertiesFile().setValue ("jumpScrollZone", "0.2|0.7");

    ViewAreaDataModel model;
    // Set to a non-zero value so that the reset done by the restore can be seen.
    model.interactionCount = 2;
    ViewAreaRecorder recorder (model);

    juce::ValueTree song (IDs::WaveView);
    song.setProperty (IDs::totalRange, "0.000000|240.000000", nullptr);
    song.setProperty (IDs::visibleRange, "12.000000|42.000000", nullptr);
    song.setProperty (IDs::autoScrollType, 0, nullptr); // preferences stored in a song are not read back
    model.restoreFromSong (song);

    EXPECT_EQ (model.interactionCount, 0);
    EXPECT_EQ (model.totalRange.get(), Range (0.0, 240.0));
    EXPECT_EQ (model.visibleRange.get(), Range (12.0, 42.0));
    EXPECT_EQ (model.visibleLength, 30.0);
    EXPECT_EQ (model.autoScrollType.get(), AutoScrollType::continuous);
    EXPECT_EQ (model.zoomRefPoint.get(), ZoomRefPoint::playhead);
    EXPECT_EQ (model.mouseWheelAction.get(), MouseWheelAction::zoom);
    EXPECT_EQ (model.playheadConstant.get(), 0.25f);
    EXPECT_EQ (model.jumpScrollZone.get(), Range (0.2, 0.7));

    // Each value once, in the order the properties were first stored; no length announcement.
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "total 0..240", "visible 12..42", "autoScroll 2", "zoomRef 0",
                                                    "constant 0.25", "zone 0.2..0.7", "wheel 0" }));
}

TEST (ViewAreaDataModel, RestoreWithoutStoredPreferencesUsesTheSettingsDefaults)
{
    // A text with no characters skips the write below and covers a preference never set; "0|0"
    // covers a stored zone of zero length. Both must fall back to 0.1 to 0.9.
    for (const char* storedZone : { "", "0|0" })
    {
        // A new context for each pass keeps one pass's stored zone out of the next.
        lyrevale::test::TestAppContext context;
        if (*storedZone != 0)
            context.settings->getPropertiesFile().setValue ("jumpScrollZone", storedZone);

        ViewAreaDataModel model;
        model.restoreFromSong (juce::ValueTree (IDs::WaveView));

        EXPECT_EQ (model.jumpScrollZone.get(), Range (0.1, 0.9)) << storedZone;
        EXPECT_EQ (model.autoScrollType.get(), AutoScrollType::jump);
        // The settings' defaults differ from the model's own: a fresh model has viewLeft and zoom,
        // while a restored one has mouse and scroll.
        EXPECT_EQ (model.zoomRefPoint.get(), ZoomRefPoint::mouse);
        EXPECT_EQ (model.mouseWheelAction.get(), MouseWheelAction::scroll);
        EXPECT_EQ (model.playheadConstant.get(), 0.5f);
        EXPECT_EQ (model.visibleRange.get(), Range());
        EXPECT_EQ (model.visibleLength, 0.0001);

        // After a restore the model's tree holds all seven properties, as a save copies them.
        EXPECT_EQ (model.state.getNumProperties(), 7);
    }
}

TEST (ViewAreaDataModel, SettingsSettersReachTheRegisteredViewArea)
{
    lyrevale::test::TestAppContext context;
    ViewAreaDataModel model;
    auto& settings = *context.settings;

    // Without a registered view area the setters only store.
    settings.setAutoScroll (0);
    EXPECT_EQ (model.autoScrollType.get(), AutoScrollType::jump);

    // Adding the model to the store is what lets the settings find it. The value stored before
    // this point was not sent to it.
    context.store.add (model);
    ViewAreaRecorder recorder (model);
    settings.setAutoScroll (2);
    settings.setZoomRefPt (2);
    settings.setMouseWheelAction (1);
    // Repeats the value already set, so the expected list holds a single "zoomRef 2".
    settings.setZoomRefPt (2);

    EXPECT_EQ (settings.getAutoScroll(), 2);
    EXPECT_EQ (settings.getZoomRefPt(), 2);
    EXPECT_EQ (settings.getMouseWheelAction(), 1);
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "autoScroll 2", "zoomRef 2", "wheel 1" }));

    context.reopenSettings();
    // Read through the context again, since the local reference was taken before the settings were
    // reopened. Matching values show that the setters saved them persistently.
    EXPECT_EQ (context.settings->getAutoScroll(), 2);
    EXPECT_EQ (context.settings->getZoomRefPt(), 2);
    EXPECT_EQ (context.settings->getMouseWheelAction(), 1);
}
