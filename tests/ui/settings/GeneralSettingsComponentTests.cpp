/*
 * Works the general settings page through its rows and values, and checks what it shows, what it
 * holds and what applySettings writes to the settings store. A page takes its starting values from
 * the test context, so stored properties are set before the page is made, and edits stay in the
 * page until they are applied. A new stem format changes which rows there are, and the tests let
 * posted messages run before they look up rows again. The other tests measure layout: wrapped
 * names, help buttons and the scroll position.
 */
#include "document/Identifiers.h"
#include "support/ComponentSearch.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/settings/GeneralSettingsComponent.h"
#include "ui/settings/PropertyGroupComponent.h"
#include "ui/widgets/InfoButton.h"
#include "ui/widgets/LabelPropertyComponent.h"

#include <gtest/gtest.h>

namespace
{
// Searches the direct children only and gives the first combo box, or null when there is none.
juce::ComboBox* findCombo (juce::Component& row)
{
    for (auto* child : row.getChildren())
        if (auto* combo = dynamic_cast<juce::ComboBox*> (child))
            return combo;
    return nullptr;
}

/** Picks the option with that text as the user would, through the row's combo box. */
bool pick (GeneralSettingsComponent& page, const juce::String& rowLabel, const juce::String& optionText)
{
    auto* row = page.findRow (rowLabel);
    auto* combo = row != nullptr ? findCombo (*row) : nullptr;
    // A missing row and a row without a combo box both count as a failed pick, so that callers can
    // assert on the result.
    if (combo == nullptr)
        return false;
    for (int i = 0; i < combo->getNumItems(); ++i)
    {
        if (combo->getItemText (i) == optionText)
        {
            // The synchronous notification lets the row take the choice before this returns, so
            // callers can read the page's value straight away.
            combo->setSelectedItemIndex (i, juce::sendNotificationSync);
            return true;
        }
    }
    return false;
}

// Gives the option texts in the order shown. A missing row or combo box gives an empty list, which
// then fails the caller's comparison.
juce::StringArray optionsOf (GeneralSettingsComponent& page, const juce::String& rowLabel)
{
    juce::StringArray texts;
    if (auto* row = page.findRow (rowLabel))
        if (auto* combo = findCombo (*row))
            for (int i = 0; i < combo->getNumItems(); ++i)
                texts.add (combo->getItemText (i));
    return texts;
}
} // namespace

TEST (GeneralSettings, VisibleOptionsStoreTheirMappedValues)
{
    lyrevale::test::TestAppContext context;
    GeneralSettingsComponent page;

    struct Case
    {
        const char* row;
        const char* option;
        juce::Identifier key;
        juce::var value;
    };
    // The stored number is not the option's position. "Don't" comes last under Auto Scroll but is
    // stored as 0, and "1/64 Triplet" is stored as 18 although its row has only 17 options. A
    // mapping by index would fail here.
    const Case cases[] {
        { "Chord Notation", "Roman", IDs::ChordNotationFormat, 2 },
        { "Chord Notation", "Nashville", IDs::ChordNotationFormat, 1 },
        { "Default Snap Setting", "Bar if close", IDs::DefaultSnapSetting, 5 },
        { "Default Snap Setting", "1/8", IDs::DefaultSnapSetting, 8 },
        { "Default Snap Setting", "1/64 Triplet", IDs::DefaultSnapSetting, 18 },
        { "Zoom Reference Point", "View Middle", IDs::ZoomRefPt, 2 },
        { "Mouse Wheel Action", "Zoom", IDs::MouseWheelAction, 0 },
        { "Auto Scroll", "Don't", IDs::AutoScroll, 0 },
        { "Auto Scroll", "Continuous Scrolling", IDs::AutoScroll, 2 },
        { "Track UI Height", "even bigger", IDs::MarkerTracksScaleFactor, 2.0 },
        { "Track UI Height", "a bit bigger", IDs::MarkerTracksScaleFactor, 1.3 },
        { "Bottom Panel UI Height", "bigger", IDs::BottomPanelScaleFactor, 1.5 },
        { "On Audio/Song Loaded", "Do nothing", IDs::OnAudioSongLoadedShowTab, 0 },
        { "On Playlist Loaded", "Show Playlist tab", IDs::OnPlaylistLoadedShowTab, 1 },
    };

    // All cases share one page, so the picks add up; each case checks just the key it has changed.
    for (const auto& c : cases)
    {
        ASSERT_TRUE (pick (page, c.row, c.option)) << c.row << ": " << c.option;
        EXPECT_EQ (page.getValue (c.key).getValue(), c.value) << c.row << ": " << c.option;
    }

    EXPECT_EQ (optionsOf (page, "Auto Scroll"),
               juce::StringArray ("Jump when near right edge", "Continuous Scrolling", "Don't"));
    EXPECT_EQ (optionsOf (page, "Default Snap Setting").size(), 17);
}

