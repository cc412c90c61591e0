/*
 * Draws a song sheet that has already been laid out, combining the bars of the data model with the
 * matching bar positions held by the component. The component's paint() checks that both are
 * present and equal in length, then builds a short-lived painter whose paintAll() works from back
 * to front: title lines, section blocks with their rows of bars, lyric and note lines, highlights,
 * and the current bar. Rows and text outside the clip area are skipped to keep partial repaints
 * cheap. The chord in force is carried from bar to bar in shared state, so bars must be visited in
 * order and skipped rows must still update it.
 */
#include "songsheet/SongSheetComponent.h"

#include "analysis/chords/vocabulary/ChordSymbolGlyphs.h"
#include "analysis/chords/vocabulary/NoteNaming.h"
#include "ui/lookandfeel/SheetTypefaces.h"
#include "ui/markers/ChordLaneEdits.h"

#include <algorithm>
#include <cmath>

/** Paints the laid-out sheet; the layout is computed beforehand, so nothing here lays out. */
struct SongSheetPainter
{
    // The members below are references rather than copies, so a painter must not outlive the paint
    // call that created it, nor stay in use while the model or the positions change.
    SongSheetComponent& c;
    juce::Graphics& g;
    const SongSheetDataModel& model;
    const SongSheetStyle& style;
    const SongSheetOptions& options;
    const std::vector<SongSheetBar>& bars;
    // Runs parallel to bars: the same index is used in both, which is why paint() compares their
    // sizes before a painter is built.
    const std::vector<SongSheetBarPosition>& positions;
    juce::Rectangle<int> clip;
    int keyIndex = 0;
    // Text of the last chord met so far, with "N" as the start value. paintChords() moves it on
    // and paintSlashes() reads it, so a bar without chords of its own is drawn under the chord
    // carried into it.
    juce::String currentChord { "N" };

    // Looked up in the look-and-feel when the loop range is painted; a fixed colour is used there
    // if the look-and-feel does not define this ID.
    static constexpr int loopColourId = 0x2310005;

    // The data model is dereferenced in the initialiser list, so the caller must have ruled out a
    // null model first.
    SongSheetPainter (SongSheetComponent& component, juce::Graphics& graphics)
        : c (component)
        , g (graphics)
        , model (*component.dataModel)
        , style (component.style)
        , options (component.options)
        , bars (component.dataModel->getBars())
        , positions (component.positions)
        , clip (graphics.getClipBounds())
    {
        // A negative result for the key name is raised to 0, so the chord spelling further down
        // gets an index that is not negative. The leading :: is needed because the member of the
        // same name hides the free function.
        keyIndex = std::max (0, ::keyIndex (model.getKeyName().toStdString()));
    }

    // Picks black or white text for a coloured box. The colour is first laid over white, so a
    // translucent dark colour is judged by the pale shade it shows on paper: black at 10% opacity
    // counts as light and gets black text.
    static juce::Colour contrastingOnWhite (juce::Colour colour)
    {
        const auto shown = juce::Colours::white.overlaidWith (colour);
        return shown.getPerceivedBrightness() > 0.55f ? juce::Colours::black : juce::Colours::white;
    }

    // The last entry of bars and positions only closes the list and is not drawn as a bar. With 9
    // entries, indexes 0 to 7 pass and 8 fails; negative indexes fail as well. Callers test this
    // before they index positions with a bar number that came from a time.
    bool barIsDrawn (int i) const { return juce::isPositiveAndBelow (i, (int) positions.size() - 1) && i < (int) bars.size() - 1; }

    //==============================================================================
    void paintHeader()
    {
        // y runs down the page as lines are added, so a missing album line pulls up what follows
        // by its 16 pixels.
        const auto x0 = style.margin;
        const auto w = c.getWidth() - 2 * style.margin;
        auto y = (float) style.margin;
        const auto lineHeight = (int) style.titleLineHeight;

        g.setColour (style.textColour);
        g.setFont (style.titleFont);
        g.drawText (model.getSongTitle(), x0, (int) y, w, lineHeight, juce::Justification::centred, true);
        y += style.titleLineHeight + 5.0f;

        g.setColour (style.artistColour);
        g.setFont (style.artistFont);
        g.drawText (model.getArtist(), x0, (int) y, w, 18, juce::Justification::centred, true);
        y += 18.0f;

        const auto album = model.getAlbum();
        if (album.isNotEmpty())
        {
            juce::AttributedString text;
            text.append ("As heard on ", style.albumPrefixFont, juce::Colours::darkgrey);
            text.append (album, style.albumFont, juce::Colours::black);
            text.setJustification (juce::Justification::centred);
            text.draw (g, { (float) x0, y, (float) w, 16.0f });
            y += 16.0f;
        }

        // Painting writes this back to the component. It marks the end of the title lines, before
        // the tempo and key row that is drawn 10 pixels further down.
        c.headerBottom = (int) y;

        if (!bars.empty())
        {
            const auto top = (int) y + 10;
            const auto left = x0 + style.margin;
            g.setColour (juce::Colours::black);
            g.setFont (style.tempoFont);
            g.drawText ("LP", left, top - 4, 25, 22, juce::Justification::centredLeft, false);
            g.setFont (juce::Font (18.0f));
            g.drawText (juce::String (juce::roundToInt (model.getAverageBpm())), left + 25, top, 45, 14,
                        juce::Justification::centredLeft, false);
            g.drawText ("Key=" + model.getKeyName(), left + 70, top, 200, 14, juce::Justification::centredLeft, false);
        }
    }

