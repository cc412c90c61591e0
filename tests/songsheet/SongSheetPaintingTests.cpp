/*
 * Paints song sheets into images and checks them by counting pixels of a given colour in chosen
 * boxes. Data runs from SongSheetFixture through bind into SongSheetDataModel, and from there into
 * SongSheetComponent, which lays out the bars and paints them. setViewWidth and rebuildLayout have
 * to come before the painting, as they settle the sheet's size and the bar geometry that the tests
 * use to place their boxes. The thresholds are mostly loose counts and not exact images, which
 * leaves room for small changes in how text is rendered.
 */
#include "songsheet/SongSheetComponent.h"
#include "songsheet/SongSheetFixture.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/SheetTypefaces.h"

#include <gtest/gtest.h>

namespace
{
// Counts the pixels of area that pass test. The area is clipped to the image first, so a box that
// hangs over the edge counts what lies inside and one wholly outside gives 0. A check that expects
// 0 therefore needs its box to be on the image to mean anything.
int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
                ++count;
    return count;
}

/** The sheet as it paints itself, at its own size. */
juce::Image paintedSheet (SongSheetComponent& sheet, juce::Image::PixelFormat format)
{
    juce::Image image (format, sheet.getWidth(), sheet.getHeight(), true);
    {
        juce::Graphics g (image);
        sheet.paint (g);
    }
    return image;
}

// Near-black: red, green and blue are all under 90, which leaves out the grey of bar numbers and
// the blue of section labels. Alpha is not looked at, so an untouched pixel of a cleared ARGB
// image, transparent black, counts as ink.
bool isInk (juce::Colour c)
{
    return c.getRed() < 90 && c.getGreen() < 90 && c.getBlue() < 90;
}

/** A short song: a bar of no chord, then a chord a bar, a 3/4 bar, two sections and lyrics. */
struct PaintedSheet
{
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetFixture song;
    // Starts without a model and is given one in the constructor. It is declared after model and
    // song, so it is destroyed before them.
    SongSheetComponent sheet { "songsheet", nullptr };
    juce::Image image;

    PaintedSheet()
    {
        SongSheetDataModel::Connections connections;
        connections.settings = settings;
        connections.documentSongName = [] { return juce::String ("Practice Song"); };
        model.initialise (connections);

        song.setBars (9, 2.0);
        song.tonal.setProperty ("Key", "C", nullptr);
        // Bar 0 holds "N", no chord; the loop below fills bars 1 to 8 with the eight labels, hence
        // labels[i - 1].
        song.addChord (0.0, 2.0, "N");
        const char* labels[] { "C", "A:min7", "F:maj7", "G:7/3", "Bb", "D:min", "G:sus4", "C" };
        for (int i = 1; i < 9; ++i)
            song.addChord (i * 2.0, i * 2.0 + 2.0, labels[i - 1]);
        song.addTimeSignature (0.0, "4/4");
        // Bars last 2 s, so 12 s is the start of bar 6, which alone is in 3/4; the next entry
        // returns to 4/4 at bar 7.
        song.addTimeSignature (12.0, "3/4");
        song.addTimeSignature (14.0, "4/4");
        song.addSection (0.0, 10.0, "Verse");
        song.addSection (10.0, 18.0, "Chorus");
        song.lyric.appendChild (SongSheetFixture::marker (2.2, 2.2, "Here comes the morning light"), nullptr);
        song.lyric.appendChild (SongSheetFixture::marker (10.1, 10.1, "Sing it out"), nullptr);
        song.bind (model);

        sheet.setDataModel (&model);
        sheet.setShowCurrentBar (true);
        sheet.setViewWidth (900);
        sheet.rebuildLayout();
        sheet.setPlayheadTime (5.0);

        image = juce::Image (juce::Image::ARGB, sheet.getWidth(), sheet.getHeight(), true);
        juce::Graphics g (image);
        sheet.paint (g);
        lyrevale::test::savePng (image, "song_sheet_fixture.png");
    }
};
} // namespace