TEST (GeneralSettings, WithoutStoredSettingsShowsTheDefaults)
{
    lyrevale::test::TestAppContext context;
    GeneralSettingsComponent page;

    for (const auto* ticked :
         { "Prompt to Save song", "Load Last Saved Song", "Auto Adjust Pitch", "Sections show num bars",
           "Cache video audio in Song project", "Songs mirror audio dir", "On Audio/Song Loaded Start Playing" })
    {
        // The cast gives null for a missing row as well as for a row of another type, so the
        // assertion below covers both.
        auto* row = dynamic_cast<juce::BooleanPropertyComponent*> (page.findRow (ticked));
        ASSERT_NE (row, nullptr) << ticked;
        EXPECT_TRUE (row->getState()) << ticked;
    }
    for (const auto* unticked : { "Save Stems to Song project", "Use OpenGL", "Use NVIDIA GPU for stem separation" })
        EXPECT_FALSE (dynamic_cast<juce::BooleanPropertyComponent*> (page.findRow (unticked))->getState()) << unticked;

    EXPECT_EQ (page.getValue (IDs::ZoomRefPt).getValue(), juce::var (3));
    EXPECT_EQ (page.getValue (IDs::AutoScroll).getValue(), juce::var (1));
    EXPECT_EQ (page.getValue (IDs::StemAudioFormat).toString(), "flac");
    EXPECT_EQ (page.getValue (IDs::StemFormatQ).getValue(), juce::var (5));
    EXPECT_EQ (page.getValue (IDs::MarkerTracksScaleFactor).getValue(), juce::var (1.0));
    // The row shows the folder the settings really use, even though no song folder was set by this
    // test.
    EXPECT_EQ (page.getValue (IDs::SongDir).toString(), context.getAppSettings()->getSongDir().getFullPathName());
    // A default also has to match one of the options, or the combo box would have no text to show.
    EXPECT_EQ (findCombo (*page.findRow ("Default Snap Setting"))->getText(), "Auto");
    EXPECT_EQ (findCombo (*page.findRow ("Track UI Height"))->getText(), "normal");
}

TEST (GeneralSettings, StoredValuesReadBackFromTheFileSelectTheirOptions)
{
    lyrevale::test::TestAppContext context;
    auto& settings = *context.getAppSettings();
    // The values come in different types on purpose: a float, and strings such as a settings tree
    // holds after it was read from XML. Options have to be found by value and not by type, so the
    // string "9" selects "1/16".
    settings.appSettings.setProperty (IDs::MarkerTracksScaleFactor, 1.6f, nullptr);
    settings.appSettings.setProperty (IDs::BottomPanelScaleFactor, "1.2", nullptr);
    settings.appSettings.setProperty (IDs::DefaultSnapSetting, "9", nullptr);
    settings.appSettings.setProperty (IDs::ChordNotationFormat, 7, nullptr); // matches no option

    GeneralSettingsComponent page;
    EXPECT_EQ (findCombo (*page.findRow ("Track UI Height"))->getText(), "bigger");
    EXPECT_EQ (findCombo (*page.findRow ("Bottom Panel UI Height"))->getText(), "a bit bigger");
    EXPECT_EQ (findCombo (*page.findRow ("Default Snap Setting"))->getText(), "1/16");
    // In JUCE an index of -1 means that nothing is selected.
    EXPECT_EQ (findCombo (*page.findRow ("Chord Notation"))->getSelectedItemIndex(), -1);

    // Nothing was edited, so applying has to write what was read. If the row without a selection
    // fell back to its first option, the stored 7 would be lost.
    page.applySettings (settings);
    EXPECT_EQ ((int) settings.appSettings[IDs::ChordNotationFormat], 7) << "an unknown value is written back unchanged";
    // 1.6f widened to a double is about 1.60000002, so an exact comparison with 1.6 would fail.
    EXPECT_NEAR ((double) settings.appSettings[IDs::MarkerTracksScaleFactor], 1.6, 1.0e-6);
}

