/*
 * Runs the pitch viewer against real models in a test context and checks what it stores, draws and
 * says. Layers are added by name, composed into one image and seen through a visible area measured
 * in 792 rows, 9 for each of 88 notes. The pitch model's group switches decide which layers are
 * shown and start the work that fills them; spectrogram jobs answer through the message thread, so
 * those tests pump messages. Keyboard, header and zoom strip follow the same visible area. Local
 * objects installed in longer-lived ones are taken out before a test ends.
 */
#include "ui/pitchviewer/SpectrogramViewer.h"

#include "audio/ProgressableMemoryAudioSource.h"
#include "document/Identifiers.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "support/ApplicationModels.h"
#include "support/RepaintRecorder.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "transcription/AAudioToPitch.h"
#include "transcription/TranscriptionModels.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/pitchviewer/SpectrogramBlock2d.h"
#include "ui/pitchviewer/SpectrogramGaborator.h"
#include "ui/pitchviewer/SpectrogramJob.h"
#include "ui/pitchviewer/keyboards/PianoVertical.h"
#include "ui/pitchviewer/panels/SpectrogramSwitchPage.h"
#include "ui/workspace/PitchViewerHeader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

namespace
{
/** A viewer 600 x 396 (half a pixel a row when all 792 rows show) over a one-minute song. */
struct ViewerTest : ::testing::Test
{
    // Order matters here: the song, its length and the time range are set and the pitch model is
    // restored before the viewer is built on them. Restoring from an empty tree still gives the
    // model one group, "All", at index 0, which tests below switch by that index.
    ViewerTest()
    {
        context.store.add (pitch);
        models.startOneMinuteSongIn44();
        models.audio.audioLength = 60.0;
        models.viewArea.setVisibleRange ({ 0.0, 60.0 });
        pitch.restoreFromSong ({});
        viewer = std::make_unique<SpectrogramViewer> (models.transport, pitch, models.viewArea,
                                                      models.pianoBar.keyboardState);
        viewer->setBounds (0, 0, 600, 396);
    }

    ~ViewerTest() override { viewer.reset(); }

    /** A constant-Q layer of a chord of sines (A3, A4 and E5), one second per 44100 samples. */
    static std::shared_ptr<SpectrogramGaborator> makeChordLayer (double seconds, std::vector<double> hz)
    {
        // The sines add up, so three of them stay within 0.6. With an effective hop of 2048, one
        // second gives 44100 / 2048 = 21 columns.
        const auto count = (int) (seconds * 44100.0);
        std::vector<float> samples ((size_t) count);
        for (int i = 0; i < count; ++i)
            for (auto f : hz)
                samples[(size_t) i] += 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * f * i / 44100.0);
        auto layer = std::make_shared<SpectrogramGaborator> ("All:spec", juce::Colour (0xff7fffd4));
        layer->computeFromBuffer (samples.data(), count, 44100.0, 108, 1024, 440.0, 0.0f, juce::Colour (0xff7fffd4),
                                  0, -1);
        return layer;
    }

    void show (std::shared_ptr<ViewableLayer> layer)
    {
        viewer->addLayer (layer);
        viewer->ShowLayer (layer->getName());
    }

    // Members are destroyed in reverse order, so the context outlives the models and pitch
    // outlives the viewer.
    lyrevale::test::TestAppContext context;
    lyrevale::test::ApplicationModels models { context };
    PitchDataModel pitch;
    std::unique_ptr<SpectrogramViewer> viewer;
};
} // namespace

TEST_F (ViewerTest, RowsMapToNotesAndOutsideTheGridToMinus99)
{
    // The note is 108 minus the whole part of row / 9: row 396 is 44 semitones down, so 108 - 44 =
    // 64. The grid is half-open, so row 0 belongs to it and row 792 does not, and -99 stands for
    // no note.
    const std::pair<double, int> rows[] = { { -0.01, -99 }, { 0.0, 108 }, { 8.99, 108 }, { 9.0, 107 },
                                            { 396.0, 64 },  { 783.0, 21 }, { 791.9, 21 }, { 792.0, -99 } };
    for (const auto& [row, note] : rows)
        EXPECT_EQ (SpectrogramViewer::noteAtRow (row), note) << row;

    // All 792 rows on 396 pixels: half a pixel a row, 4.5 pixels a semitone.
    EXPECT_FLOAT_EQ (viewer->getSemitoneHeight(), 4.5f);
    EXPECT_EQ (viewer->noteAtY (-1.0), -99) << "above the top row";
    EXPECT_EQ (viewer->noteAtY (0.0), 108);
    EXPECT_EQ (viewer->noteAtY (395.9), 21);
    EXPECT_EQ (viewer->noteAtY (396.0), -99) << "below the bottom row";
    // Row 351 is the first of note 69's nine rows; at half a pixel a row it starts at 175.5.
    EXPECT_DOUBLE_EQ (viewer->yOfRow ((108 - 69) * 9.0), 175.5);
}