TEST (SongSheetPainting, TheMusicFaceHasItsSymbolsWhereTheSheetLooksForThem)
{
    auto face = SheetTypefaces::musicSymbols();
    ASSERT_NE (face, nullptr);
    // The characters are used directly as glyph numbers in this face. The digits are tried at both
    // ends of their run, the first and the one nine further on.
    for (const auto glyph : { (int) SheetTypefaces::trebleClefCharacter, (int) SheetTypefaces::firstDigitCharacter,
                              (int) SheetTypefaces::firstDigitCharacter + 9, (int) 'L', (int) 'P', (int) 'S' })
    {
        juce::Path path;
        face->getOutlineForGlyph (glyph, path);
        EXPECT_FALSE (path.isEmpty()) << glyph;
    }

    // The clef is tall and narrow.
    juce::Path clef;
    face->getOutlineForGlyph ((int) SheetTypefaces::trebleClefCharacter, clef);
    EXPECT_GT (clef.getBounds().getHeight(), 2.0f * clef.getBounds().getWidth());

    // Every sign the chord glyph tables write has a shape in the chord face.
    auto chords = SheetTypefaces::chordSymbols();
    EXPECT_EQ (chords->getName(), "Lyrevale Chords");
    for (const auto code : { 168, 169, 63, 163, 181, 185, 217, 218, 219, 220, 221, 222, 223, 338, 166, 186, 176, 44,
                             94, 179, 161, 39, 8220, 59, 37, 187, 38, 0x201a, (int) 'A', (int) 'G', (int) 'm',
                             (int) 'I', (int) 'v' })
    {
        // Here the character first goes through the face's own mapping. It must give exactly one
        // glyph, since the outline is fetched for one[0].
        juce::Array<int> one;
        juce::Array<float> at;
        chords->getGlyphPositions (juce::String::charToString ((juce::juce_wchar) code), one, at);
        ASSERT_EQ (one.size(), 1) << code;
        juce::Path path;
        chords->getOutlineForGlyph (one[0], path);
        EXPECT_FALSE (path.isEmpty()) << code;
    }
}

TEST (SongSheetPainting, TheSheetReadsAsALeadSheet)
{
    PaintedSheet painted;
    const auto& image = painted.image;
    const auto& bars = painted.sheet.getBarGeometry();

    // A white page.
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::white);

    // The first section's first row: the hidden no-chord bar leaves the row to bar 1.
    const auto rowTop = bars[1].rowTop;
    // The chord line fills the top of the row and the staff begins right under it. Its lines are 8
    // pixels apart, so the five lie at staffTop + 0, 8, 16, 24 and 32.
    const auto staffTop = rowTop + painted.sheet.getStyle().chordLineHeight;

    // Five staff lines in grey across the row.
    for (int line = 0; line < 5; ++line)
        EXPECT_GT (countPixels (image, { bars[1].left, staffTop + line * 8, bars[1].right - bars[1].left, 1 },
                                [] (juce::Colour c) { return c.getRed() < 200 && std::abs (c.getRed() - c.getBlue()) < 10; }),
                   (bars[1].right - bars[1].left) / 2)
            << line;

    // The clef before the first bar, the chord symbol above it, the beat slashes on the staff.
    EXPECT_GT (countPixels (image, { bars[1].left - 34, staffTop - 9, 32, 54 }, isInk), 60);
    EXPECT_GT (countPixels (image, { bars[1].left, rowTop, 40, 30 }, isInk), 40);
    // The box covers the staff from its second line, 8 pixels down, to its fourth, 24 down, where
    // the slashes stand.
    EXPECT_GT (countPixels (image, { bars[1].left, staffTop + 8, bars[1].right - bars[1].left, 16 }, isInk), 100);

    // The 3/4 bar has its time signature before it.
    EXPECT_GT (countPixels (image, { bars[6].left - 28, bars[6].rowTop + 30, 26, 32 }, isInk), 30);

    // The play-position marker stands in bar 2 (4 s to 6 s), in red.
    const auto marker = painted.sheet.getCurrentBarBounds();
    EXPECT_GT (marker.getX(), bars[2].left);
    EXPECT_LT (marker.getX(), bars[2].right);
    const auto red = image.getPixelAt (marker.getCentreX(), marker.getCentreY());
    EXPECT_GT (red.getRed(), 150);
    EXPECT_GT ((int) red.getRed() - (int) red.getGreen(), 60);

    // The lyric under the staff.
    EXPECT_GT (countPixels (image, { bars[1].left, staffTop + 41, 300, 20 },
                            [] (juce::Colour c) { return c.getRed() < 160; }),
               40);
}