    //==============================================================================
    void paintBlock (const SongSheetSectionBlock& block)
    {
        // Paints one section: its frame and label first, then its bars row by row. It expects
        // currentChord to hold the chord in force before the block's first bar, which paintAll()
        // sets just before the call.
        const auto p = block.inset;
        const auto bounds = block.bounds;
        juce::Rectangle<int> header;

        if (style.labelOnOwnLine)
        {
            // With the label on its own line the header is a strip across the top of the block;
            // otherwise it is a column at the left, and the rows below start to the right of it.
            // Both are limited to the block's own size.
            header = bounds.withHeight (std::min (style.labelLineHeight, bounds.getHeight()));
        }
        else
        {
            header = bounds.withWidth (std::min (style.labelColumnWidth, bounds.getWidth()));
            g.setColour (block.colour.withAlpha (0.05f));
            g.fillRoundedRectangle (bounds.toFloat(), 2.0f);
            g.setColour (block.colour.darker (0.8f));
            g.drawRoundedRectangle (bounds.toFloat(), 2.0f, 1.0f);
        }

        // The label box; a name wider than the block is fitted into the block rather than running past it.
        // A section that holds no bar of its own (shorter than a bar, or all its bars shown in an
        // earlier section) has a block no wider than its margins: its name is fitted into the sheet.
        const auto shift = style.labelOnOwnLine ? p + 8 : 0;
        const auto holdsNoBar = block.startBar >= std::min (block.endBar, (int) bars.size() - 1);
        const auto room = holdsNoBar ? std::max (header.getWidth(), c.getWidth() - bounds.getX() - style.margin)
                                     : header.getWidth();
        // The margin is taken off on both sides before the name's width is capped. With room 200,
        // inset 4 and the label on its own line, shift is 12 and the box may be at most 200 - 12 -
        // 4 = 184 wide. The inner max keeps the width from going negative in a very narrow block.
        const auto box = header.withWidth (std::min (block.labelWidth, std::max (room - shift - p, 0)))
                             .translated (shift, p);
        if (block.index >= 0) // bars that no section holds carry no label
        {
            g.setGradientFill (juce::ColourGradient::vertical (block.colour.brighter (0.2f), (float) box.getY(),
                                                               block.colour.darker (0.2f), (float) box.getBottom()));
            g.fillRoundedRectangle (box.toFloat(), 4.0f);
            if (!style.labelOnOwnLine)
            {
                g.setColour (style.lineColour);
                g.drawVerticalLine (box.getRight(), (float) box.getY(), (float) box.getBottom());
            }
            g.setColour (contrastingOnWhite (block.colour));
            g.setFont (style.labelOnOwnLine ? style.labelFont.withHeight (22.0f) : style.labelPlainFont);
            g.drawFittedText (block.name, box.reduced (4), juce::Justification::centred, 3);
        }

        // A collapsed block ends here with its summary beside the label. Its bars do not move
        // currentChord on, which does no harm because paintAll() works that chord out afresh for
        // the next block.
        if (block.collapsed)
        {
            g.setColour (style.lineColour);
            g.setFont (juce::Font (13.0f, juce::Font::italic));
            g.drawText (block.collapsedSummary(), box.getRight() + 10, box.getY(), 120,
                        box.getHeight(), juce::Justification::centredLeft, false);
            return;
        }

        // Starting from the block's own metre means its first bar gets a time signature only if it
        // differs from that, and later bars only where the metre changes.
        auto numerator = block.startNumerator, denominator = block.startDenominator;
        // Exclusive end of the loop. The cap leaves out the closing entry of positions, even when
        // the block claims to reach it.
        const auto lastBar = std::min (block.endBar, (int) positions.size() - 1);

        for (int first = block.startBar; first < lastBar;)
        {
            // Hidden bars are stepped over one at a time, so the first visible bar becomes the
            // start of its row and carries the row's clef and bar number.
            if (block.hideLeadingNoChord && first < block.startBar + block.leadingNoChordBars)
            {
                ++first;
                continue;
            }

            // A row may run on past the end of the block, so it is cut at the block's last bar.
            // The loop moves on to last + 1 and therefore relies on lastBarOfRow() returning at
            // least the bar it was given.
            const auto last = std::min (c.lastBarOfRow (first), lastBar - 1);
            auto y = positions[(size_t) first].rowTop;
            // Notes above the bar push the chord line and staff down. The amount must match the
            // offset in chordBand() and the extra in lyricBand(), or highlights and lyrics would
            // drift away from the row.
            if (options.showNotes && options.notesAboveBar)
                y += style.noteLineHeight + (options.colorNotesBG ? 5 : 1);

            // Rows start after the label column when there is one, and end 3 pixels past the last
            // bar, so a short row gets a short staff.
            const auto xr = block.bounds.getX() + p + 5 + (style.labelOnOwnLine ? 0 : style.labelColumnWidth);
            const auto r = positions[(size_t) last].right + 3;
            // Deliberately larger than the row, from 40 pixels above the chord line to 20 below
            // the staff, so that marks reaching outside the row are repainted when only their edge
            // lies in the clip area.
            const juce::Rectangle<int> rowArea (xr, y - 40, r - xr, style.chordLineHeight + style.staffHeight + 60);

            if (rowArea.intersects (clip))
            {
                const juce::Rectangle<int> chordLine (xr, y, r - xr, style.chordLineHeight);
                const juce::Rectangle<int> staffBand (xr, y + style.chordLineHeight, r - xr,
                                                      style.staffHeight - style.staffInset);
                if (options.showStaff)
                {
                    // The row's closing line comes from its last bar, so a bar end kind set on a
                    // bar in the middle of a row does not show here.
                    paintStaff (staffBand, bars[(size_t) last].barEnd);
                    // Bars laid before the beat grid have no number of their own.
                    if (!bars[(size_t) first].beforeGrid)
                    {
                        g.setColour (juce::Colours::darkgrey);
                        g.setFont (juce::Font (style.barNumberFontHeight));
                        g.drawText (juce::String (bars[(size_t) first].barNumber + block.barNumberOffset), xr,
                                    y + style.chordLineHeight - 14, style.clefWidth, 12,
                                    juce::Justification::centredLeft, false);
                    }
                }
                else
                {
                    g.setColour (style.lineColour);
                    g.drawRect (chordLine, 1);
                }

                for (int i = first; i <= last; ++i)
                {
                    const auto& pos = positions[(size_t) i];
                    const auto& bar = bars[(size_t) i];

                    g.setColour (style.lineColour);
                    if (options.showStaff)
                    {
                        // On a staff the first bar of a row gets no line at its left, where the
                        // clef stands. Without a staff, the branch below draws one for the first
                        // bar too.
                        if (i != first)
                            g.drawVerticalLine (pos.left - 2, (float) staffBand.getY(),
                                                (float) staffBand.getY() + 32.0f);
                    }
                    else
                    {
                        g.drawVerticalLine (pos.left - 2, (float) chordLine.getY(), (float) chordLine.getBottom());
                    }

                    if (bar.numerator != numerator || bar.denominator != denominator)
                    {
                        numerator = bar.numerator;
                        denominator = bar.denominator;
                        // The signature sits in the gap before the bar: it starts 28 pixels left
                        // of the bar's edge, and its 26-pixel box on a staff, inset by 1, ends 1
                        // pixel short of that edge.
                        paintTimeSignature (pos.left - 4 - 24, y, numerator, denominator);
                    }

                    // Chords come before slashes because paintChords() updates currentChord, which
                    // paintSlashes() then reads for the same bar.
                    paintChords (block, i, y);
                    if (options.showStaff && options.showBeatSlashes)
                        paintSlashes (i, staffBand.getY());
                }
            }
            else
            {
                // A row outside the clip area still has to move the chord and the metre on.
                // Without this, a partial repaint lower down could draw a time signature that has
                // not changed, or slashes for a chord that is no longer in force.
                for (int i = first; i <= last; ++i)
                {
                    if (!bars[(size_t) i].chords.empty())
                        currentChord = bars[(size_t) i].chords.back().text;
                    if (bars[(size_t) i].numerator != numerator || bars[(size_t) i].denominator != denominator)
                    {
                        numerator = bars[(size_t) i].numerator;
                        denominator = bars[(size_t) i].denominator;
                    }
                }
            }

            first = last + 1;
        }
    }