TEST (GeneralSettings, TheFormatDecidesTheQualityRowAndItsDefault)
{
    lyrevale::test::TestAppContext context;
    GeneralSettingsComponent page;
    page.setSize (500, 600);

    // The pick sets the format at once, but posted messages have to run before the quality row can
    // be expected to have followed.
    ASSERT_TRUE (pick (page, "Stem save format", "wav"));
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (page.findRow ("Stem save Quality"), nullptr) << "wav offers no quality";
    // The quality does not keep its former value when its row goes; it becomes 0.
    EXPECT_EQ (page.getValue (IDs::StemFormatQ).getValue(), juce::var (0));

    ASSERT_TRUE (pick (page, "Stem save format", "flac"));
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    // Rows are looked up afresh after each change of format, since the quality row seen earlier
    // may be gone.
    const auto flac = optionsOf (page, "Stem save Quality");
    ASSERT_EQ (flac.size(), 9);
    EXPECT_EQ (flac[0], "0 (Fastest)");
    // The quality was 0 under wav, and flac has an option for 0 as well. Showing 5 proves that a
    // new format brings its own default and does not keep a number that happens to fit.
    EXPECT_EQ (findCombo (*page.findRow ("Stem save Quality"))->getText(), "5 (Default)");

    // Edits of other rows survive the rebuild.
    ASSERT_TRUE (pick (page, "Chord Notation", "Roman"));
    ASSERT_TRUE (pick (page, "Stem save format", "ogg"));
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (findCombo (*page.findRow ("Stem save Quality"))->getText(), "320 kbps");
    // The label and the stored number differ: "320 kbps" is kept as 9.
    EXPECT_EQ (page.getValue (IDs::StemFormatQ).getValue(), juce::var (9));
    EXPECT_EQ (findCombo (*page.findRow ("Chord Notation"))->getText(), "Roman");

    // The format and the quality that belongs to it have to reach the store together, since a
    // quality number means something only for its format.
    page.applySettings (*context.getAppSettings());
    EXPECT_EQ (context.getAppSettings()->appSettings[IDs::StemAudioFormat].toString(), "ogg");
    EXPECT_EQ ((int) context.getAppSettings()->appSettings[IDs::StemFormatQ], 9);
}

TEST (GeneralSettings, RowsCarryTheirHelpAndHeadersNone)
{
    lyrevale::test::TestAppContext context;
    GeneralSettingsComponent page;
    page.setSize (500, 600);
    auto& group = page.getGroup();

    juce::StringArray headers;
    // Info buttons are asked for by row index, headers included, so the index i means the same row
    // in both calls.
    for (int i = 0; i < group.getNumRows(); ++i)
    {
        auto* row = group.getRow (i);
        if (auto* header = dynamic_cast<LabelPropertyComponent*> (row))
        {
            headers.add (header->getLabel().getText());
            EXPECT_EQ (group.getInfoButton (i), nullptr);
            continue;
        }
        auto* info = group.getInfoButton (i);
        ASSERT_NE (info, nullptr) << row->getName();
        // The help has two ways to the user, the info button and the tooltip, and both have to
        // carry the same text.
        EXPECT_EQ (info->getHelpText(), row->getTooltip());
        EXPECT_LE (info->getPopupWidth(), 300);

        // The pointer resting on the row's name gets the help as a tooltip, whatever the row's editor
        // puts over it (the path rows' text field covers their name).
        auto* underPointer = row->getComponentAt (juce::Point<int> (15, row->getHeight() / 2));
        ASSERT_NE (underPointer, nullptr) << row->getName();
        // JUCE's tooltip window asks only the component directly under the pointer. A child that
        // is no TooltipClient, or has an empty tip, would hide the help of the row behind it.
        auto* tooltips = dynamic_cast<juce::TooltipClient*> (underPointer);
        ASSERT_NE (tooltips, nullptr) << row->getName();
        EXPECT_EQ (tooltips->getTooltip(), row->getTooltip()) << row->getName();
    }
    EXPECT_EQ (headers, juce::StringArray ("File Paths", "File/Save Options", "Waveform View", "Other", "UI Actions"));
    EXPECT_EQ (page.findRow ("Use NVIDIA GPU for stem separation")->getTooltip(),
               "Uses the GPU when the NVIDIA runtime is available. Otherwise uses the CPU.");
    // The blank line between the paragraphs of the help has to survive as two line breaks.
    EXPECT_TRUE (page.findRow ("Prompt to Save song")->getTooltip().contains ("made.\n\nIf this is not checked"));
}