TEST_F (ViewerTest, VisibleAreasStayInsideTheGridOnWholeRows)
{
    const juce::Rectangle<double> total (0.0, 0.0, 1000.0, 792.0);
    // NaN compares false with every number, so it can slip through clamping done by comparisons.
    // The last cases pin down that it still ends as a usable area.
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        juce::Rectangle<double> asked, expected;
        const char* what;
    };
    const Case cases[] = {
        { { 10, 100, 50, 0 }, { 10, 0, 50, 792 }, "a height of 0 becomes all rows" },
        { { 980, 0, 50, 792 }, { 950, 0, 50, 792 }, "beyond the right edge: moved back inside" },
        { { -5, 0, 2000, 792 }, { 0, 0, 1000, 792 }, "wider than the song: all of it" },
        { { 0, 396.9, 10, 79.2 }, { 0, 397, 10, 79 }, "fitted notes: rows 397 to 476" },
        { { 0, 750, 10, 100 }, { 0, 692, 10, 100 }, "below the bottom: moved up" },
        { { 0, -20, 10, 900 }, { 0, 0, 10, 792 }, "taller than the grid" },
        // What a damaged song file may hold.
        { { nan, nan, nan, nan }, { 0, 0, 0, 792 }, "no numbers: all rows from the start" },
        { { 100, inf, -50, -10 }, { 100, 0, 0, 792 }, "an infinite row and sizes below 0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SpectrogramViewer::constrainArea (c.asked, total), c.expected) << c.what;

    // Stored and published: the pitch model keeps it, the zoom follows, the scrollbar shows it.
    show (makeChordLayer (1.0, { 440.0 }));
    // The area is put on whole rows: 396.9 goes to 397 and the lower edge 476.1 to 476, which
    // leaves 79. The model, the zoom and the scrollbar then have to agree on that area.
    viewer->setVisibleArea ({ 0.0, 396.9, viewer->getTotalArea().getWidth(), 79.2 });
    EXPECT_EQ (viewer->getVisibleArea().getY(), 397.0);
    EXPECT_EQ (viewer->getVisibleArea().getBottom(), 476.0);
    EXPECT_EQ (pitch.getVisibleArea(), viewer->getVisibleArea());
    EXPECT_NEAR (viewer->getVerticalZoom(), 79.0 / 792.0, 1e-12);
    auto& bar = viewer->getZoomScrollbar().getScrollbar();
    EXPECT_EQ (bar.getRangeLimit(), juce::Range<double> (0.0, 792.0));
    EXPECT_EQ (bar.getCurrentRange(), juce::Range<double> (397.0, 476.0));
    EXPECT_TRUE (viewer->getZoomScrollbar().isVisible()) << "a layer is visible";
}

TEST_F (ViewerTest, ZoomLevelsAreClampedAndNeedASong)
{
    show (makeChordLayer (1.0, { 440.0 }));
    // 5.0 is cut to the largest zoom, 1.0, and 0.01 is raised to 0.1. Since 79.2 rows become 79,
    // the zoom read back is 79 / 792 = 0.0997, which is why it is compared with a tolerance.
    viewer->setZoomLevels (5.0, 0.01);
    EXPECT_DOUBLE_EQ (viewer->getHorizontalZoom(), 1.0);
    EXPECT_NEAR (viewer->getVerticalZoom(), 0.1, 0.001);
    EXPECT_EQ (viewer->getVisibleArea().getHeight(), 79.0) << "0.1 of 792 rows, to whole rows";
    EXPECT_EQ (viewer->getZoomScrollbar().getSlider().getValue(), viewer->getVerticalZoom());

    viewer->setVerticalZoom (1.0);
    EXPECT_EQ (viewer->getVisibleArea().getHeight(), 792.0);

    // The zoom slider: its top end zooms in to 0.1, a double-click returns it to 1.0.
    auto& slider = viewer->getZoomScrollbar().getSlider();
    // The slider runs backwards, with 0.1 at the top and 1.0 at the bottom. A synchronous
    // notification makes the viewer react before the next line; an asynchronous one would wait for
    // the message loop.
    slider.setValue (slider.proportionOfLengthToValue (1.0), juce::sendNotificationSync);
    EXPECT_NEAR (viewer->getVerticalZoom(), 0.1, 0.001);
    EXPECT_DOUBLE_EQ (slider.proportionOfLengthToValue (0.0), 1.0) << "the bottom end shows all keys";
    EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), 1.0);

    // Without song audio nothing zooms.
    models.audio.audioLength = 0.0;
    // The whole area is taken before the call, because a refused zoom must leave both its place
    // and its size alone.
    const auto before = viewer->getVisibleArea();
    viewer->setZoomLevels (1.0, 0.5);
    EXPECT_EQ (viewer->getVisibleArea(), before);
}

TEST_F (ViewerTest, AVerticalZoomAloneIsWhatTheSongKeepsAndReopensWith)
{
    show (makeChordLayer (1.0, { 440.0 }));
    // Starting from all rows makes the first step a real change; the area's left edge and width
    // are to stay the same throughout.
    viewer->setVisibleArea ({ 0.0, 0.0, viewer->getTotalArea().getWidth(), 792.0 });

    // The slider, the wheel with Shift+Alt and a pinch change the rows only; the time range stays.
    const struct
    {
        double zoom;
        const char* what;
    } steps[] = { { 0.5, "zoomed in" }, { 0.25, "further in" }, { 1.0, "all rows again" } };
    for (const auto& step : steps)
    {
        viewer->setVerticalZoom (step.zoom);
        EXPECT_EQ (pitch.getVisibleArea(), viewer->getVisibleArea()) << step.what;

        // A second model restored from the first one's saved state stands for closing and
        // reopening the song. Equality with the viewer's area shows that a change of rows alone
        // reaches the saved state.
        PitchDataModel reopened;
        reopened.restoreFromSong (pitch.getStateForSong());
        EXPECT_EQ (reopened.getVisibleArea(), viewer->getVisibleArea()) << step.what << ": the song reopens so";
    }
}

TEST_F (ViewerTest, TheZoomStripLaysOutItsButtonSliderAndScrollbar)
{
    auto& strip = viewer->getZoomScrollbar();
    struct Case
    {
        int height, sliderHeight, scrollbarHeight;
    };
    // 60 pixels: slider length 18 is not above 28, so it hides; 400: slider 70 above the 16-pixel button.
    for (const auto& c : { Case { 60, 0, 44 }, Case { 400, 70, 314 } })
    {
        // The button takes the bottom 16 pixels and the slider, if shown, the 70 above it; the
        // scrollbar gets the rest: 60 - 16 = 44, or 400 - 16 - 70 = 314. Button and slider are 14
        // wide from x = -2, so they reach 2 pixels past both sides of the 10-pixel strip.
        strip.setBounds (0, 0, 10, c.height);
        EXPECT_EQ (strip.getFitButton().getBounds(), juce::Rectangle<int> (-2, c.height - 16, 14, 16)) << c.height;
        EXPECT_EQ (strip.getSlider().isVisible(), c.sliderHeight > 0) << c.height;
        if (c.sliderHeight > 0)
        {
            EXPECT_EQ (strip.getSlider().getBounds(), juce::Rectangle<int> (-2, c.height - 16 - 70, 14, 70));
        }
        EXPECT_EQ (strip.getScrollbar().getBounds(), juce::Rectangle<int> (2, 0, 6, c.scrollbarHeight)) << c.height;
    }

    // The loop moved the strip itself while the viewer's size stayed the same, so the layout has
    // to be asked for explicitly to put the strip back.
    viewer->resized();
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (590, 0, 10, 396)) << "the rightmost 10 pixels";

    // The "A" button says what its command does; the slider what it zooms.
    EXPECT_EQ (strip.getFitButton().getTooltip(), "Fit the active track's MIDI notes vertically in the pitch view");
    EXPECT_EQ (strip.getSlider().getTooltip(), "Zoom notes in/out");
}

TEST_F (ViewerTest, TheFitButtonIsEnabledOnlyWhileThereAreNotesToFit)
{
    auto& fit = viewer->getZoomScrollbar().getFitButton();
    show (makeChordLayer (1.0, { 440.0 }));
    EXPECT_TRUE (viewer->getZoomScrollbar().isVisible());
    EXPECT_FALSE (fit.isEnabled()) << "a constant-Q picture alone has no notes to fit";

    auto notes = std::make_shared<NoteEventList>();
    // The list owns its events through unique pointers. A single note is enough, since the button
    // depends on whether there is something to fit.
    auto note = std::make_unique<NoteEvent>();
    note->pitch = 60;
    note->startTime = 1.0f;
    note->endTime = 2.0f;
    notes->events.push_back (std::move (note));
    // Makes and shows the layer "All:midi". From here the button has to follow that layer through
    // hiding, showing and the reset.
    viewer->showNotes ("All", notes);
    ASSERT_NE (viewer->getActiveNoteLayer(), nullptr);
    EXPECT_TRUE (fit.isEnabled());

    viewer->hideLayer ("All:midi");
    EXPECT_FALSE (fit.isEnabled());
    viewer->ShowLayer ("All:midi");
    EXPECT_TRUE (fit.isEnabled());
    viewer->resetForSong();
    EXPECT_FALSE (fit.isEnabled());
}