    // Draws five lines over 32 pixels, 8 apart, then the closing line and the clef. A closing
    // value of 2 gives two thin lines, 3 gives a thin line and a 3-pixel bar, and other values
    // give a single thin line.
    void paintStaff (juce::Rectangle<int> box, int closing)
    {
        const auto x = (float) box.getX(), w = (float) box.getWidth();
        const auto y = (float) box.getY();
        const auto h = 32.0f;

        g.setColour (style.lineColour);
        for (int line = 0; line < 5; ++line)
            g.drawHorizontalLine ((int) (y + (float) line * h / 4.0f), x, x + w);

        const auto right = x + w;
        if (closing == 2)
        {
            g.drawVerticalLine ((int) (right - 1.0f), y, y + h);
            g.drawVerticalLine ((int) (right - 4.0f), y, y + h);
        }
        else if (closing == 3)
        {
            g.drawVerticalLine ((int) (right - 6.0f), y, y + h);
            g.setColour (juce::Colours::black);
            g.fillRect (right - 3.0f, y, 3.0f, h + 1.0f);
        }
        else
        {
            g.drawVerticalLine ((int) (right - 1.0f), y, y + h);
        }

        // The clef is taller than the staff: its box begins 9 pixels above the top line and, being
        // 54 high, ends 13 below the bottom one.
        paintGlyph ((int) SheetTypefaces::trebleClefCharacter, { x, y - 9.0f, (float) style.clefWidth, h + 22.0f },
                    juce::Justification::centred);
    }

