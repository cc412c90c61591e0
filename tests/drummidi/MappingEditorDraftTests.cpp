/*
 * Checks the state behind a drum mapping editor: a draft measured against the mapping it was
 * loaded from, a preset list built from a store, and the notice shown when an export has to fall
 * back. A draft is loaded before anything else, since the loaded mapping is what later edits are
 * compared with. The list and export tests put a store on a temporary folder, so the presets they
 * see are the built-ins and the files written there.
 */
#include "DrumMappingFixtures.h"

#include "drummidi/DescribeExportMapping.h"
#include "drummidi/MappingEditorDraft.h"
#include "support/TestAppContext.h"

#include <gtest/gtest.h>

using namespace DrumMidi;

TEST (DrumMappingDraft, ChangedOrTypedNotesAreUnsavedUntilTheyMatchTheLoadedMappingAgain)
{
    MappingEditorDraft draft;
    draft.load (lyrevale::test::userPreset ("user.k", "Kit"));
    EXPECT_FALSE (draft.hasUnsavedChanges());

    draft.draftNotes[0] = 40;
    EXPECT_TRUE (draft.hasUnsavedChanges());
    EXPECT_EQ (draft.wasText (0), "was 36");
    EXPECT_EQ (draft.wasText (1), "");
    // Unsaved means different from the loaded note, not touched since loading, so putting 36 back
    // clears it.
    draft.draftNotes[0] = 36;
    EXPECT_FALSE (draft.hasUnsavedChanges());

    struct Case
    {
        juce::String typed;
        bool unsaved;
    };
    // Typed text is compared after trimming but not by its numeric value: " 36 " matches the
    // loaded 36, while "036" is written differently and counts as unsaved.
    for (const auto& c : { Case { "40", true }, Case { " 36 ", false }, Case { "36", false }, Case { "", true },
                           Case { "036", true } })
    {
        std::array<std::optional<juce::String>, numDrumClasses> typed;
        // The other entries hold no value, so only the text for class 0 can make the result
        // differ.
        typed[0] = c.typed;
        EXPECT_EQ (draft.hasUnsavedChanges (typed), c.unsaved) << "typed '" << c.typed << "'";
    }
}

TEST (DrumMappingDraft, SharedNotesAreANoticeAndTheSavedMappingTakesTheDraftAndTrimmedTexts)
{
    MappingEditorDraft draft;
    draft.load (lyrevale::test::userPreset ("user.k", "Kit", Mapping().notes, 4));
    EXPECT_FALSE (draft.hasSharedNotes());
    // The loaded notes run from 36 to 51 without a repeat, so a last note of 36 collides with the
    // first.
    draft.draftNotes[8] = 36;
    EXPECT_TRUE (draft.hasSharedNotes());

    const auto saved = draft.toSave ("  New  ", "\tWords ");
    EXPECT_EQ (saved.name, "New");
    EXPECT_EQ (saved.description, "Words");
    EXPECT_EQ (saved.notes[8], 36);
    EXPECT_EQ (saved.revision, 4) << "the revision the draft was loaded at";
}

TEST (DrumMappingDraft, ThePresetListPutsBuiltInsFirstAndNamesTheFilesOfNamesThatOccurTwice)
{
    lyrevale::test::TemporaryFolder folder;
    lyrevale::test::writePresetFile (folder, "zeta.json", lyrevale::test::userPreset ("user.1", "Zeta"));
    lyrevale::test::writePresetFile (folder, "alpha one.json", lyrevale::test::userPreset ("user.2", "alpha"));
    lyrevale::test::writePresetFile (folder, "alpha two.json", lyrevale::test::userPreset ("user.3", "Alpha"));
    lyrevale::test::writePresetFile (folder, "bfd.json", lyrevale::test::userPreset ("user.4", "bfd3"));
    MappingStore store (folder.getFile());

    const auto items = makePresetList (store);
    juce::StringArray texts;
    for (const auto& item : items)
        texts.add (item.text);
    // User presets follow the eight built-ins, sorted without regard to case. "alpha" and "Alpha"
    // show their files because they match each other, "bfd3" because it matches a built-in, and
    // "Zeta" needs none.
    const juce::String expected[] = { "General MIDI", "BFD3", "Superior Drummer 3", "Addictive Drums 2",
                                      "EZdrummer 3", juce::String::fromUTF8 ("Abbey Road 50s\xe2\x80\x93" "80s"),
                                      "SSD5.5", "MODO DRUM", "alpha (alpha one.json)", "Alpha (alpha two.json)",
                                      "bfd3 (bfd.json)", "Zeta" };
    EXPECT_EQ (texts, juce::StringArray (expected, (int) std::size (expected)));
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ (items[i].startsCustomSection, i == 8) << i;
}

TEST (DrumMappingExportCheck, AWarningIsShownOnceUntilAnExportWithoutWarnings)
{
    lyrevale::test::TestAppContext context;
    lyrevale::test::TemporaryFolder folder;
    MappingStore store (folder.getFile());
    lyrevale::test::MemorySelection selection;
    selection.id = "user.gone";

    auto notices = [&context] { return context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice); };

    EXPECT_EQ (describeExportMapping (store, selection.settings()).id, "builtin.general-midi");
    EXPECT_EQ (describeExportMapping (store, selection.settings()).id, "builtin.general-midi");
    ASSERT_EQ (notices().size(), 1u);
    EXPECT_EQ (notices()[0].title, "Drum Mapping");
    EXPECT_EQ (notices()[0].message, "Selected drum mapping is unavailable; using General MIDI: user.gone\n\n"
                                     "This export uses \"General MIDI\".");

    // A selection that resolves cleanly ends the silence, so the same missing id is reported again
    // afterwards.
    selection.id = "builtin.bfd3";
    selection.name = "BFD3";
    EXPECT_EQ (describeExportMapping (store, selection.settings()).name, "BFD3");
    EXPECT_EQ (notices().size(), 1u) << "no warnings, nothing shown";

    selection.id = "user.gone";
    describeExportMapping (store, selection.settings());
    EXPECT_EQ (notices().size(), 2u) << "shown again after an export without warnings";
}