TEST (SongSheetPainting, TwoDigitTimeSignaturesShowBothTheirDigits)
{
    // The numerator's digits of a bar in `signature` after a 4/4 bar, as an image of their box.
    const auto numeratorOf = [] (const juce::String& signature)
    {
        juce::ValueTree settings { "SongSheet" };
        SongSheetDataModel model;
        SongSheetDataModel::Connections connections;
        connections.settings = settings;
        model.initialise (connections);

        SongSheetFixture song;
        song.setBars (3, 2.0);
        for (int i = 0; i < 3; ++i)
            song.addChord (i * 2.0, i * 2.0 + 2.0, "C");
        song.addTimeSignature (0.0, "4/4");
        song.addTimeSignature (2.0, signature);
        song.addSection (0.0, 6.0, "Verse");
        song.bind (model);

        SongSheetComponent sheet ("songsheet", &model);
        // The view is much wider than in the other tests, which leaves room for a bar of many
        // beats, such as 29/4, on the row of the 4/4 bar.
        sheet.setViewWidth (4000);
        sheet.rebuildLayout();
        auto image = paintedSheet (sheet, juce::Image::RGB);
        const auto& bar = sheet.getBarGeometry()[1];
        const auto top = bar.rowTop + sheet.getStyle().chordLineHeight;
        // The box ends at the bar's left edge, where its signature stands, and takes the upper 17
        // pixels of a staff 32 high, so the denominator stays out of the comparison. The clipped
        // image shares the pixels of the full one and keeps them alive after the lambda returns.
        return image.getClippedImage ({ bar.left - 30, top, 30, 17 });
    };

    // Compares ink against no ink, so slight differences of shade do not count. It walks over a's
    // size, so both images have to be equally large.
    const auto differingPixels = [] (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (isInk (a.getPixelAt (x, y)) != isInk (b.getPixelAt (x, y)))
                    ++count;
        return count;
    };

    // 29 is not 19 and 22 is not 12; the same signature draws the same digits.
    const auto twentyNine = numeratorOf ("29/4"), nineteen = numeratorOf ("19/4");
    // Shows that the box holds digits at all; two empty boxes would satisfy the last check, that
    // equal signatures draw alike.
    EXPECT_GT (countPixels (twentyNine, twentyNine.getBounds(), isInk), 20);
    // Both numbers end in the same digit, as the pair below does, so the difference must come from
    // the first one: a sheet that drew the last digit alone would show none.
    EXPECT_GT (differingPixels (twentyNine, nineteen), 10);
    EXPECT_GT (differingPixels (numeratorOf ("22/4"), numeratorOf ("12/4")), 10);
    EXPECT_EQ (differingPixels (numeratorOf ("29/4"), twentyNine), 0);
}

TEST (SongSheetPainting, TheCommasBetweenAChordsExtensionsAreDrawn)
{
    // The comma between extensions is a low mark on the baseline, not the raised major triangle
    // that the face keeps at the comma's own code point.
    auto chords = SheetTypefaces::chordSymbols();
    // Gives the bounds of the character's outline, or an empty rectangle when the face does not
    // map it to a single glyph. y grows downwards, so a larger value lies lower on the line.
    const auto outlineOf = [&chords] (juce::juce_wchar code)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        chords->getGlyphPositions (juce::String::charToString (code), glyphs, offsets);
        juce::Path path;
        if (glyphs.size() == 1)
            chords->getOutlineForGlyph (glyphs[0], path);
        return path.getBounds();
    };
    const auto comma = outlineOf (0x201a), digit = outlineOf ('9');
    EXPECT_GT (comma.getBottom(), digit.getBottom()) << "a comma reaches below the baseline";
    EXPECT_GT (comma.getY(), digit.getCentreY()) << "and stays in the lower half of the line";

    // "C7(9,11,13)" and "C7(91113)" read differently on the sheet.
    const auto paintChord = [] (const juce::String& label)
    {
        juce::ValueTree settings { "SongSheet" };
        SongSheetDataModel model;
        SongSheetDataModel::Connections connections;
        connections.settings = settings;
        model.initialise (connections);

        SongSheetFixture song;
        song.setBars (2, 2.0);
        song.addChord (0.0, 4.0, label);
        song.addSection (0.0, 4.0, "Verse");
        song.bind (model);

        SongSheetComponent sheet ("songsheet", &model);
        sheet.setViewWidth (900);
        sheet.rebuildLayout();
        const auto image = paintedSheet (sheet, juce::Image::RGB);
        const auto& bar = sheet.getBarGeometry()[0];
        // The box reaches from 14 pixels above the row to 30 below its top, so raised parts of the
        // symbol are inside it.
        return image.getClippedImage ({ bar.left, bar.rowTop - 14, bar.right - bar.left, 44 });
    };
    const auto withCommas = paintChord ("C:7(9,11,13)"), without = paintChord ("C:7(91113)");
    lyrevale::test::savePng (withCommas, "song_sheet_chord_extension_commas.png");
    // The loops below index both images with one set of coordinates, so the sizes must match
    // before they run.
    ASSERT_EQ (withCommas.getBounds(), without.getBounds());
    int differing = 0;
    for (int y = 0; y < withCommas.getHeight(); ++y)
        for (int x = 0; x < withCommas.getWidth(); ++x)
            if (isInk (withCommas.getPixelAt (x, y)) != isInk (without.getPixelAt (x, y)))
                ++differing;
    EXPECT_GT (differing, 10);
}