    // Takes the symbol as an outline and scales it to fit the box with its proportions kept, so
    // the size depends on the box and not on a font height. A symbol without an outline, or an
    // empty box, draws nothing.
    void paintGlyph (int glyph, juce::Rectangle<float> box, juce::Justification justification)
    {
        juce::Path path;
        SheetTypefaces::musicSymbols()->getOutlineForGlyph (glyph, path);
        if (path.isEmpty() || box.isEmpty())
            return;
        g.setColour (juce::Colours::black);
        g.fillPath (path, path.getTransformToScaleToFit (box, true, justification));
    }

    void paintNumber (int value, juce::Rectangle<float> box)
    {
        // Two digits are drawn side by side. For 12 in a box 24 wide, the first cell is min(10,
        // 12) = 10 wide and takes the 1, and the 2 gets the other 14. The digit glyphs must follow
        // one another from firstDigitCharacter; the modulo keeps the index within those ten.
        if (value >= 10)
        {
            const auto cell = box.withWidth (std::min (10.0f, box.getWidth() * 0.5f));
            const auto tens = (value / 10) % 10;
            paintGlyph ((int) SheetTypefaces::firstDigitCharacter + tens, cell, juce::Justification::centred);
            paintGlyph ((int) SheetTypefaces::firstDigitCharacter + value % 10, box.withLeft (cell.getRight()),
                        juce::Justification::centred);
            return;
        }
        paintGlyph ((int) SheetTypefaces::firstDigitCharacter + value, box, juce::Justification::centred);
    }

    void paintTimeSignature (int x, int y, int numerator, int denominator)
    {
        juce::Rectangle<float> box;
        if (options.showStaff)
            box = { (float) x + 1.0f, (float) (y + style.chordLineHeight) + 1.0f, 26.0f, 32.0f };
        else
            box = { (float) x + 1.0f, (float) y + 1.0f, 22.0f, (float) style.chordLineHeight - 2.0f };

        // A two-digit number widens the box by 2 pixels on each side for both halves, so the two
        // numbers stay centred on each other.
        if (numerator > 9 || denominator > 9)
            box = box.expanded (2.0f, 0.0f);

        // removeFromTop() also shrinks box itself, so what is left in it afterwards is the lower
        // half for the denominator.
        const auto top = box.removeFromTop (box.getHeight() * 0.5f);
        paintNumber (numerator, top.reduced (1.0f, 0.5f));
        paintNumber (denominator, box.reduced (1.0f, 0.5f));
    }

    //==============================================================================
    /** The end of the bar's last chord: into the next bar of the same row up to its first chord. */
    int chordEndOffset (const SongSheetSectionBlock& block, int i, int usable) const
    {
        // The result is in pixels from the left edge of bar i and may exceed the bar's width. If
        // bar i spans 100 to 199 (usable 100), the next bar starts at 204 and its first chord lies
        // 10 pixels in, the end is 100 + 4 + 10 = 114. Looking ahead stops after one bar, at the
        // end of the row and at the end of the block.
        const auto next = i + 1;
        const auto sameRow = next < block.endBar && barIsDrawn (next)
                             && positions[(size_t) next].rowTop == positions[(size_t) i].rowTop;
        if (!sameRow)
            return usable;

        const auto& nextBar = bars[(size_t) next];
        double end;
        // If the next bar has no chord, the symbol may use the room up to that bar's end, which is
        // the start of the bar after it or the end of the song.
        if (!nextBar.chords.empty())
            end = nextBar.chords.front().time;
        else
            end = next + 1 < (int) bars.size() ? bars[(size_t) next + 1].time : model.getSongLength();
        const auto nextUsable = positions[(size_t) next].right - positions[(size_t) next].left + 1;
        return usable + (positions[(size_t) next].left - positions[(size_t) i].right - 1)
               + c.xInBar (end, next, nextUsable);
    }