TEST_F (ViewerTest, ASineOf440HzLightsTheRowsOfNote69InTheComposite)
{
    show (makeChordLayer (4.0, { 440.0 }));
    ASSERT_EQ (viewer->getRowsPerSemitone(), 9) << "a constant-Q layer: 9 rows a semitone";
    const auto& composite = viewer->getComposite();
    // The composite covers the 88 keys, 88 x 9 = 792 rows, although the layer's own picture has
    // bands beyond both ends of the keyboard.
    ASSERT_EQ (composite.getHeight(), 792);
    EXPECT_EQ (viewer->getTotalArea().getWidth(), composite.getWidth());

    // Green is the strongest channel of the layer's colour, 0xff7fffd4, so the row with the
    // largest green sum is the one with the most sound. Note 69 takes rows 351 to 359.
    int brightest = -1, best = -1;
    for (int y = 0; y < composite.getHeight(); ++y)
    {
        int sum = 0;
        for (int x = 0; x < composite.getWidth(); ++x)
            sum += composite.getPixelAt (x, y).getGreen();
        if (sum > best)
            best = sum, brightest = y;
    }
    EXPECT_EQ (SpectrogramViewer::noteAtRow (brightest), 69);

    // Without an image layer, only the background rows: a white key (C8) and a black key (A#7).
    viewer->hideLayer ("All:spec");
    // With the constant-Q layer hidden the composite drops from nine rows a semitone to one, so
    // rows count semitones: row 2 is note 108 - 2 = 106, the A#7.
    const auto& background = viewer->getComposite();
    ASSERT_EQ (background.getHeight(), 88);
    EXPECT_EQ (background.getPixelAt (0, 0), juce::Colour (37, 40, 43));
    EXPECT_EQ (background.getPixelAt (0, 2), juce::Colour (33, 35, 38));
}

TEST_F (ViewerTest, AnActivationMapDropsTheAnalysersLatencyFromTheLeft)
{
    // 768 samples of latency at hop 384: 2 frames, so 1 column is dropped.
    auto map = std::make_shared<Block2d<float>> (88, 100);
    // Bins count up from note 21, so note 69 is bin 48; picture rows count down from note 108, so
    // it is drawn in row 39.
    map->at (69 - 21, 1) = 1.0f; // note 69 in frame 1
    SpectrogramBlock2d::Analysis analysis;
    analysis.latencySamples = 768;
    show (std::make_shared<SpectrogramBlock2d> ("All:pitch", map, 1, juce::Colours::red, analysis));

    ASSERT_EQ (viewer->getRowsPerSemitone(), 1);
    const auto& composite = viewer->getComposite();
    // Dropping a column shifts the contents to the left but does not shorten the composite, which
    // stays 100 wide.
    ASSERT_EQ (composite.getWidth(), 100);
    ASSERT_EQ (composite.getHeight(), 88);
    EXPECT_EQ (composite.getPixelAt (0, 108 - 69), juce::Colours::red) << "frame 1 lands in column 0";
    EXPECT_NE (composite.getPixelAt (1, 108 - 69), juce::Colours::red);

    viewer->hideLayer ("All:pitch");
    EXPECT_TRUE (viewer->getVisibleLayers().empty());
    EXPECT_NE (viewer->findLayer ("All:pitch"), nullptr) << "a hidden layer stays for later";
}

TEST_F (ViewerTest, WithNothingShownItSaysWhatToDo)
{
    EXPECT_EQ (viewer->getMessageLines(),
               juce::StringArray ({ "Generate and SAVE Stems to view track specific pitch data.",
                                    "Enable Spec, Pitch, or Midi buttons in the Bottom Panel to display pitch data." }));
    show (makeChordLayer (1.0, { 440.0 }));
    EXPECT_TRUE (viewer->getMessageLines().isEmpty());
    // A reset discards the layers where hideLayer keeps them, so the hints return because there is
    // nothing left to show.
    viewer->resetForSong();
    EXPECT_EQ (viewer->getNumLayers(), 0);
    EXPECT_FALSE (viewer->getMessageLines().isEmpty());
}

TEST_F (ViewerTest, ItsHintsStayWithinANarrowViewerAndKeepTheirSizeInAWideOne)
{
    const auto lines = viewer->getMessageLines();
    ASSERT_EQ (lines.size(), 2);

    // The columns of a line's band that hold its white text.
    auto textColumns = [] (const juce::Image& image, int top)
    {
        // Grows from empty: the first bright column sets the range and later ones extend it. One
        // pixel brighter than 0.6 is enough for a column, so its scan stops there.
        juce::Range<int> columns;
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = top; y < top + 20; ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                {
                    columns = columns.isEmpty() ? juce::Range<int> (x, x + 1) : columns.getUnionWith (x);
                    break;
                }
        return columns;
    };

    for (const int width : { 240, 400, 1400 })
    {
        viewer->setSize (width, 396);
        const auto image = viewer->createComponentSnapshot (viewer->getLocalBounds(), true, 1.0f);
        // The two lines sit in bands 20 pixels high, the first from 40 above the middle, the
        // second from the middle down. At a height of 396 that is y = 158 to 177 and 198 to 217.
        const auto centre = viewer->getHeight() / 2;

        for (int i = 0; i < lines.size(); ++i)
        {
            const auto columns = textColumns (image, i == 0 ? centre - 40 : centre);
            ASSERT_FALSE (columns.isEmpty()) << lines[i] << " at " << width;
            EXPECT_GE (columns.getStart(), SpectrogramViewer::messageInset) << lines[i] << " at " << width;
            EXPECT_LE (columns.getEnd(), width - SpectrogramViewer::messageInset) << lines[i] << " at " << width;

            // Where the line has room it keeps its full width, centred.
            const auto natural = juce::Font (18.0f).getStringWidth (lines[i]);
            // Where the text and both insets do not fit, the line has to be drawn narrower than
            // its natural width, so the inset checks above are all that is asked of it.
            if (natural + 2 * SpectrogramViewer::messageInset <= width)
            {
                EXPECT_GE (columns.getLength(), natural - 4) << lines[i] << " at " << width;
                EXPECT_NEAR (columns.getStart() + columns.getLength() / 2, width / 2, 3) << lines[i] << " at " << width;
            }
        }
    }
}