TEST (SongSheetPainting, AChordSymbolStaysLeftOfTheChordThatFollowsItClosely)
{
    // Bar 1 holds a C and, 12 pixels later, N.C.: drawn with or without the C, everything from
    // where N.C. starts must look the same.
    struct Painted
    {
        juce::Image image;
        SongSheetBarPosition bar;
    };
    const auto paintBar = [] (bool withC)
    {
        juce::ValueTree settings { "SongSheet" };
        SongSheetDataModel model;
        SongSheetDataModel::Connections connections;
        connections.settings = settings;
        model.initialise (connections);
        auto options = model.getOptions();
        options.chordEveryBar = false;
        model.setOptions (options, false);

        SongSheetFixture song;
        song.setBars (3, 2.0);
        song.addChord (0.0, 2.0, "G");
        if (withC)
            song.addChord (2.0, 2.154, "C");
        // N.C. starts at 2.154 s in both paintings, with C or without, so its place on the bar
        // does not move.
        song.addChord (2.154, 4.0, "N");
        song.addChord (4.0, 6.0, "G");
        song.addSection (0.0, 6.0, "Verse");
        song.bind (model);

        SongSheetComponent sheet ("songsheet", &model);
        sheet.setViewWidth (900);
        sheet.rebuildLayout();
        // The bar's position is copied into the result, as the sheet that owns the geometry is
        // gone when the lambda returns.
        return Painted { paintedSheet (sheet, juce::Image::RGB), sheet.getBarGeometry()[1] };
    };

    const auto with = paintBar (true), without = paintBar (false);
    lyrevale::test::savePng (with.image, "song_sheet_close_chords.png");
    const auto& bar = with.bar;
    const juce::Rectangle<int> chordLine (bar.left, bar.rowTop - 14, bar.right - bar.left, 44);
    // Where N.C. begins: 0.154 s of a 2 s bar that is 160 pixels wide, at 40 pixels a beat, is 12
    // pixels, counted from one pixel inside the bar.
    const auto second = bar.left + 1 + 12;

    // C must really be drawn left of that point; otherwise the check for no difference to its
    // right would pass for nothing.
    EXPECT_GT (countPixels (with.image, chordLine.withRight (second), isInk), 30);
    int differing = 0;
    for (int y = chordLine.getY(); y < chordLine.getBottom(); ++y)
        for (int x = second; x < chordLine.getRight(); ++x)
            if (isInk (with.image.getPixelAt (x, y)) != isInk (without.image.getPixelAt (x, y)))
                ++differing;
    EXPECT_EQ (differing, 0);
}