    // Gives each chord the span up to the next chord and passes the symbol on with that box. Spans
    // under 8 pixels are left blank, yet the bar's last chord still becomes currentChord, whether
    // it was drawn or not.
    void paintChords (const SongSheetSectionBlock& block, int i, int rowTop)
    {
        const auto& bar = bars[(size_t) i];
        const auto& pos = positions[(size_t) i];
        const auto usable = pos.right - pos.left + 1;

        for (size_t k = 0; k < bar.chords.size(); ++k)
        {
            const auto& chord = bar.chords[k];
            // An "N" that opens the song is not written out; one that comes later is.
            if (i == 0 && k == 0 && chord.text == "N")
                continue;

            const auto a = c.xInBar (chord.time, i, usable);
            const auto e = k + 1 < bar.chords.size() ? c.xInBar (bar.chords[k + 1].time, i, usable)
                                                     : chordEndOffset (block, i, usable);
            if (e - a < 8)
                continue;

            // A short chord keeps to its own span, so its symbol never runs into the one after it.
            const juce::Rectangle<int> box (pos.left + 1 + std::min (a, std::max (usable - 2, 0)),
                                            rowTop - options.chordHeight * 14 / 30 + 2, e - a,
                                            std::max (style.chordLineHeight - 2, 0));
            paintChordSymbol (chord.text, box);
        }

        if (!bar.chords.empty())
            currentChord = bar.chords.back().text;
    }

    // Draws a chord on one line if it can be squeezed into the box, and otherwise stacked in up to
    // three lines. The colour set first serves both ways.
    void paintChordSymbol (const juce::String& text, juce::Rectangle<int> box)
    {
        g.setColour (style.textColour);
        const auto glyphs = chordFontGlyphs (chordSymbolGlyphs (text, keyIndex, options.notation, false));
        // The program's chord face fills its em like a text face: at 1.1 times the line height its
        // capitals take about three quarters of the chord line, the raised marks the rest.
        const auto font = style.chordFont.withHeight ((float) options.chordHeight * 1.1f);
        const auto width = font.getStringWidthFloat (glyphs);
        const auto rowTop = box.getY() + options.chordHeight * 14 / 30 - 2;
        const juce::Rectangle<int> area (box.getX(), rowTop, box.getWidth(), style.chordLineHeight);

        // One line can be squeezed down to 0.3 of its width, but stacking takes over once the
        // symbol is at least twice as wide as its box. A 60-pixel symbol is stacked in a box of 30
        // and squeezed in one of 31; below 11 pixels nothing is drawn.
        if (width * 0.5f >= (float) box.getWidth())
        {
            if (box.getWidth() < 11)
                return;
            const auto stacked = chordFontGlyphs (chordSymbolGlyphs (text, keyIndex, options.notation, true));
            // The stacked form separates its parts with line feeds, character 10. Parts after the
            // third are dropped, and an empty result would otherwise lead to a division by zero
            // below.
            const auto lines = juce::StringArray::fromTokens (stacked, juce::String::charToString (10), {});
            const auto count = std::min (3, lines.size());
            if (count == 0)
                return;
            const auto lineHeight = (float) area.getHeight() / (float) count;
            auto top = (float) area.getY() - 2.0f;
            for (int line = 0; line < count; ++line)
            {
                g.setFont (style.chordFont.withHeight (lineHeight * 1.1f));
                // Every line gets the full area height rather than its own share, so the text is
                // not shrunk for lack of height; top-left alignment and the moving top place it.
                g.drawFittedText (lines[line], juce::Rectangle<int> (area.getX(), (int) top, area.getWidth(), area.getHeight()),
                                  juce::Justification::topLeft, count, 0.3f);
                top += lineHeight;
            }
            return;
        }

        g.setFont (font);
        const auto justification = text == "%" && !options.showStaff ? juce::Justification::centred
                                                                     : juce::Justification::centredLeft;
        g.drawFittedText (glyphs, area, justification, 3, 0.3f);
    }

    // ys is the top staff line, so the slashes run from 8 to 24 pixels below it, between the
    // second and the fourth line.
    void paintSlashes (int i, int ys)
    {
        const auto& bar = bars[(size_t) i];
        const auto& pos = positions[(size_t) i];
        const auto usable = pos.right - pos.left + 1;
        g.setColour (juce::Colours::black);

        // A bar that is "N" throughout gets one short block in its middle instead of slashes. With
        // two or more chords some part of the bar may be played, so it keeps its slashes even if
        // it ends on "N".
        if (bar.chords.size() <= 1 && currentChord == "N")
        {
            g.fillRect (pos.left + usable / 2 - 5, ys + 8, 10, 4);
            return;
        }

        const auto slots = std::max (1, bar.beatSlots);
        // Spreads the slots evenly over the bar less 10 pixels. With usable 130 and 4 slots the
        // step is 30, which puts marks at 5, 35, 65 and 95 from the left edge.
        const auto step = (float) std::max (usable - 10, 0) / (float) slots;
        for (int j = 0; j < slots; ++j)
        {
            const auto x = (float) pos.left + 5.0f + (float) j * step;
            // In a bar that starts before time zero, each slot is judged by its middle: slots that
            // lie before zero get the symbol, the rest a slash. One bar can therefore hold both.
            if (bar.time < 0.0 && c.timeInBar (i, (j + 0.5) / slots) < 0.0)
            {
                g.setFont (style.symbolFont.withHeight (32.0f));
                g.drawText ("S", juce::Rectangle<float> (x, (float) ys - 9.0f, 20.0f, 32.0f), juce::Justification::centred,
                            false);
                continue;
            }
            juce::Path slash;
            slash.startNewSubPath (x, (float) ys + 24.0f);
            slash.lineTo (x + 16.0f, (float) ys + 8.0f);
            slash.lineTo (x + 20.0f, (float) ys + 8.0f);
            slash.lineTo (x + 4.0f, (float) ys + 24.0f);
            slash.closeSubPath();
            g.fillPath (slash);
        }
    }