TEST (GeneralSettings, LongLabelsGrowTheRowButKeepTheEditorOneRowHigh)
{
    lyrevale::test::TestAppContext context;
    juce::Value flag (true), other (false);
    PropertyGroupComponent group ("Title");
    const juce::String longName ("A rather long setting name that needs more than one line in a narrow dialog");
    // The test does not delete the rows it creates; they are handed to the group in setProperties.
    // Only this first one gets help, which decides below which row has an info button.
    auto* first = new juce::BooleanPropertyComponent (flag, longName, {});
    first->setTooltip ("help");
    group.setProperties ({ first, new juce::BooleanPropertyComponent (other, "Short", {}) });

    const auto contentHeight = group.layoutRows ({ 0, 0, 300, 100 });
    auto* tall = group.getRow (0);
    // The function counts the lines beyond the first, hence the 1 added. Two lines then make a row
    // of 2 * 25 = 50 pixels.
    const auto lines = PropertyGroupComponent::getExtraLabelLines (*tall, 250) + 1;
    EXPECT_GE (lines, 2);
    EXPECT_EQ (tall->getHeight(), lines * 25);
    // In an area 300 wide, 40 pixels to the left of the row and 10 to its right leave 250 for the
    // row. That is the width the line count above was asked for.
    EXPECT_EQ (tall->getBounds().getX(), 40);
    EXPECT_EQ (tall->getWidth(), 250);
    auto* editor = tall->getChildComponent (0);
    EXPECT_EQ (editor->getHeight(), 25);
    // Whole pixels allow a difference of one: in a row of 50 an editor 25 high starts at 12 or 13,
    // so its centre comes to 24 or 25.
    EXPECT_NEAR (editor->getBounds().getCentreY(), tall->getHeight() / 2, 1);

    EXPECT_EQ (group.getRow (1)->getHeight(), 25);
    EXPECT_EQ (group.getRow (1)->getY(), tall->getBottom() + 10);
    // The returned height covers the rows with a gap of 10 below the last one, the same gap as
    // between two rows.
    EXPECT_EQ (contentHeight, group.getRow (1)->getBottom() + 10);
    // The group is never lower than the area it was given, here 100, even when its rows need less.
    EXPECT_EQ (group.getHeight(), std::max (contentHeight, 100));
    EXPECT_EQ (group.getInfoButton (0)->getBounds().getCentre().y, tall->getY() + tall->getHeight() / 2);
    EXPECT_EQ (group.getInfoButton (1), nullptr);

    // Wider, the name needs fewer lines (a line is never counted wider than 200 pixels).
    group.layoutRows ({ 0, 0, 1200, 100 });
    // Compared with the height from the narrow layout. The row is fetched again through the group,
    // and its exact height is left open because it depends on the font.
    EXPECT_LT (group.getRow (0)->getHeight(), lines * 25);
    EXPECT_EQ (group.getRow (1)->getHeight(), 25);

    // Every name of the General page in the settings dialog's width gets the lines it needs where the
    // look-and-feel draws it, so none is cut ("Cache video audio in Song project" wraps).
    AppLookAndFeel lookAndFeel;
    // The page lives in the inner block so that it is gone before the default is put back and this
    // look-and-feel is destroyed at the end of the test. Keep that order: components must not be
    // left with a look-and-feel that no longer exists.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        GeneralSettingsComponent page;
        page.setSize (480, 560);
        auto& rows = page.getGroup();
        for (int i = 0; i < rows.getNumRows(); ++i)
        {
            auto* row = rows.getRow (i);
            if (dynamic_cast<LabelPropertyComponent*> (row) != nullptr)
                continue;
            const auto lines = AppLookAndFeel::getPropertyNameLines (row->getName(), row->getWidth(), 25);
            // At least, not exactly: a row may be higher than its name needs, but never lower.
            EXPECT_GE (row->getHeight(), lines * 25) << row->getName();
        }
        auto* cache = page.findRow ("Cache video audio in Song project");
        ASSERT_NE (cache, nullptr);
        EXPECT_EQ (AppLookAndFeel::getPropertyNameLines (cache->getName(), cache->getWidth(), 25), 2);
        EXPECT_EQ (cache->getHeight(), 50);

        // And it is drawn so: on two lines in the font of the other rows, not squeezed onto one.
        const auto image = cache->createComponentSnapshot (cache->getLocalBounds());
        const auto nameArea = AppLookAndFeel::getPropertyNameArea (cache->getWidth(), cache->getHeight());
        // The corner pixel gives the background colour, and whatever differs from it in the name
        // area counts as ink.
        const auto background = image.getPixelAt (2, 2);
        int top = -1, bottom = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = nameArea.getX(); x < nameArea.getRight(); ++x)
                if (image.getPixelAt (x, y) != background)
                {
                    // The scan runs from top to bottom, so top keeps the first line of pixels with
                    // ink and bottom ends up at the last.
                    top = top < 0 ? y : top;
                    bottom = y;
                }
        // The ink of one text line stays within about one line height, while two lines reach well
        // beyond it; 1.3 lies between the two. If nothing is drawn, top and bottom both stay -1,
        // and the difference of 0 fails as well.
        const auto lineHeight = AppLookAndFeel::getPropertyNameFont (25).getHeight();
        EXPECT_GT ((float) (bottom - top), 1.3f * lineHeight) << "ink from y " << top << " to " << bottom;
    }
    // Null brings back JUCE's own default look-and-feel for the tests that follow.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (GeneralSettings, AFolderThatIsNotAFullPathIsRefusedAndTheFolderInUseKept)
{
    lyrevale::test::TestAppContext context;
    auto& settings = *context.getAppSettings();
    const auto root = context.getFolder();
    const auto songs = root.getChildFile ("Songs"), stems = root.getChildFile ("Stems"),
               music = root.getChildFile ("Music");
    // Full paths are stored before the page is made, so there is a folder in use to fall back on
    // when an edit is refused.
    settings.appSettings.setProperty (IDs::SongDir, songs.getFullPathName(), nullptr);
    settings.appSettings.setProperty (IDs::StemCacheDir, stems.getFullPathName(), nullptr);

    GeneralSettingsComponent page;
    // Two relative paths and one full path are applied together, so that a refused folder can be
    // seen not to hold back the valid one.
    page.getValue (IDs::SongDir) = "Songs/Mine";
    page.getValue (IDs::StemCacheDir) = "cache";
    page.getValue (IDs::AudioDir) = music.getFullPathName();
    page.applySettings (settings);

    EXPECT_EQ (settings.getSongDir(), songs);
    EXPECT_EQ (settings.appSettings[IDs::StemCacheDir].toString(), stems.getFullPathName());
    EXPECT_EQ (settings.getAudioDir(), music) << "a full path is taken";

    const auto notices = context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice);
    // Both refused folders share one notice, so the user has a single message to dismiss.
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Folders not changed");
    // Each refused folder is named by its row's label and the text that was typed. The accepted
    // one must not appear.
    for (const auto* part : { "Song Path: Songs/Mine", "Stem Cache Path: cache" })
        EXPECT_TRUE (notices[0].message.contains (part)) << notices[0].message;
    EXPECT_FALSE (notices[0].message.contains ("Audio Path"));

    // Reopened, the page shows the folders in use.
    GeneralSettingsComponent reopened;
    // The new page reads the store, so the refused texts are gone along with the old page.
    EXPECT_EQ (reopened.getValue (IDs::SongDir).toString(), songs.getFullPathName());
    EXPECT_EQ (reopened.getValue (IDs::StemCacheDir).toString(), stems.getFullPathName());
}