TEST (SongSheetPainting, ALyricThatStartsBeforeTheFirstBarLineIsShownAtTheFirstBar)
{
    // The beats start at 3 s; the singing and a note before that are drawn from the first bar on.
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetDataModel::Connections connections;
    connections.settings = settings;
    model.initialise (connections);
    auto options = model.getOptions();
    options.showNotes = true;
    model.setOptions (options, false);

    SongSheetFixture song;
    song.setBars (4, 2.0, 3.0);
    // The bars start at 3, 5, 7 and 9 s. The intro holds no chord and so gets no bars of its own,
    // which makes index 0 the bar at 3 s; "then more" at 7 s belongs to index 2.
    for (int i = 0; i < 4; ++i)
        song.addChord (3.0 + i * 2.0, 5.0 + i * 2.0, "C");
    song.addSection (0.0, 11.0, "Verse");
    song.lyric.appendChild (SongSheetFixture::marker (1.0, 1.0, "Early words"), nullptr);
    song.lyric.appendChild (SongSheetFixture::marker (7.0, 7.0, "then more"), nullptr);
    song.notes.appendChild (SongSheetFixture::marker (0.5, 0.5, "count in"), nullptr);
    song.bind (model);

    SongSheetComponent sheet ("songsheet", &model);
    sheet.setViewWidth (900);
    sheet.rebuildLayout();
    auto image = paintedSheet (sheet, juce::Image::RGB);
    lyrevale::test::savePng (image, "song_sheet_lyric_before_the_beats.png");

    const auto& bar = sheet.getBarGeometry()[0];
    const auto& style = sheet.getStyle();
    // The row is stacked from the top: chord line, staff, then the lyric one pixel below; the note
    // line follows after the lyric's font size plus 2.
    const auto lyricTop = bar.rowTop + style.chordLineHeight + style.staffHeight + 1;
    // Looser than isInk, as only red is tested: small grey or smoothed text could miss the
    // near-black limit.
    const auto grey = [] (juce::Colour c) { return c.getRed() < 160; };
    EXPECT_GT (countPixels (image, { bar.left, lyricTop, 80, options.lyricFontSize + 2 }, grey), 40);
    const auto noteTop = lyricTop + options.lyricFontSize + 2;
    EXPECT_GT (countPixels (image, { bar.left, noteTop, 80, style.noteLineHeight + 2 }, grey), 30);
}

TEST (SongSheetPainting, ASectionNameLongerThanItsBlockKeepsItsLabelInsideTheBlock)
{
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetDataModel::Connections connections;
    connections.settings = settings;
    model.initialise (connections);

    SongSheetFixture song;
    song.setBars (2, 2.0);
    song.addChord (0.0, 4.0, "C");
    song.addSection (0.0, 4.0, "A section whose name is far wider than its two bars");
    song.bind (model);

    SongSheetComponent sheet ("songsheet", &model);
    sheet.setViewWidth (900);
    sheet.rebuildLayout();
    auto image = paintedSheet (sheet, juce::Image::RGB);
    lyrevale::test::savePng (image, "song_sheet_long_section_name.png");

    const auto bounds = sheet.getSectionBlocks().front()->bounds;
    // The fixture's markers have the colour ff3366cc, blue 204 against red 51, so label pixels are
    // told from the white page and black text by how far blue exceeds red.
    const auto isLabel = [] (juce::Colour c) { return c.getBlue() > c.getRed() + 40; };
    EXPECT_GT (countPixels (image, bounds.withHeight (30), isLabel), 500);
    // The strip starts 4 pixels inside the block's right edge and ends 6 outside it, so a label
    // that runs up to the edge or over it is caught.
    EXPECT_EQ (countPixels (image, { bounds.getRight() - 4, bounds.getY(), 10, 30 }, isLabel), 0);
}

TEST (SongSheetPainting, BarsBetweenTwoSectionsAreDrawnUnderNoLabel)
{
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetDataModel::Connections connections;
    connections.settings = settings;
    model.initialise (connections);

    // "Verse" ends with bar 8, "Chorus" starts at bar 11: bars 9 and 10 lie between.
    SongSheetFixture song;
    song.setBars (14, 2.0);
    const char* labels[] { "C", "A:min7", "F:maj7", "G:7" };
    for (int i = 0; i < 14; ++i)
        song.addChord (i * 2.0, i * 2.0 + 2.0, labels[i % 4]);
    song.addSection (0.0, 16.0, "Verse");
    song.addSection (20.0, 28.0, "Chorus");
    song.lyric.appendChild (SongSheetFixture::marker (16.1, 16.1, "Words between"), nullptr);
    song.bind (model);

    SongSheetComponent sheet ("songsheet", &model);
    sheet.setShowCurrentBar (true);
    sheet.setViewWidth (900);
    sheet.rebuildLayout();
    // 19 s lies in the bar at index 9, the second bar of the gap, which runs from 18 s to 20 s.
    sheet.setPlayheadTime (19.0);

    auto image = paintedSheet (sheet, juce::Image::ARGB);
    lyrevale::test::savePng (image, "song_sheet_bars_between_sections.png");

    const auto& blocks = sheet.getSectionBlocks();
    // The bars outside both sections get a block of their own between the two; index -1 marks it
    // as belonging to no section.
    ASSERT_EQ (blocks.size(), 3u);
    const auto& gap = *blocks[1];
    EXPECT_EQ (gap.index, -1);

    // The gap's two bars carry their chord symbols and the lyric; its header strip stays blank.
    const auto& bars = sheet.getBarGeometry();
    for (const auto bar : { 8, 9 })
        EXPECT_GT (countPixels (image, { bars[(size_t) bar].left, bars[(size_t) bar].rowTop, 40, 30 }, isInk), 40) << bar;
    EXPECT_GT (countPixels (image, { bars[8].left, bars[8].rowTop + 71, 200, 20 },
                            [] (juce::Colour c) { return c.getRed() < 160; }),
               40);
    EXPECT_EQ (countPixels (image, gap.bounds.withHeight (sheet.getStyle().labelLineHeight),
                            [] (juce::Colour c) { return c != juce::Colours::white; }),
               0);
    EXPECT_TRUE (gap.bounds.contains (sheet.getCurrentBarBounds().getPosition()));
}