    //==============================================================================
    struct Band
    {
        int offset = 0, height = 0;
    };

    /** The chord line, below the note line when the notes stand above the bar. */
    Band chordBand() const
    {
        Band band;
        if (options.showNotes && options.notesAboveBar)
            band.offset = style.noteLineHeight + (options.colorNotesBG ? 5 : 1);
        band.height = style.chordLineHeight;
        return band;
    }

    // Sits 1 pixel below the staff, or below the chord line when there is no staff, and moves down
    // with them when notes stand above the bar.
    Band lyricBand() const
    {
        Band band;
        band.offset = style.chordLineHeight + (options.showStaff ? style.staffHeight : 0) + 1;
        if (options.showNotes && options.notesAboveBar)
            band.offset += style.noteLineHeight + 1 + (options.colorNotesBG ? 4 : 0);
        band.height = options.lyricFontSize + (options.colorLyricsBG ? 6 : 2);
        return band;
    }

    // Below the bar, the notes also leave room for the lyrics. With a chord line of 30, a staff of
    // 50 and coloured lyrics at size 14, the lyrics take 81 to 101 and the notes start at 30 + 52
    // + 21 = 103. Changing the lyric height means changing this sum too.
    Band noteBand() const
    {
        Band band;
        if (options.notesAboveBar)
            band.offset = (options.showStaff ? 1 : -2) + (options.showLyrics ? 1 : 0);
        else
            band.offset = style.chordLineHeight + (options.showStaff ? style.staffHeight + 2 : 1)
                          + (options.showLyrics ? options.lyricFontSize + (options.colorLyricsBG ? 7 : 3) : 0);
        band.height = style.noteLineHeight + (options.colorNotesBG ? 4 : 0);
        return band;
    }

    bool inCollapsedSection (int bar) const { return !model.isBarShown (bar); }

    // Writes each marker's text from its own time up to the next marker's, or to the end of the
    // song, and breaks it across rows where needed.
    void paintTextLine (const std::vector<SongSheetTextMarker>& markers, Band band, juce::Font font, juce::Colour colour,
                        bool boxed, bool notes)
    {
        if (bars.size() < 2)
            return;

        for (size_t m = 0; m < markers.size(); ++m)
        {
            const auto& marker = markers[m];
            // Such a marker draws nothing, but its time still ends the span of the marker before
            // it.
            if (marker.text == "...")
                continue;

            // Line breaks become spaces one for one, which is why the replacement holds as many
            // characters as the search string.
            auto text = marker.text.replaceCharacters ("\r\n", "  ").trim();
            if (text.isEmpty())
                continue;

            const auto endTime = m + 1 < markers.size() ? markers[m + 1].time : model.getSongLength();
            auto bar = model.barIndexAt (marker.time);
            const auto endBar = model.barIndexAt (endTime);
            if (!barIsDrawn (bar))
                continue;

            auto x = positions[(size_t) bar].left
                     + c.xInBar (marker.time, bar, bars[(size_t) bar].beatSlots * options.barWidth - 4) + 2;

            while (text.isNotEmpty() && barIsDrawn (bar))
            {
                const auto rowLast = c.lastBarOfRow (bar);
                // True when the span ends on this row. The remaining text then goes into what is
                // left and is squeezed if need be, as there is no later row to carry it on to.
                const auto endOnRow = endBar >= bar && endBar <= rowLast && barIsDrawn (endBar);
                int available;
                if (endOnRow)
                {
                    const auto& endPos = positions[(size_t) endBar];
                    available = endPos.left + c.xInBar (endTime, endBar, endPos.right - endPos.left - 3) - x - 2;
                }
                else
                {
                    available = positions[(size_t) std::min (rowLast, (int) positions.size() - 2)].right - x;
                }

                juce::String piece = text, rest;
                if (!endOnRow)
                {
                    int cut = 0, lastSpace = -1;
                    // Finds how many characters fit and remembers the last space among them. If 8
                    // characters of "hello world" fit, cut is 8 and lastSpace 5, so "hello" stays
                    // and "world" moves on. A word with no space before the cut is split at the
                    // cut.
                    while (cut < text.length() && font.getStringWidth (text.substring (0, cut + 1)) < available)
                    {
                        if (text[cut] == ' ')
                            lastSpace = cut;
                        ++cut;
                    }
                    if (cut < text.length())
                    {
                        const auto at = lastSpace > 0 ? lastSpace : cut;
                        piece = text.substring (0, at);
                        rest = text.substring (at).trimStart();
                    }
                    // A single letter is not left behind at the end of a row; the whole text moves
                    // to the next one. The loop still ends, because the bar advances on every
                    // pass.
                    if (piece.length() <= 1 && text.length() > 1)
                    {
                        piece.clear();
                        rest = text;
                    }
                }

                // In a collapsed section the piece is used up without being drawn, so the text
                // picks up at the right word in the next visible row.
                if (piece.isNotEmpty() && !inCollapsedSection (bar) && available > 2)
                {
                    const juce::Rectangle<int> area (x, positions[(size_t) bar].rowTop + band.offset, available,
                                                     band.height);
                    if (area.intersects (clip))
                        paintTextPiece (piece, area, font, colour, boxed ? marker.colour : juce::Colour(), notes);
                }

                text = rest;
                if (text.isEmpty() || endOnRow)
                    break;
                bar = rowLast + 1;
                // Text still left after the last drawn bar is dropped.
                if (!barIsDrawn (bar))
                    break;
                x = positions[(size_t) bar].left + 2;
            }
        }
    }