TEST_F (ViewerTest, WhileNotesAreExtractedItSaysSoRatherThanAskingForTheSwitches)
{
    // Drawn in the themes after the hints' own measurements, which take the framework's fonts.
    auto task = std::make_shared<ProgressMonitorTask> ("Extracting notes All");
    viewer->taskAdded (task);
    EXPECT_EQ (viewer->getMessageLines(), juce::StringArray ({ "Loading/generating pitch data..." }));

    AppLookAndFeel lookAndFeel;
    // The default look and feel is global, while this object is local. It has to be taken out
    // again below, and the viewer told, before the object is destroyed and other tests draw.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    for (const auto* themeName : { "Prism", "Lights" })
    {
        AppTheme theme (true);
        ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
        viewer->sendLookAndFeelChange();
        const auto image = viewer->createComponentSnapshot (viewer->getLocalBounds(), true, 1.0f);
        lyrevale::test::getOutputDir().getChildFile ("pitchviewer").createDirectory();
        lyrevale::test::savePng (image, juce::String ("pitchviewer/Pitch viewer - extracting notes - ") + themeName + ".png");
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    viewer->sendLookAndFeelChange();

    viewer->taskRemoved (task);
    EXPECT_EQ (viewer->getMessageLines().size(), 2) << "the hints again once the extraction ends";
    EXPECT_EQ (viewer->getMessageLines()[1],
               "Enable Spec, Pitch, or Midi buttons in the Bottom Panel to display pitch data.");
}

TEST (SpectrogramJob, GatesTheSamplesAndHandsTheLayerToTheMessageThread)
{
    // Two seconds of A4 after a second of near silence, which the level gate zeroes.
    auto samples = std::make_shared<std::vector<float>> (3 * 44100, 0.0f);
    for (int i = 0; i < 44100; ++i)
        (*samples)[(size_t) i] = 0.0005f * (float) std::sin (0.1 * i);
    for (int i = 44100; i < 3 * 44100; ++i)
        (*samples)[(size_t) i] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / 44100.0);

    std::shared_ptr<SpectrogramGaborator> received;
    auto status = PitchTasks::CallbackStatus::failed;
    bool called = false;
    RunSpectrogramJob (samples, 44100.0, 108, 1024, 440.0, 0.0f, juce::Colours::white, "All:spec",
                       [&] (std::shared_ptr<SpectrogramGaborator> layer, PitchTasks::CallbackStatus s)
                       {
                           called = true;
                           received = std::move (layer);
                           status = s;
                       },
                       false);
    // The callback arrives through the message loop and writes to locals captured by reference, so
    // the test has to pump messages until it has run.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return called; }, 60000));
    EXPECT_EQ (status, PitchTasks::CallbackStatus::finished);
    ASSERT_NE (received, nullptr);
    EXPECT_EQ (received->getName(), "All:spec");
    // 132300 / 2048 = 64.6, so 64 whole columns.
    EXPECT_EQ (received->getImage()->getWidth(), 3 * 44100 / 2048);
    // Sample 100 was 0.0005 x sin 10, about -0.00027, so an exact 0 comes from the gate. The job
    // works on the shared buffer itself, so its caller sees the samples changed.
    EXPECT_EQ ((*samples)[100], 0.0f) << "the quiet second was gated";
    EXPECT_EQ (SpectrogramJob::makeJobName ("All:spec"), "Computing Spectrogram All:spec");

    // An empty buffer passes the gate unchanged and gives a layer without a picture.
    called = false;
    // called is cleared first, or the wait below would end at once on the first job's result.
    // received still holds that job's layer with its picture, so a null picture shows that a new
    // layer was delivered.
    RunSpectrogramJob (std::make_shared<std::vector<float>>(), 44100.0, 108, 1024, 440.0, 0.0f, juce::Colours::white,
                       "All:spec",
                       [&] (std::shared_ptr<SpectrogramGaborator> layer, PitchTasks::CallbackStatus s)
                       {
                           called = true;
                           received = std::move (layer);
                           status = s;
                       },
                       false);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return called; }, 60000));
    EXPECT_EQ (status, PitchTasks::CallbackStatus::finished);
    ASSERT_NE (received, nullptr);
    EXPECT_EQ (received->getImage(), nullptr);
}

TEST_F (ViewerTest, TheKeyboardStripShowsEachShownGroupsRangeWidestFirst)
{
    // Up to three bars are 8 pixels wide each; from four to six they take 6 each, so 3 and 4
    // profiles both give 24.
    const std::pair<int, int> widths[] = { { 0, 0 }, { 1, 8 }, { 2, 16 }, { 3, 24 }, { 4, 24 }, { 5, 30 }, { 6, 36 } };
    for (const auto& [profiles, width] : widths)
        EXPECT_EQ (PianoVertical::getStripWidth (profiles), width) << profiles;

    juce::ValueTree song ("PitchViewer");
    for (const auto* name : { "Keys", "Bass" })
    {
        juce::ValueTree group ("PitchGroup");
        group.setProperty ("GroupName", name, nullptr);
        song.appendChild (group, nullptr);
    }
    pitch.restoreFromSong (song);
    // keys spans 30 semitones and bass 62, so bass comes first in the list although its group is
    // second in the song.
    InstrumentProfile keys, bass;
    keys.decoding.lowestPitch = 40, keys.decoding.highestPitch = 70;
    bass.decoding.lowestPitch = 28, bass.decoding.highestPitch = 90;
    // Profiles are keyed in lower case while the groups are called Keys and Bass; the match
    // ignores case.
    pitch.addInstrumentProfile ("keys", keys);
    pitch.addInstrumentProfile ("bass", bass);

    PianoVertical keyboard (viewer.get(), pitch, models.pianoBar.keyboardState);
    keyboard.setBounds (0, 0, 80, 396);
    EXPECT_EQ (keyboard.getRangeStripBounds().first.getWidth(), 0) << "no group shown: the keys start at 0";

    pitch.setLayerVisible (0, 0, true);
    pitch.setLayerVisible (1, 0, true);
    ASSERT_EQ (keyboard.getRangeList().size(), 2u);
    EXPECT_EQ (keyboard.getRangeList()[0]->decoding.highestPitch, 90) << "28-90 first, on the left";
    EXPECT_EQ (keyboard.getRangeList()[1]->decoding.highestPitch, 70);
    // Two bars of 8 make the strip 16 wide; the second value is the width of one bar.
    EXPECT_EQ (keyboard.getRangeStripBounds(), std::make_pair (juce::Rectangle<int> (0, 0, 16, 396), 8));

    pitch.setLayerVisible (0, 0, false);
    EXPECT_EQ (keyboard.getRangeList().size(), 1u) << "a group that shows nothing loses its bar";

    // A press below A0 releases the sounding key and sounds nothing.
    auto& state = models.pianoBar.keyboardState;
    // x = 40 is right of the range strip, on the keys. The event is built by hand and passed
    // straight to mouseDown, so no window or real click is needed.
    const auto press = [&] (float y)
    {
        const juce::MouseEvent down (juce::Desktop::getInstance().getMainMouseSource(), { 40.0f, y },
                                     juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &keyboard,
                                     &keyboard, juce::Time::getCurrentTime(), { 40.0f, y }, juce::Time::getCurrentTime(),
                                     1, false);
        keyboard.mouseDown (down);
    };
    // Row 48 x 9 + 4 = 436 is the middle row of note 60 and lies at y = 218.
    press ((float) viewer->yOfRow ((108 - 60) * 9.0 + 4.0));
    EXPECT_EQ (keyboard.getSoundingKey(), 60);
    EXPECT_TRUE (state.isNoteOn (1, 60));
    // 396.5 is under the bottom edge at 396, where the viewer gives -99, so the earlier key has to
    // be released without a new one starting.
    press (396.5f);
    EXPECT_EQ (keyboard.getSoundingKey(), -99);
    EXPECT_FALSE (state.isNoteOn (1, 60));
}