TEST (SongSheetPainting, ASectionThatHoldsNoBarOfItsOwnStillShowsItsName)
{
    // "Break" lasts half a bar and holds no bar line; "Inner" lies wholly in "Verse", which shows
    // its bars. Both blocks are no wider than their margins.
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetDataModel::Connections connections;
    connections.settings = settings;
    model.initialise (connections);

    SongSheetFixture song;
    song.setBars (8, 2.0);
    for (int i = 0; i < 8; ++i)
        song.addChord (i * 2.0, i * 2.0 + 2.0, "C");
    song.addSection (0.0, 8.0, "Verse");
    song.addSection (2.0, 4.0, "Inner");
    song.addSection (8.0, 9.0, "Break");
    song.addSection (9.0, 16.0, "Chorus");
    song.bind (model);

    SongSheetComponent sheet ("songsheet", &model);
    sheet.setViewWidth (900);
    sheet.rebuildLayout();

    auto image = paintedSheet (sheet, juce::Image::ARGB);
    lyrevale::test::savePng (image, "song_sheet_sections_without_bars.png");

    const auto& blocks = sheet.getSectionBlocks();
    ASSERT_EQ (blocks.size(), 4u);
    for (const auto k : { 1, 2 })
    {
        const auto& block = *blocks[(size_t) k];
        // Equal start and end bars are an empty range: the block shows no bar.
        ASSERT_EQ (block.startBar, block.endBar) << block.name;
        // The box is sized by the label and not by the block, which is too narrow to hold the
        // name.
        const juce::Rectangle<int> label { block.bounds.getX(), block.bounds.getY(), block.labelWidth + 20,
                                           sheet.getStyle().labelLineHeight };
        EXPECT_GT (countPixels (image, label, [] (juce::Colour c) { return c.getBlue() > c.getRed() + 60; }), 200)
            << block.name;
    }
}

TEST (SongSheetPainting, ChordsBeforeALateStartingGridAreDrawnInBarsWithoutNumbers)
{
    lyrevale::test::TestAppContext context;
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetDataModel::Connections connections;
    connections.settings = settings;
    connections.documentSongName = [] { return juce::String ("Late Grid Start"); };
    model.initialise (connections);

    SongSheetFixture song;
    song.makeLateStartingGrid();
    song.bind (model);

    AppTheme theme (false);
    for (const auto* themeName : { "Prism", "Lights" })
    {
        SCOPED_TRACE (themeName);
        ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
        // Made after the theme is loaded and anew for each theme, so it is painted with that theme
        // in force; the same counts must hold under both.
        SongSheetComponent sheet ("songsheet", &model);
        sheet.setViewWidth (900);
        sheet.rebuildLayout();
        const auto image = paintedSheet (sheet, juce::Image::RGB);
        lyrevale::test::savePng (image, juce::String ("song_sheet_chords_before_the_grid_") + themeName + ".png");

        // Rows of five bars: the intro's three and the song's first two, then bars 3 to 7 and 8 to 12.
        const auto& bars = sheet.getBarGeometry();
        const auto& style = sheet.getStyle();
        // Three intro bars, twelve bars of the grid and the closing entry at the song's end make
        // 16. The assertion also guards the fixed indices used below.
        ASSERT_EQ (bars.size(), 16u);
        for (const auto bar : { 0, 1, 2 })
            EXPECT_GT (countPixels (image, { bars[(size_t) bar].left, bars[(size_t) bar].rowTop, 40, 30 }, isInk), 40)
                << "the intro's chord in bar " << bar;

        // Only rows that begin with one of the song's own bars show its number, in dark grey above
        // the clef.
        const auto numberInk = [&] (int first)
        {
            const auto& b = bars[(size_t) first];
            // An even grey from 130 to 208, that is less than 40 away from 169, with the three
            // channels exactly equal.
            const auto darkGrey = [] (juce::Colour c)
            { return std::abs (c.getRed() - 169) < 40 && c.getRed() == c.getGreen() && c.getGreen() == c.getBlue(); };
            return countPixels (
                image, { b.left - style.clefWidth - 8, b.rowTop + style.chordLineHeight - 14, style.clefWidth + 8, 12 },
                darkGrey);
        };
        // Bars 0, 5 and 10 have to start rows of their own, since the number stands at the head of
        // a row. With three intro bars in front, index 5 is bar 3 and index 10 is bar 8.
        ASSERT_LT (bars[0].rowTop, bars[5].rowTop);
        ASSERT_LT (bars[5].rowTop, bars[10].rowTop);
        // The row without a number is the baseline: its box holds whatever grey the clef's
        // smoothed edges leave there, and the number has to add more than 5 pixels to that.
        EXPECT_GT (numberInk (5), numberInk (0) + 5) << "bar 3 is numbered, the intro's first bar is not";
        EXPECT_NEAR (numberInk (10), numberInk (5), 40) << "bar 8 is numbered as bar 3 is";
    }
}