    // A transparent box colour means plain text in the given colour. Otherwise the text stands on
    // a coloured box and takes black or white to suit it.
    void paintTextPiece (const juce::String& text, juce::Rectangle<int> area, juce::Font font, juce::Colour colour,
                         juce::Colour boxColour, bool notes)
    {
        g.setFont (font);
        if (!boxColour.isTransparent())
        {
            // A note's box hugs its text while a lyric's box fills its whole span. For note text
            // 40 wide the box is 45 and the inside 41, so it fits without squeezing unless the
            // span itself is shorter.
            const auto width = notes ? std::min (area.getWidth(), font.getStringWidth (text) + 5) : area.getWidth();
            const auto box = area.withWidth (width);
            g.setGradientFill (juce::ColourGradient::vertical (boxColour.brighter (0.2f), (float) box.getY(),
                                                               boxColour.darker (0.2f), (float) box.getBottom()));
            g.fillRoundedRectangle (box.toFloat(), 4.0f);
            g.setColour (contrastingOnWhite (boxColour));
            const auto inner = juce::Rectangle<int> (box.getX() + 2, box.getY(), box.getWidth() - 4, box.getHeight());
            if (font.getStringWidth (text) > inner.getWidth())
                g.drawFittedText (text, inner, juce::Justification::centredLeft, 1, 0.3f);
            else
                g.drawText (text, inner, juce::Justification::centredLeft, false);
            return;
        }

        g.setColour (colour);
        if (font.getStringWidth (text) <= area.getWidth())
            g.drawText (text, area, juce::Justification::centredLeft, false);
        else
            g.drawFittedText (text, area, juce::Justification::centredLeft, 3, 0.3f);
    }

    //==============================================================================
    int xAt (double t, int bar) const
    {
        const auto& pos = positions[(size_t) bar];
        return pos.left + c.xInBar (t, bar, pos.right - pos.left + 1);
    }

    // Cuts a time range into one rectangle per row and hands each to draw. With four bars to a
    // row, a range from bar 2 to bar 9 gives bars 2-3, 4-7 and 8-9: the first piece starts at the
    // exact time, the last ends at it, and the middle one spans its row.
    template <typename Draw>
    void forEachRowSegment (juce::Range<float> range, Band band, Draw&& draw)
    {
        if (range.isEmpty() || bars.size() < 2)
            return;

        auto bar = model.barIndexAt (range.getStart());
        const auto endBar = model.barIndexAt (range.getEnd());
        while (barIsDrawn (bar) && bar <= endBar)
        {
            const auto rowLast = std::min (c.lastBarOfRow (bar), (int) positions.size() - 2);
            const auto startX = bar == model.barIndexAt (range.getStart()) ? xAt (range.getStart(), bar)
                                                                          : positions[(size_t) bar].left;
            const auto endX = endBar <= rowLast ? xAt (range.getEnd(), endBar) : positions[(size_t) rowLast].right;
            // Pieces narrower than 2 pixels are dropped, and so are those whose first bar lies in
            // a collapsed section.
            if (endX - startX >= 2 && !inCollapsedSection (bar))
                draw (juce::Rectangle<int> (startX, positions[(size_t) bar].rowTop + band.offset, endX - startX,
                                            band.height));
            bar = rowLast + 1;
        }
    }