TEST_F (ViewerTest, TheKeyboardStripShowsTheRangesOfASongsShownGroupsWhenTheSongIsOpened)
{
    InstrumentProfile keys, bass;
    keys.decoding.lowestPitch = 40, keys.decoding.highestPitch = 70;
    bass.decoding.lowestPitch = 28, bass.decoding.highestPitch = 90;
    pitch.addInstrumentProfile ("keys", keys);
    pitch.addInstrumentProfile ("bass", bass);

    // Saved with the notes of "Keys" and the spectrogram of "Bass" shown, "Drums" showing nothing.
    const auto songShowing = [] (bool keysShown)
    {
        // A group counts as shown if one of its layers is, whichever it is: Keys has its notes on
        // and Bass its spectrogram. Drums has its flag saved as off and adds no bar.
        juce::ValueTree song ("PitchViewer");
        for (const auto& [name, flag, on] : { std::tuple { "Keys", "ShowMidi", keysShown },
                                              std::tuple { "Bass", "ShowSpectrogram", true },
                                              std::tuple { "Drums", "ShowMidi", false } })
        {
            juce::ValueTree group ("PitchGroup");
            group.setProperty ("GroupName", name, nullptr);
            group.setProperty (flag, on, nullptr);
            song.appendChild (group, nullptr);
        }
        return song;
    };

    // Made before the song is opened, so the bars appear only if the keyboard follows the model's
    // change.
    PianoVertical keyboard (viewer.get(), pitch, models.pianoBar.keyboardState);
    keyboard.setBounds (0, 0, 80, 396);

    pitch.restoreFromSong (songShowing (true));
    ASSERT_EQ (keyboard.getRangeList().size(), 2u) << "both shown groups have their bars";
    EXPECT_EQ (keyboard.getRangeList()[0]->decoding.highestPitch, 90);
    EXPECT_EQ (keyboard.getRangeList()[1]->decoding.highestPitch, 70);
    EXPECT_EQ (keyboard.getRangeStripBounds().first.getWidth(), 16);

    // Drawn: at the row of E4 (in both ranges) the bass bar on the left, the keys bar beside it;
    // at the row of C7 (above the keys range) only the bass bar.
    AppLookAndFeel lookAndFeel;
    // Set on this one component. lookAndFeel is declared after keyboard and so is destroyed before
    // it, which is why the keyboard has to let go of it below.
    keyboard.setLookAndFeel (&lookAndFeel);
    for (const auto* themeName : { "Prism", "Lights" })
    {
        AppTheme theme (true);
        ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
        keyboard.sendLookAndFeelChange();
        const auto image = keyboard.createComponentSnapshot (keyboard.getLocalBounds(), true, 1.0f);
        lyrevale::test::getOutputDir().getChildFile ("pitchviewer").createDirectory();
        lyrevale::test::savePng (image,
                                 juce::String ("pitchviewer/Keyboard of an opened song - ") + themeName + ".png");

        // The bars are 8 wide, so x = 4 and x = 12 are their middles. E4, note 64, lies in both
        // ranges, at row 400 and y = 200. Note 96 is above the keys range's top of 70, so x = 12
        // shows the strip's bare colour there.
        const auto e4 = (int) viewer->yOfRow ((108 - 64) * 9.0 + 4.0);
        const auto c7 = (int) viewer->yOfRow ((108 - 96) * 9.0 + 4.0);
        EXPECT_EQ (image.getPixelAt (4, e4), pitch.getGroupColour (pitch.findGroupIndex ("Bass"))) << themeName;
        EXPECT_EQ (image.getPixelAt (12, e4), pitch.getGroupColour (pitch.findGroupIndex ("Keys"))) << themeName;
        EXPECT_EQ (image.getPixelAt (12, c7), juce::Colour (15, 15, 15)) << themeName;
    }
    keyboard.setLookAndFeel (nullptr);

    // The next song shows only the spectrogram of "Bass".
    pitch.restoreFromSong (songShowing (false));
    ASSERT_EQ (keyboard.getRangeList().size(), 1u);
    EXPECT_EQ (keyboard.getRangeList()[0]->decoding.highestPitch, 90);

    // A keyboard made while a song is open shows its bars from the start.
    PianoVertical later (viewer.get(), pitch, models.pianoBar.keyboardState);
    EXPECT_EQ (later.getRangeList().size(), 1u);
}

TEST_F (ViewerTest, TheViewerWithItsKeyboardAndZoomStripInTwoThemes)
{
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    // The header's 160 pixels and the viewer's 600 make up the container's 760, so x in the
    // picture is 160 more than x in the viewer.
    juce::Component container;
    container.setBounds (0, 0, 760, 396);
    SpectrogramHeader header (viewer.get(), true, false);
    header.installKeyboard (std::make_unique<PianoVertical> (viewer.get(), pitch, models.pianoBar.keyboardState));
    viewer->SetHeader (&header);
    header.setBounds (0, 0, 160, 396);
    viewer->setTopLeftPosition (160, 0);
    container.addAndMakeVisible (header);
    container.addAndMakeVisible (*viewer);

    // A3, A4 and E5 over 12 seconds, two octaves around the middle shown.
    show (makeChordLayer (12.0, { 220.0, 440.0, 659.26 }));
    // The area starts at row 243, the top of note 81, and is 216 rows high, down to note 58. On
    // 396 pixels that is 1.83 pixels a row, so the middle of A4, row 355.5, is drawn near y = 206.
    viewer->setVisibleArea ({ 0.0, (108 - 81) * 9.0, viewer->getTotalArea().getWidth(), 24 * 9.0 });

    for (const auto* themeName : { "Prism", "Lights" })
    {
        AppTheme theme (true);
        ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
        container.sendLookAndFeelChange();

        const auto image = container.createComponentSnapshot (container.getLocalBounds(), true, 1.0f);
        lyrevale::test::getOutputDir().getChildFile ("pitchviewer").createDirectory();
        lyrevale::test::savePng (image, juce::String ("pitchviewer/Pitch viewer - ") + themeName + ".png");

        // The row of A4 is lit, the row of G4 (no sound) shows a background row.
        const auto a4 = juce::roundToInt (viewer->yOfRow ((108 - 69) * 9.0 + 4.5));
        const auto g4 = juce::roundToInt (viewer->yOfRow ((108 - 67) * 9.0 + 4.5));
        const auto lit = image.getPixelAt (400, a4), dark = image.getPixelAt (400, g4);
        EXPECT_GT (lit.getGreen(), 120) << themeName << ": A4 in the group colour";
        EXPECT_LT (dark.getGreen(), 90) << themeName << ": G4 dark";

        // The keyboard: white key of A4 (white) and the black key of G#4 at its left edge.
        const auto gSharp = juce::roundToInt (viewer->yOfRow ((108 - 68) * 9.0 + 4.5));
        EXPECT_EQ (image.getPixelAt (100, a4), juce::Colours::white) << themeName;
        EXPECT_EQ (image.getPixelAt (SpectrogramHeader::stripWidth + 5, gSharp), juce::Colours::black) << themeName;
        EXPECT_TRUE (viewer->getZoomScrollbar().isVisible()) << themeName;
    }

    // header is local and the viewer belongs to the fixture, so without this the viewer would keep
    // a pointer to a destroyed header.
    viewer->SetHeader (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    container.sendLookAndFeelChange();
}

TEST_F (ViewerTest, TheSpecSwitchOfAGroupComputesItsSpectrogramAndASongChangeDropsALateOne)
{
    // The pool lives in this function and the context that points to it in the fixture, so the
    // pointer is cleared again at the end of the test.
    ProgressMonitoredThreadPool pool (1);
    context.jobPool = &pool;

    // Three seconds of A4 as the song's audio.
    constexpr int count = 3 * 44100;
    ReferenceCountedBuffer::Ptr buffer = new ReferenceCountedBuffer ("song", 44100.0, 1, count, count);
    for (int i = 0; i < count; ++i)
        buffer->audio.setSample (0, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / 44100.0));
    models.audio.memorySource = std::make_shared<ProgressableMemoryAudioSource> (buffer, 44100.0);

    viewer->setVisible (true);
    pitch.setLayerVisible (0, ViewableLayer::spectrogramKind, true);
    // The job's result cannot arrive before messages are pumped, so the pending state can be
    // checked here without a race.
    EXPECT_TRUE (viewer->isSpectrogramPending());
    EXPECT_EQ (viewer->getMessageLines(), juce::StringArray ({ "Loading/generating pitch data..." }));
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return !viewer->getVisibleLayers().empty(); }, 60000));
    const auto layer = viewer->findLayer ("All:spec");
    ASSERT_NE (dynamic_cast<SpectrogramGaborator*> (layer.get()), nullptr);
    EXPECT_EQ (layer->getColour(), juce::Colour (0xff7fffd4)) << "the group's colour";
    EXPECT_EQ (viewer->getRowsPerSemitone(), 9);

    // Switched off and on: the layer is kept and shown again at once.
    pitch.setLayerVisible (0, ViewableLayer::spectrogramKind, false);
    EXPECT_TRUE (viewer->getVisibleLayers().empty());
    pitch.setLayerVisible (0, ViewableLayer::spectrogramKind, true);
    EXPECT_EQ (viewer->getVisibleLayers().size(), 1u);
    // Not pending means that the kept layer was reused and no second job was started.
    EXPECT_FALSE (viewer->isSpectrogramPending());

    // A new song while the next spectrogram is computed: its result never shows.
    viewer->resetForSong();
    pitch.setLayerVisible (0, ViewableLayer::spectrogramKind, false);
    viewer->addSpectrogramLayer ("All:spec", "All", true);
    pitch.restoreFromSong ({});
    // That something does not happen cannot be waited for. The test waits until the pool has no
    // jobs, then handles messages for 200 ms more, so a late result has had its chance to be
    // delivered.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return pool.getThreadPool().getNumJobs() == 0; }, 60000));
    lyrevale::test::pumpMessages (200);
    EXPECT_EQ (viewer->getNumLayers(), 0);
    context.jobPool = nullptr;
}