TEST (SongSheetPainting, AHighlightedChordIsOutlinedOnItsChordLineAlsoUnderNotesAboveTheBar)
{
    lyrevale::test::TestAppContext context;
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetDataModel::Connections connections;
    connections.settings = settings;
    model.initialise (connections);

    SongSheetFixture song;
    song.setBars (4, 2.0);
    const char* labels[] { "C", "F", "G", "C" };
    for (int i = 0; i < 4; ++i)
        song.addChord (i * 2.0, i * 2.0 + 2.0, labels[i]);
    song.addSection (0.0, 8.0, "Verse");
    song.notes.appendChild (SongSheetFixture::marker (0.0, 0.0, "riff"), nullptr);
    song.bind (model);

    const auto isRed = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 80 && c.getBlue() < 80; };
    AppTheme theme (false);
    for (const auto* themeName : { "Prism", "Lights" })
    {
        ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
        for (const auto colouredNotes : { false, true })
        {
            SCOPED_TRACE (juce::String (themeName) + (colouredNotes ? ", coloured note boxes" : ""));
            auto options = model.getOptions();
            options.showNotes = true;
            options.notesAboveBar = true;
            options.colorNotesBG = colouredNotes;
            model.setOptions (options, false);

            SongSheetComponent sheet ("songsheet", &model);
            sheet.setViewWidth (900);
            sheet.rebuildLayout();
            sheet.setHighlightedChord ({ 2.0f, 4.0f });
            const auto image = paintedSheet (sheet, juce::Image::RGB);
            lyrevale::test::savePng (image, juce::String ("song_sheet_chord_highlight_notes_above_") + themeName
                                                + (colouredNotes ? "_coloured" : "") + ".png");

            // The chord line lies below the note line; its outline's top and bottom edges run along
            // that line's top and bottom, not across the notes above it.
            const auto& bar = sheet.getBarGeometry()[1];
            const auto& style = sheet.getStyle();
            // With coloured note boxes the chord line starts 5 pixels below the note line,
            // otherwise 1, so the outline has to follow that shift.
            const auto chordTop = bar.rowTop + style.noteLineHeight + (colouredNotes ? 5 : 1);
            const auto span = bar.right - bar.left;
            // Leaves out 8 pixels at either end, so the outline's upright sides and corners do not
            // count. An edge that runs along this row fills it, while the sides alone would add
            // next to nothing.
            const auto redInRow = [&] (int y) { return countPixels (image, { bar.left + 8, y, span - 16, 1 }, isRed); };
            EXPECT_GT (redInRow (chordTop), span / 2);
            EXPECT_GT (redInRow (chordTop + style.chordLineHeight - 1), span / 2);
            // The box starts 2 pixels above the row and stops 3 short of chordTop, which leaves
            // room for the outline's own thickness and smoothing.
            EXPECT_EQ (countPixels (image, { bar.left, bar.rowTop - 2, span, chordTop - bar.rowTop - 1 }, isRed), 0)
                << "the note line above the chords";
        }
    }
}
