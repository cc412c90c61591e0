/*
 * Exercises the small pieces the document code rests on: a store that finds models by name, pooled
 * tree identifiers, conversions between values and text, and settings trees kept on disk. Each
 * test builds its own objects, so none depends on another having run. The settings test goes
 * through the global getAppSettings(), so its TestAppContext has to live for the whole test.
 */
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/ValueText.h"
#include "support/ScopedCommaDecimalLocale.h"
#include "support/TestAppContext.h"

namespace
{
struct FirstModel
{
    // add() and get<T>() are given no name, so the key comes from here: add (a) is later found
    // under "First".
    static constexpr const char* storeName = "First";
    int value = 1;
};

struct SecondModel
{
    static constexpr const char* storeName = "Second";
};
} // namespace

TEST (DataModelStore, FindsRegisteredModelsByExactName)
{
    DataModelStore store;
    FirstModel a, b;
    store.add (a);
    EXPECT_EQ (&store.get<FirstModel>(), &a);

    store.RegisterDataModel ("First", &b);
    EXPECT_EQ (store.Get<FirstModel> ("First"), &b) << "a second registration replaces the first";

    try
    {
        store.Get<FirstModel> ("first");
        // Returns from the test, so a lookup that does not throw cannot pass unnoticed.
        FAIL() << "names are case-sensitive";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "DataModelStore::Get: data model name was not found.");
    }
}

TEST (DataModelStore, RejectsAWrongTypeAndADoubleRemoval)
{
    DataModelStore store;
    FirstModel a;
    store.add (a);
    EXPECT_THROW (store.Get<SecondModel> ("First"), DataModelTypeMismatch);

    // The first removal stands outside the try block, so an exception from it fails the test
    // instead of passing for the expected one.
    store.UnregisterDataModel ("First");
    try
    {
        store.UnregisterDataModel ("First");
        FAIL();
    }
    catch (const DataModelNotFound& e)
    {
        EXPECT_STREQ (e.what(), "DataModelStore::UnregisterDataModel model not found");
    }
}

TEST (Identifiers, AreCaseSensitiveAndPooled)
{
    EXPECT_EQ (IDs::Markers, juce::Identifier ("Markers"));
    EXPECT_NE (IDs::Markers, IDs::Marker);
    EXPECT_EQ (IDs::largeThumnail.toString(), "largeThumnail");

    juce::ValueTree tree (IDs::Beats);
    // Written through a fresh identifier and read through IDs::Bpm: both have to be the same key.
    tree.setProperty (juce::Identifier ("Bpm"), 120.0, nullptr);
    EXPECT_EQ ((double) tree[IDs::Bpm], 120.0);
    EXPECT_FALSE (tree.hasProperty ("bpm"));
}

TEST (ValueText, TimeRangesRoundTripAndReadLeniently)
{
    EXPECT_EQ (ValueText::rangeToText ({ 1.5, 12.25 }), "1.500000|12.250000");

    struct Case
    {
        const char* text;
        double start, end;
    };
    const Case cases[] = {
        { "1.500000|12.250000", 1.5, 12.25 },
        { "5|2", 5.0, 5.0 },        // the end is never before the start
        { "abc|3", 0.0, 3.0 },      // a non-numeric part reads as 0
        { "4", 4.0, 4.0 },          // a missing end reads as 0, then becomes the start
        { "", 0.0, 0.0 },
        { " 2.5 | 7 ", 2.5, 7.0 },
        { "1|2|3", 1.0, 2.0 },      // only the first "|" counts
        { "nan|5", 0.0, 5.0 },      // a part that is not a finite number reads as 0
        { "2|inf", 2.0, 2.0 },
        { "-inf|nan", 0.0, 0.0 },
        { "NAN|INFINITY", 0.0, 0.0 },
        { "1e999|3", 0.0, 3.0 },
    };
    for (const auto& c : cases)
    {
        // For "2|inf" the end reads as 0, which lies before 2, so it becomes 2; "1e999" overflows
        // a double and so counts as not finite.
        const auto r = ValueText::textToRange (c.text);
        EXPECT_DOUBLE_EQ (r.getStart(), c.start) << c.text;
        EXPECT_DOUBLE_EQ (r.getEnd(), c.end) << c.text;
    }
}

TEST (ValueText, NumbersIgnoreTheCLocale)
{
    lyrevale::test::ScopedCommaDecimalLocale commaLocale;
    // Without such a locale in force, the checks below would pass even for conversions that depend
    // on the locale.
    if (!commaLocale.isActive())
        GTEST_SKIP() << "no comma-decimal locale can be made on this machine";

    EXPECT_EQ (ValueText::formatFixed6 (0.1), "0.100000");
    EXPECT_EQ (ValueText::formatShortest (0.1), "0.1");
    EXPECT_DOUBLE_EQ (ValueText::parseDoubleOrZero ("3.75"), 3.75);
    EXPECT_FALSE (ValueText::parseDouble ("x1").has_value());
}

TEST (ValueText, ColoursReadHexDigitsOnly)
{
    const auto c = juce::Colour (0x0a0b0c0d);
    // The leading zero of 0x0a0b0c0d is dropped, leaving seven digits, which read back to the same
    // value.
    EXPECT_EQ (ValueText::colourToText (c), "a0b0c0d");
    EXPECT_EQ (ValueText::textToColour ("a0b0c0d"), c);
    EXPECT_EQ (ValueText::textToColour ("FF00FF00"), juce::Colour (0xff00ff00));
    EXPECT_EQ (ValueText::textToColour ("0xff00ff00"), juce::Colour (0xff00ff00));
}

TEST (AppSettings, TreesSurviveAReopenInATemporaryFolder)
{
    lyrevale::test::TestAppContext context;
    getAppSettings().uiState.setProperty ("Probe", 7, nullptr);
    getAppSettings().appSettings.setProperty (IDs::LoadLastSong, true, nullptr);
    // Checked on its own, so a failed write shows here and not as a lost value after the reopen.
    EXPECT_TRUE (getAppSettings().saveIfNeeded());

    context.reopenSettings();
    EXPECT_EQ ((int) getAppSettings().uiState["Probe"], 7);
    EXPECT_TRUE ((bool) getAppSettings().appSettings[IDs::LoadLastSong]);
    EXPECT_TRUE (getAppSettings().getSettingsFile().isAChildOf (context.getFolder()));
}