TEST_F (ViewerTest, ThePitchSwitchShowsTheGroupsNoteActivationsAndFollowsNewResults)
{
    // A note map of 88 pitch rows (lowest first) by 50 frames: A4 in frames 10 to 19.
    const auto resultsWithA4 = [] (int firstFrame)
    {
        // The note list is present but empty, so what is drawn comes from the activation map
        // alone, which is stored under "note".
        auto results = std::make_shared<AAudioToPitch::OutputResults>();
        results->notes = std::make_shared<NoteEventList>();
        auto map = std::make_shared<Block2d<float>> (88, 50);
        for (int frame = firstFrame; frame < firstFrame + 10; ++frame)
            map->at (69 - 21, frame) = 1.0f;
        results->activations["note"] = map;
        return results;
    };
    // Row 39 fits a composite with one row a semitone. For the 792-row grid of the visible area it
    // is multiplied by 9 further down.
    const auto a4Row = 108 - 69;
    const auto litColumns = [this, a4Row]
    {
        std::vector<int> columns;
        const auto& composite = viewer->getComposite();
        // The group's colour has full green where an activation is 1, while the background key
        // rows have a green of about 40, so 200 separates them.
        for (int x = 0; x < composite.getWidth(); ++x)
            if (composite.getPixelAt (x, a4Row).getGreen() > 200)
                columns.push_back (x);
        return columns;
    };

    viewer->setVisible (true);
    pitch.setResults ("All", resultsWithA4 (10));
    pitch.setLayerVisible (0, ViewableLayer::activationKind, true);

    const auto layer = std::dynamic_pointer_cast<SpectrogramBlock2d> (viewer->findLayer ("All:pitch"));
    ASSERT_NE (layer, nullptr) << "the Pitch switch shows the group's note activations";
    EXPECT_TRUE (viewer->isLayerVisible (layer));
    EXPECT_EQ (layer->getColour(), pitch.getGroupColour (0));
    EXPECT_TRUE (viewer->getMessageLines().isEmpty());
    ASSERT_EQ (viewer->getRowsPerSemitone(), 1);
    const auto first = litColumns();
    ASSERT_FALSE (first.empty());
    EXPECT_TRUE (viewer->getComposite().getPixelAt (first.front(), a4Row - 1).getGreen() < 100) << "only A4's row";

    {
        AppLookAndFeel lookAndFeel;
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        models.viewArea.setVisibleRange ({ 0.0, 60.0 });
        viewer->setVisibleArea ({ 0.0, (108 - 81) * 9.0, viewer->getTotalArea().getWidth(), 24 * 9.0 });
        for (const auto* themeName : { "Prism", "Lights" })
        {
            AppTheme theme (true);
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            viewer->sendLookAndFeelChange();
            const auto image = viewer->createComponentSnapshot (viewer->getLocalBounds(), true, 1.0f);
            lyrevale::test::getOutputDir().getChildFile ("pitchviewer").createDirectory();
            lyrevale::test::savePng (image, juce::String ("pitchviewer/Pitch viewer - note activations - ") + themeName + ".png");
            const auto y = juce::roundToInt (viewer->yOfRow (a4Row * 9.0 + 4.5));
            // The lit columns run from front to the right edge of back, hence the + 1; half the
            // sum is their middle. Multiplying by viewer width over composite width turns columns
            // into pixels, which holds because the full width is shown.
            const auto x = juce::roundToInt ((first.front() + first.back() + 1) * 0.5 * viewer->getWidth()
                                             / viewer->getComposite().getWidth());
            EXPECT_GT (image.getPixelAt (x, y).getGreen(), 200) << themeName << ": A4 lit in the group colour";
        }
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        viewer->sendLookAndFeelChange();
    }

    // New results of the group (another extraction) replace the picture.
    pitch.setResults ("All", resultsWithA4 (30));
    viewer->groupResultsReady ("All", false, true);
    // The layer object stays and takes the new data, so pointers to it, such as the one held here,
    // still refer to what is shown.
    EXPECT_EQ (viewer->findLayer ("All:pitch"), layer) << "the same layer";
    const auto later = litColumns();
    ASSERT_FALSE (later.empty());
    // The difference, 30 - 10 = 20, does not depend on how many columns are dropped at the left
    // for latency, since that shifts both pictures alike.
    EXPECT_EQ (later.front(), first.front() + 20);

    // Switched off and on again: kept and shown at once.
    pitch.setLayerVisible (0, ViewableLayer::activationKind, false);
    EXPECT_FALSE (viewer->isLayerVisible (layer));
    pitch.setLayerVisible (0, ViewableLayer::activationKind, true);
    EXPECT_TRUE (viewer->isLayerVisible (layer));

    // Switched on before the group has results: the layer comes with them.
    viewer->resetForSong();
    pitch.restoreFromSong ({});
    pitch.setLayerVisible (0, ViewableLayer::activationKind, true);
    // The switch is on but there is no data, so no layer is made; the model remembers the switch,
    // and it takes effect when the results come.
    EXPECT_EQ (viewer->findLayer ("All:pitch"), nullptr);
    pitch.setResults ("All", resultsWithA4 (10));
    viewer->groupResultsReady ("All", false, true);
    const auto arrived = viewer->findLayer ("All:pitch");
    ASSERT_NE (arrived, nullptr);
    EXPECT_TRUE (viewer->isLayerVisible (arrived));

    // Drum hits are no pitches: a drum group shows no note activations.
    viewer->resetForSong();
    pitch.restoreFromSong ({});
    // The same map as before, marked as drums: the flag alone decides, not the contents.
    auto drums = resultsWithA4 (10);
    drums->isDrum = true;
    pitch.setResults ("All", drums);
    pitch.setLayerVisible (0, ViewableLayer::activationKind, true);
    EXPECT_EQ (viewer->findLayer ("All:pitch"), nullptr);
}