    void paintHighlights()
    {
        const auto rowBand = Band { 1, c.getRowHeight() };
        const auto outline = [this] (juce::Colour colour, float thickness)
        {
            // The inner lambda copies colour and thickness because it is called after the outer
            // one has returned.
            return [this, colour, thickness] (juce::Rectangle<int> r)
            {
                g.setColour (colour);
                g.drawRoundedRectangle (r.toFloat(), 4.0f, thickness);
            };
        };

        // At most one of these three outlines is drawn: a chord highlight wins over a lyric one,
        // and that over a note one.
        if (!c.chordHighlight.isEmpty())
            forEachRowSegment (c.chordHighlight, chordBand(), outline (juce::Colours::red, 2.0f));
        else if (!c.lyricHighlight.isEmpty())
            forEachRowSegment (c.lyricHighlight, lyricBand(), outline (juce::Colours::red, 2.0f));
        else if (!c.noteHighlight.isEmpty())
            forEachRowSegment (c.noteHighlight, noteBand(), outline (juce::Colours::red, 2.0f));

        if (!c.loopRange.isEmpty())
        {
            const auto& lf = c.getLookAndFeel();
            // findColour() is asked only once the ID is known to be set, since JUCE treats a
            // lookup of an unregistered colour as a programming error.
            const auto loopColour = lf.isColourSpecified (loopColourId) ? lf.findColour (loopColourId)
                                                                        : juce::Colour (0xff3a7bd5);
            forEachRowSegment (c.loopRange, rowBand, [this, loopColour] (juce::Rectangle<int> r)
                               {
                                   g.setColour (loopColour.withAlpha (0.4f));
                                   g.fillRect (r);
                                   g.setColour (loopColour);
                                   g.drawRect (r, 1);
                               });
            // The edges are drawn apart from the fill, so a loop too narrow to give a rectangle
            // still shows its start and end.
            for (const auto t : { c.loopRange.getStart(), c.loopRange.getEnd() })
            {
                const auto bar = model.barIndexAt (t);
                if (barIsDrawn (bar) && !inCollapsedSection (bar))
                {
                    g.setColour (loopColour);
                    const auto top = positions[(size_t) bar].rowTop + 1;
                    g.drawVerticalLine (xAt (t, bar), (float) top, (float) (top + rowBand.height));
                }
            }
        }

        // Comes after the loop so that the range being dragged stays visible on top of it.
        if (!c.draggedRange.isEmpty())
            forEachRowSegment (c.draggedRange, rowBand, [this] (juce::Rectangle<int> r)
                               {
                                   g.setColour (style.selectionColour);
                                   g.fillRect (r);
                                   g.setColour (style.selectionColour.darker (0.8f));
                                   g.drawRect (r, 1);
                               });
    }

    //==============================================================================
    void paintAll()
    {
        if (clip.getY() < style.headerHeight())
            paintHeader();

        for (const auto& block : c.blocks)
            if (block->height > 0 && block->bounds.expanded (0, 40).intersects (clip))
            {
                // Blocks before this one may have been skipped, so the chord in force is looked up
                // from the model: the nearest earlier bar with chords supplies it, and "N" stands
                // if there is none.
                currentChord = "N";
                if (block->startBar > 0)
                    for (int i = std::min (block->startBar, (int) bars.size()) - 1; i >= 0; --i)
                        if (!bars[(size_t) i].chords.empty())
                        {
                            currentChord = bars[(size_t) i].chords.back().text;
                            break;
                        }
                paintBlock (*block);
            }

        // There may be no block for the current section, and one of zero height is left unmarked.
        // The mark is a 4-pixel strip at the left edge, or a thick frame when the label stands
        // beside the rows.
        if (const auto* current = c.getBlockOfSection (c.currentSection))
        {
            const auto& block = *current;
            if (block.height > 0)
            {
                g.setColour (block.colour);
                if (style.labelOnOwnLine)
                    g.fillRect (block.bounds.withWidth (4));
                else
                    g.drawRoundedRectangle (block.bounds.expanded (2).toFloat(), 4.0f, 4.0f);
            }
        }

        if (options.showLyrics)
            paintTextLine (model.getLyricLines(), lyricBand(), style.lyricFont, style.lyricColour, options.colorLyricsBG,
                           false);
        if (options.showNotes)
            paintTextLine (model.getNoteLines(), noteBand(), style.noteFont, style.noteColour, options.colorNotesBG,
                           true);

        paintHighlights();

        if (c.showCurrentBar && !c.currentBarBounds.isEmpty())
        {
            g.setColour (juce::Colours::red.withAlpha (0.5f));
            g.fillRect (c.currentBarBounds);
        }
    }
};

// Fills the background, then paints either the sheet or a message that no song is loaded. The null
// test has to come before the painter is built, as its constructor reads the model.
void SongSheetComponent::paint (juce::Graphics& g)
{
    g.fillAll (style.backgroundColour);

    if (dataModel == nullptr)
    {
        g.setColour (style.textColour);
        g.setFont (14.0f);
        g.drawText ("Song not loaded", getLocalBounds(), juce::Justification::centred, false);
        return;
    }

    // The positions do not belong to the current bars when the counts differ, and the painter uses
    // one index for both. Only the background is shown until a layout with matching counts is in
    // place.
    if (positions.size() != dataModel->getBars().size())
        return;

    SongSheetPainter painter (*this, g);
    painter.paintAll();
}