// The quality row comes and goes with the format, and the window can be resized: the page stays where
// the user scrolled to instead of jumping back to its top.
TEST (GeneralSettings, KeepsThePlaceScrolledToWhenTheRowsAreLaidOutAgain)
{
    lyrevale::test::TestAppContext context;
    GeneralSettingsComponent page;
    page.setSize (500, 300);
    auto* viewport = lyrevale::test::findComponentOfType<juce::Viewport> (page);
    ASSERT_NE (viewport, nullptr);
    viewport->setViewPosition (0, 250);
    // A viewport limits its position to what its content allows. Holding 250 in a page 300 high
    // shows that the rows are long enough for the checks below to mean something.
    ASSERT_EQ (viewport->getViewPositionY(), 250);

    ASSERT_TRUE (pick (page, "Stem save format", "wav"));
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (page.findRow ("Stem save Quality"), nullptr);
    EXPECT_EQ (viewport->getViewPositionY(), 250) << "after the quality row went";

    // Both directions change, so the rows are laid out for another width while 250 still has to be
    // a position that can be reached.
    page.setSize (620, 320);
    EXPECT_EQ (viewport->getViewPositionY(), 250) << "after a resize";

    // A page tall enough for every row has nothing to scroll.
    page.setSize (620, 3000);
    EXPECT_EQ (viewport->getViewPositionY(), 0);
}