TEST_F (ViewerTest, ShowingTheNotesOfAGroupNotYetTranscribedAsksTheModelToTranscribeIt)
{
    // One second of song audio; this build of the model has no note network, so the request ends
    // at once with the model's notice, which shows that it was made.
    constexpr int count = 44100;
    ReferenceCountedBuffer::Ptr buffer = new ReferenceCountedBuffer ("song", 44100.0, 1, count, count);
    models.audio.memorySource = std::make_shared<ProgressableMemoryAudioSource> (buffer, 44100.0);
    PitchDataModel::Connections connections;
    // Empty bytes for the network make the request end in a notice. With jobs kept out of the
    // background, that notice is already recorded when setLayerVisible returns, so it can be
    // counted on the next line.
    connections.noteModels = [] (const char*) { return ModelBytes {}; };
    connections.runJobsInBackground = false;
    pitch.connectModels (std::move (connections));
    const auto notices = [this] { return context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice).size(); };

    viewer->setVisible (true);
    // Both layers are drawn from transcription results, so either switch has to start the
    // transcription. It is switched off at the end of a round so that the next one starts with
    // nothing shown.
    for (const auto kind : { ViewableLayer::noteKind, ViewableLayer::activationKind })
    {
        SCOPED_TRACE (kind);
        const auto before = notices();
        pitch.setLayerVisible (0, kind, true);
        EXPECT_EQ (notices(), before + 1) << "the switch starts the transcription of the group";
        EXPECT_TRUE (viewer->getVisibleLayers().empty());
        pitch.setLayerVisible (0, kind, false);
    }
    ASSERT_FALSE (context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice).empty());
    EXPECT_EQ (context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice).back().title,
               "Note transcription");

    // With the group's notes at hand nothing is transcribed again.
    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->notes = std::make_shared<NoteEventList>();
    // Even an empty note list counts as transcribed; otherwise a group without notes would be
    // analysed again whenever it is switched on.
    pitch.setResults ("All", results);
    const auto before = notices();
    pitch.setLayerVisible (0, ViewableLayer::noteKind, true);
    EXPECT_EQ (notices(), before);
    EXPECT_NE (viewer->findLayer ("All:midi"), nullptr);
    pitch.disconnectModels();
}

TEST_F (ViewerTest, LayersSwitchedWhileTheViewerWasHiddenShowAsSwitchedWhenItComesBack)
{
    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->notes = std::make_shared<NoteEventList>();
    results->activations["note"] = std::make_shared<Block2d<float>> (88, 20);
    pitch.setResults ("All", results);

    viewer->setVisible (true);
    pitch.setLayerVisible (0, ViewableLayer::activationKind, true);
    ASSERT_NE (viewer->findLayer ("All:pitch"), nullptr);

    // Another main viewer in front: the Pitches tab switches the activations off and the notes on.
    viewer->setVisible (false);
    // The hidden viewer has to catch up in both directions on its return: put away a layer it
    // already has and build one it has not made yet.
    pitch.setLayerVisible (0, ViewableLayer::activationKind, false);
    pitch.setLayerVisible (0, ViewableLayer::noteKind, true);
    viewer->setVisible (true);

    EXPECT_FALSE (viewer->isLayerVisible (viewer->findLayer ("All:pitch")));
    const auto notes = viewer->findLayer ("All:midi");
    ASSERT_NE (notes, nullptr);
    EXPECT_TRUE (viewer->isLayerVisible (notes));
    EXPECT_EQ (viewer->getVisibleLayers().size(), 1u);
}

TEST (SpectrogramSwitchPage, TheSpecSwitchFollowsAndSetsTheFirstGroupsSpectrogram)
{
    PitchDataModel pitch;
    // The page comes before the song, so it has to start without a group and take up the first one
    // when the model gets it.
    SpectrogramSwitchPage page (pitch, std::make_unique<juce::Component>());
    auto& spec = page.getSpecButton();
    EXPECT_FALSE (spec.isEnabled()) << "no group yet";

    pitch.restoreFromSong ({});
    EXPECT_TRUE (spec.isEnabled());
    EXPECT_FALSE (spec.getToggleState());

    // triggerClick posts a message and does not click at once, so messages are pumped until the
    // model has changed, for 2 seconds at most.
    spec.triggerClick();
    lyrevale::test::pumpMessagesUntil ([&] { return pitch.hasGroupData (0, 0); }, 2000);
    EXPECT_TRUE (pitch.hasGroupData (0, 0));

    pitch.setLayerVisible (0, 0, false);
    EXPECT_FALSE (spec.getToggleState()) << "the switch follows the model";
}

TEST_F (ViewerTest, WithoutANoteLayerTheNoteCommandsCarryTheViewersTexts)
{
    struct Row
    {
        juce::CommandID id;
        const char* name;
        const char* description;
        const char* category;
    };
    // Command ids with the exact texts expected for them, not in numeric order. The description of
    // 0x302225 is also the tooltip expected of the fit button above, so the two have to change
    // together.
    const Row rows[] = {
        { 0x302212, "Add Note", "Add a note at the clicked location", "Editing" },
        { 0x302200, "Quantize Notes", "Quantize selected notes using the current quantization settings", "Editing" },
        { 0x302201, "Quantize Starts", "Quantize the start time of the selected notes", "Editing" },
        { 0x302202, "Quantize Durations", "Quantize the duration of the selected notes", "Editing" },
        { 0x302205, "Join Notes", "Join multiple midi notes into one note", "Editing" },
        { 0x302224, "Chordify Notes", "Extend the selected notes to a common start and end time", "Editing" },
        { 0x302206, "Split Note", "Split selected note at mouse cursor", "Editing" },
        { 0x302207, "Remove Overlap (Mono)", "Remove all overlap between the selected notes to make them monophonic", "Editing" },
        { 0x302211, "Remove Overlap (notes)", "Remove overlap between consecutive notes on each pitch row", "Editing" },
        { 0x302216, "Legato", "Make the selected notes legato", "Editing" },
        { 0x302217, "Fixed Length", "Set the selected notes to a fixed length", "Editing" },
        { 0x302208, "Velocity Editing", "Toggle note velocity editing", "Editing" },
        { 0x302209, "Note Editing", "Toggle note editing mode", "Editing" },
        { 0x302213, "Smart Tool", "Use the default note editing tool", "Editing" },
        { 0x302214, "Split Tool", "Use the split note tool", "Editing" },
        { 0x302215, "Delete Tool", "Use the delete note tool", "Editing" },
        { 0x302210, "Regenerate MIDI Notes", "Replace the active track's notes with newly analyzed notes", "Editing" },
        { 0x302225, "Auto-Fit MIDI Notes", "Fit the active track's MIDI notes vertically in the pitch view", "View" },
        { 0x302218, "Copy MIDI Notes in Section", "Copy MIDI notes in the selected section", "Editing" },
        { 0x302219, "Copy MIDI Notes to All Named Sections", "Copy MIDI notes in this section to all sections with the same name", "Editing" },
        { 0x302220, "Paste MIDI Notes to Section", "Paste MIDI notes to the current section", "Editing" },
        { 0x302221, "Copy MIDI Notes in Sub-Section", "Copy MIDI notes in the current sub-section", "Editing" },
        { 0x302222, "Copy MIDI Notes to All Named Sub-Sections", "Copy MIDI notes in this sub-section to all sub-sections with the same name", "Editing" },
        { 0x302223, "Paste MIDI Notes to Sub-Section", "Paste MIDI notes to the current sub-section", "Editing" },
    };
    // A precondition of the table: the checks are for a viewer with no active note layer, where
    // the commands have their texts but are disabled.
    ASSERT_EQ (viewer->getActiveNoteLayer(), nullptr);
    for (const auto& row : rows)
    {
        juce::ApplicationCommandInfo info (row.id);
        viewer->getNoteCommandInfo (row.id, info);
        const auto id = juce::String::toHexString (row.id);
        EXPECT_EQ (info.shortName, row.name) << id;
        EXPECT_EQ (info.description, row.description) << id;
        EXPECT_EQ (info.categoryName, row.category) << id;
        EXPECT_NE (info.flags & juce::ApplicationCommandInfo::isDisabled, 0) << id << " needs a note layer";
    }
}

TEST_F (ViewerTest, TheKeyboardBesideTheViewerIsRedrawnWhenItsRowsGetTallerOrShorter)
{
    // The keys follow the viewer's rows: a new visible height with the same top row moves every
    // key but the top one, so the keyboard must be drawn again.
    show (makeChordLayer (1.0, { 440.0 }));
    juce::Component container;
    container.setBounds (0, 0, 160, 396);
    SpectrogramHeader header (viewer.get(), true, false);
    header.installKeyboard (std::make_unique<PianoVertical> (viewer.get(), pitch, models.pianoBar.keyboardState));
    header.setBounds (container.getLocalBounds());
    container.addAndMakeVisible (header);
    container.setVisible (true);
    viewer->SetHeader (&header);
    // Starts with 360 rows from row 90, 1.1 pixels a row. Halving the height doubles that to 2.2,
    // so row 180 moves from y = 99 to y = 198 while row 90 stays at 0.
    viewer->setVisibleArea ({ 0.0, 90.0, viewer->getTotalArea().getWidth(), 360.0 });

    auto& recorder = lyrevale::test::RepaintRecorder::attachTo (container);
    // Repaints from the set-up are thrown away, so what is recorded next comes from the change
    // alone.
    recorder.clear();
    viewer->setVisibleArea ({ 0.0, 90.0, viewer->getTotalArea().getWidth(), 180.0 });
    ASSERT_EQ (viewer->getVisibleArea().getHeight(), 180.0);
    EXPECT_TRUE (recorder.getBounds().contains (header.getKeyboard().getBounds())) << "the keyboard is drawn anew";

    recorder.clear();
    viewer->setVisibleArea ({ 0.0, 90.0, viewer->getTotalArea().getWidth(), 180.0 });
    EXPECT_TRUE (recorder.areas.empty()) << "an unchanged area draws nothing";
    viewer->SetHeader (nullptr);
}

TEST_F (ViewerTest, NewLabelColoursRepaintTheKeyboardsRangeStrip)
{
    auto labels = std::make_shared<MarkerLabelSet> (juce::ValueTree ("MarkerLabelSet"));
    PitchDataModel::Connections connections;
    // The set is shared with the model, so the test can announce a change through its own pointer.
    connections.labels = labels;
    pitch.connectModels (connections);
    InstrumentProfile bass;
    bass.decoding.lowestPitch = 28, bass.decoding.highestPitch = 60;
    pitch.addInstrumentProfile ("all", bass);

    juce::Component container;
    container.setBounds (0, 0, 80, 396);
    PianoVertical keyboard (viewer.get(), pitch, models.pianoBar.keyboardState);
    keyboard.setBounds (0, 0, 80, 396);
    container.addAndMakeVisible (keyboard);
    container.setVisible (true);
    auto& recorder = lyrevale::test::RepaintRecorder::attachTo (container);
    // Switching the layer on brings up the one bar. The record is cleared after this, so that it
    // holds the repaint for the label change alone.
    pitch.setLayerVisible (0, 0, true);
    ASSERT_EQ (keyboard.getRangeStripBounds().first, juce::Rectangle<int> (0, 0, 8, 396));

    recorder.clear();
    labels->notifyChanged();
    // Equal bounds, not just an overlap: the strip is 8 pixels wide and the keys beside it are not
    // to be redrawn.
    EXPECT_EQ (recorder.getBounds(), juce::Rectangle<int> (0, 0, 8, 396)) << "the strip, in the groups' new colours";
    pitch.disconnectModels();
}

TEST_F (ViewerTest, ASongSavedWithoutBackgroundKeysShowsNone)
{
    // The name is "All:spec", the one makeChordLayer gives its layer, so hiding by this name
    // leaves the composite with its background alone.
    const auto pictureLayer = ViewableLayer::makeLayerName ("All", ViewableLayer::spectrogramKind);
    juce::ValueTree song ("PitchViewer");
    song.setProperty (IDs::ShowBgKeys, false, nullptr);
    pitch.restoreFromSong (song);
    show (makeChordLayer (1.0, { 440.0 }));
    viewer->hideLayer (pictureLayer);
    const auto& background = viewer->getComposite();
    ASSERT_TRUE (background.isValid());
    EXPECT_EQ (background.getPixelAt (0, 0), juce::Colours::black) << "no key rows behind the pictures";

    // The same tree is changed and restored again, so the setting is seen to work in both
    // directions, off and then on.
    song.setProperty (IDs::ShowBgKeys, true, nullptr);
    pitch.restoreFromSong (song);
    show (makeChordLayer (1.0, { 440.0 }));
    viewer->hideLayer (pictureLayer);
    EXPECT_EQ (viewer->getComposite().getPixelAt (0, 0), juce::Colour (37, 40, 43)) << "the white key row of C8";
}
