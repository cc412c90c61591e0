/*
 * Turns the laid-out song sheet into a letter-size PDF through libharu. write() loads the fonts,
 * fixes the scales, draws the header and then block after block, and puts the finished file in
 * place of the target. Positions are kept in the sheet's own units, y downward, with yOffset
 * moving the current page's rows into view; the drawing helpers scale them to points and flip y.
 * Lyrics and notes are drawn when a page is finished, over its bars. Library errors are only
 * recorded by the callback, so check() has to follow the library calls to turn them into
 * exceptions, which write() reports through errorText.
 */
#include "songsheet/pdf/SongSheetToPdf.h"

#include "analysis/chords/vocabulary/ChordSymbolGlyphs.h"
#include "analysis/sections/files/FileReplacement.h"
#include "document/DesktopOpener.h"
#include "document/SongFolderRules.h"
#include "analysis/chords/vocabulary/NoteNaming.h"
#include "models/ExactBeatGrid.h"
#include "ui/lookandfeel/SheetTypefaces.h"
#include "ui/markers/ChordLaneEdits.h"

#include <BinaryData.h>
#include <FontData.h>
#include <fontconfig/fontconfig.h>
#include <fontconfig/fcfreetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// drawRoundedRect() leaves out any colour whose alpha is not 255, so passing transparent means "no
// fill".
const juce::Colour black { 0xff000000 }, darkGrey { 0xff555555 }, transparent { 0x00000000 };

// These flags are added up in the plain numbers passed to drawTextInBox(). The extra 32 seen there
// matches neither top nor bottom and so centres vertically: 33 is left and centred, 36 is centred
// both ways, 9 is left and top, 17 is left and bottom, 18 is right and bottom.
constexpr int justifyLeft = 1, justifyRight = 2, justifyHCentre = 4, justifyTop = 8, justifyBottom = 16;

/** Black or white, whichever reads better on `c` painted over white. */
juce::Colour contrastingText (juce::Colour c)
{
    // A translucent colour is judged as it looks on white paper, not by its raw components.
    const auto over = juce::Colours::white.overlaidWith (c);
    const auto r = over.getFloatRed(), g = over.getFloatGreen(), b = over.getFloatBlue();
    // Weighted brightness from 0 to 1, green counting most. Yellow gives sqrt (0.241 + 0.691),
    // about 0.97, and takes black text; pure blue gives about 0.26 and takes white; pure red, at
    // about 0.49, just takes white.
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b) >= 0.5f ? black : juce::Colours::white;
}

/** The text without the control characters that tags and imported lyrics may hold, which no face
    draws: tab, line feed and carriage return become spaces, the others are left out. */
juce::String withoutControlCharacters (const juce::String& text)
{
    // Covers 0x00 to 0x1f and 0x7f to 0x9f; the no-break space at 0xa0 is already ordinary text.
    const auto isControl = [] (juce::juce_wchar c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); };
    bool any = false;
    for (const auto c : text)
        any = any || isControl (c);
    if (!any)
        return text;

    juce::String kept;
    for (const auto c : text)
    {
        // Each of the three becomes its own space, so a carriage return and line feed pair leaves
        // two.
        if (c == '\t' || c == '\n' || c == '\r')
            kept += ' ';
        else if (!isControl (c))
            kept += c;
    }
    return kept;
}

bool isAscii (const juce::String& text)
{
    // In UTF-8 only ASCII characters take a single byte, so both counts agree just for pure ASCII:
    // "é" has 2 bytes but length 1. Empty text counts as ASCII.
    return (int) text.getNumBytesAsUTF8() == text.length();
}
} // namespace

namespace song_sheet_pdf_detail
{
/** True when the file ends with the end-of-file line ("%%EOF" and a line feed), the last bytes the
    library writes. */
bool endsWithEndOfFileLine (const juce::File& file)
{
    // sizeof counts the closing null character too, hence the - 1: six bytes are compared.
    static constexpr char endLine[] = "%%EOF\n";
    constexpr int length = (int) sizeof (endLine) - 1;

    juce::FileInputStream in (file);
    // The length is tested before the seek, since a shorter file would give a negative position.
    if (!in.openedOk() || in.getTotalLength() < length || !in.setPosition (in.getTotalLength() - length))
        return false;

    char tail[length] {};
    return in.read (tail, length) == length && std::equal (tail, tail + length, endLine);
}
} // namespace song_sheet_pdf_detail

//==============================================================================
PdfException::PdfException (unsigned long error, unsigned long detail)
    : std::runtime_error ("Error: errorCode=" + std::to_string (error) + " detailCode=" + std::to_string (detail)),
      errorCode (error),
      detailCode (detail)
{
}

//==============================================================================
/** The embedded typefaces as files in a private folder, for libharu (which reads fonts from files
    only); the folder goes when the writer does. */
struct SongSheetToPdf::FontFiles
{
    // Full paths of the three faces inside folder, filled by place() and read by write() when it
    // loads the fonts.
    juce::File folder, chords, music, roboto;

    FontFiles()
    {
        // mkdtemp overwrites the six X in place, so the path has to sit in a string of its own
        // that can be changed; folder is taken from it afterwards.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("lyrevale-pdf-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp (pattern.data()) == nullptr) // a new folder only its owner can enter
            throw std::runtime_error ("Unable to create a private folder for the PDF fonts");
        folder = juce::File (pattern);
        chords = place ("chords.ttf", FontData::LyrevaleChords_ttf, (size_t) FontData::LyrevaleChords_ttfSize);
        music = place ("music.ttf", FontData::LyrevaleMusic_ttf, (size_t) FontData::LyrevaleMusic_ttfSize);
        roboto = place ("roboto.ttf", BinaryData::RobotoMedium_ttf, (size_t) BinaryData::RobotoMedium_ttfSize);

        // The characters Roboto shows, read from its cmap.
        int faces = 0;
        // If the query fails, robotoChars stays null and robotoHas() answers false for every
        // character, which sends the text to the fallback search.
        if (auto* query = FcFreeTypeQuery (reinterpret_cast<const FcChar8*> (roboto.getFullPathName().toRawUTF8()), 0,
                                           nullptr, &faces))
        {
            FcCharSet* chars = nullptr;
            // The set handed out belongs to the pattern and dies with it, so a copy is taken
            // before FcPatternDestroy.
            if (FcPatternGetCharSet (query, FC_CHARSET, 0, &chars) == FcResultMatch)
                robotoChars = FcCharSetCopy (chars);
            FcPatternDestroy (query);
        }
    }

    ~FontFiles()
    {
        if (robotoChars != nullptr)
            FcCharSetDestroy (robotoChars);
        folder.deleteRecursively();
    }

    // Owned here and released in the destructor; null when the coverage could not be read.
    FcCharSet* robotoChars = nullptr;

    // Writes one embedded font to the folder and returns its path. A failed write throws, which
    // ends the export in write() before any page is drawn.
    juce::File place (const char* name, const void* data, size_t size)
    {
        auto file = folder.getChildFile (name);
        if (!file.replaceWithData (data, size))
            throw std::runtime_error ("Unable to write the PDF fonts");
        return file;
    }
};

//==============================================================================
SongSheetToPdf::SongSheetToPdf (SongSheetDataModel& m, SongSheetComponent& c, const SongSheetStyle& s)
    : model (m), component (c), style (s)
{
    // The default way to show the finished PDF; write() calls it only if it is set, the export
    // succeeded and the option asks for it.
    openFile = [] (const juce::File& f) { DesktopOpener::open (f.getFullPathName()); };
}

SongSheetToPdf::~SongSheetToPdf()
{
    // write() frees the document and sets it to null on its way out, so this releases only one
    // that is still held.
    if (document != nullptr)
        HPDF_Free (document);
}

void HPDF_STDCALL SongSheetToPdf::onLibraryError (HPDF_STATUS error, HPDF_STATUS detail, void* self)
{
    // Called from inside libharu: only record; the writer raises the failure once the call returned.
    auto* writer = static_cast<SongSheetToPdf*> (self);
    // Only the first error is kept, because later ones are often just consequences of it and would
    // hide the cause.
    if (writer->pendingError == 0)
    {
        writer->pendingError = error;
        writer->pendingDetail = detail;
    }
}

// Raises a recorded library error as an exception. The error is not cleared here: once one is
// recorded, each later check() throws too, until write() resets it for the next export.
void SongSheetToPdf::check()
{
    if (pendingError != 0)
        throw PdfException (pendingError, pendingDetail);
}

// Makes a new page the target of the drawing calls. The size has to be set before it is read back:
// letter portrait is 612 by 792 points, and pageHeight is what the helpers use to flip y.
// pageCount also serves as the page number in the footer.
void SongSheetToPdf::addPage()
{
    page = HPDF_AddPage (document);
    check();
    HPDF_Page_SetSize (page, HPDF_PAGE_SIZE_LETTER, HPDF_PAGE_PORTRAIT);
    check();
    pageWidth = HPDF_Page_GetWidth (page);
    pageHeight = HPDF_Page_GetHeight (page);
    check();
    ++pageCount;
}

//==============================================================================
bool SongSheetToPdf::write (juce::File target, const SongSheetToPdfOptions& pdfOptions)
{
    // The writer can be used for several exports, so the state of the last one is reset first.
    // robotoCoverage and faceForCharacter are kept, as they describe characters and installed
    // faces and hold nothing of a document.
    targetFile = target;
    blackAndWhite = pdfOptions.blackAndWhite;
    fitOnOnePage = pdfOptions.fitOnOnePage;
    openAfterWriting = pdfOptions.openAfterWriting;
    options = component.getOptions();
    yOffset = 0.0f;
    pageCount = 0;
    errorText = {};
    // These entries hold font handles that belong to one document and would dangle in the next.
    fallbackFonts.clear();
    pendingError = pendingDetail = 0;
    writtenFile = juce::File();

    document = HPDF_New (&SongSheetToPdf::onLibraryError, this);
    if (document == nullptr)
    {
        DBG ("SongSheetToPdf: ERROR - Unable to create new pdf document");
        return false;
    }

    bool saved = false;
    try
    {
        HPDF_SetCompressionMode (document, HPDF_COMP_ALL);
        // The UTF-8 encoder exists in a document only after this call, so it has to come before
        // the encoder is selected and before any font asks for "UTF-8".
        HPDF_UseUTFEncodings (document);
        HPDF_SetCurrentEncoder (document, "UTF-8");
        check();

        fontFiles = std::make_unique<FontFiles>();
        auto load = [this] (const juce::File& file)
        {
            // HPDF_TRUE embeds the font in the PDF. The check in between stops a failed load from
            // passing a null name on to HPDF_GetFont.
            const char* name = HPDF_LoadTTFontFromFile (document, file.getFullPathName().toRawUTF8(), HPDF_TRUE);
            check();
            auto font = HPDF_GetFont (document, name, "UTF-8");
            check();
            return font;
        };
        chordPdfFont = load (fontFiles->chords);
        mergedSymbolPdfFont = load (fontFiles->music);
        robotoPdfFont = load (fontFiles->roboto);
        // A built-in PDF font without the UTF-8 encoding, hence one byte per character;
        // drawFooter() therefore uses it for a title only when that is ASCII.
        obliquePdfFont = HPDF_GetFont (document, "Helvetica-Oblique", nullptr);
        check();

        // Without a staff the time signatures stand in the chord row, in Helvetica digits instead
        // of the music face's.
        symbolPdfFont = options.showStaff ? mergedSymbolPdfFont : HPDF_GetFont (document, "Helvetica-Bold", nullptr);
        check();
        // All three share Roboto's handle. splitIntoFontRuns() compares with that handle to decide
        // on fallback, so a different font here would lose the fallback faces for its text.
        sectionPdfFont = lyricPdfFont = notePdfFont = robotoPdfFont;

        // The scales below need pageWidth and pageHeight, so the first page has to exist before
        // they are worked out.
        addPage();

        // A sheet that lays out no bar (no beats, no sections, sections that hold no bar, or only
        // hidden no-chord bars) is hardly wider than its margins: its header then spans the page.
        const auto m = (float) style.margin;
        const auto& laidOut = component.getSectionBlocks();
        const auto showsBars = std::any_of (laidOut.begin(), laidOut.end(), [] (const auto& block)
                                            { return block->startBar < block->endBar && block->bounds.getHeight() > 0; });
        auto sheetWidth = (float) component.getWidth();
        if (!showsBars)
            sheetWidth = pageWidth - 4.0f;
        const auto sheetHeight = (float) component.getHeight();
        // Shrinks a wide sheet to the page but never enlarges a narrow one: 1216 units on a 612
        // point page give (612 - 4) / 1216 = 0.5, while 500 units stay at 1.
        scaleX = sheetWidth > 0.0f ? std::min (1.0f, (pageWidth - 4.0f) / sheetWidth) : 1.0f;
        scaleY = baseScaleY;
        // The whole sheet has to fit into one page height, with 20 units to spare: a sheet 1000
        // high gives 784 / 1020, about 0.77. The normal scale stays the upper limit, so a short
        // sheet is not stretched.
        if (fitOnOnePage)
            scaleY = std::min ((pageHeight - 8.0f) / (sheetHeight + 20.0f), baseScaleY);
        // Applies to font sizes only; boxes and positions go by scaleX and scaleY.
        textScale = 0.7f;

        // The page in sheet units. Its height is divided by scaleY, so that scaling it in the
        // helpers gives the page height again; a smaller scaleY thus makes room for more rows.
        pageArea = { m, m, std::max (0.0f, sheetWidth - 2.0f * m), std::max (0.0f, pageHeight / scaleY - 2.0f * m) };
        headerArea = pageArea.withHeight (std::max (0.0f, pageArea.getHeight() - 8.0f));

        drawHeader();
        // Moves the blocks 10 units down from their place on the sheet. startNewPage() sets a new
        // offset for each later page.
        yOffset += 10.0f;
        firstBlockOnPage = 0;

        int numerator = 4, denominator = 4;
        const auto& blocks = component.getSectionBlocks();
        const auto& bars = model.getBars();
        for (int k = 0; k < (int) blocks.size(); ++k)
        {
            drawSectionBlock (k, numerator, denominator);
            const auto end = blocks[(size_t) k]->endBar;
            if (end > 0 && end <= (int) bars.size())
            {
                numerator = bars[(size_t) end - 1].numerator;
                denominator = bars[(size_t) end - 1].denominator;
            }
        }

        // Earlier pages get their text lines and footer in startNewPage(); the last one has no
        // successor and is finished here.
        if (!blocks.empty())
        {
            // The last page takes the lines of every bar left: the last block need not hold the
            // song's last bars (sections listed out of time order).
            drawPageTextLines (firstBlockOnPage, (int) blocks.size() - 1, (int) bars.size());
            drawFooter();
        }

        // Saved beside the target and moved over it only once complete. A name that ends in ".PDF"
        // or the like is kept: the export asked about that file, not about its lower-case twin.
        auto file = targetFile.hasFileExtension ("pdf") ? targetFile
                                                        : SongFolderRules::withFileExtensionByName (targetFile, "pdf");
        // Tested before the document is saved, since a folder cannot be replaced by the file.
        if (file.isDirectory())
            throw std::runtime_error ("A folder is in the way of " + file.getFullPathName().toStdString());

        // A file that is a link is written where the link points, and stays a link.
        auto fileToReplace = file;
        if (const auto found = findFileToReplace (file, fileToReplace); found.failed())
            throw std::runtime_error (found.getErrorMessage().toStdString());
        // JUCE puts the temporary file beside the file it is given, so it has to be given the
        // link's end and not the link: the final move then stays within one folder. If anything
        // below throws, the destructor removes the temporary file.
        juce::TemporaryFile temp (fileToReplace);
        HPDF_SaveToFile (document, temp.getFile().getFullPathName().toRawUTF8());
        check();

        // The library closes the file without looking at whether its last write reached the disk; a
        // disk that fills up there cuts off the end of the document, which must not replace a whole one.
        if (!song_sheet_pdf_detail::endsWithEndOfFileLine (temp.getFile()))
            throw std::runtime_error ("Unable to write the whole PDF to " + file.getFullPathName().toStdString()
                                      + " (is the disk full?). Nothing was replaced.");
        if (!temp.overwriteTargetFileWithTemporary())
            throw std::runtime_error ("Unable to replace " + file.getFullPathName().toStdString());
        // Set only once the target has been replaced, so a failed export leaves writtenFile empty.
        writtenFile = file;
        saved = true;
    }
    catch (const std::exception& e)
    {
        // Font, page and file errors all end here as text and a false result; the cleanup below
        // runs either way.
        errorText = e.what();
    }
    catch (...)
    {
        errorText = "Unknown exception";
    }

    // page and the handles in fallbackFonts belong to the document, so they are dropped along with
    // it. Resetting fontFiles then deletes the temporary font folder.
    HPDF_Free (document);
    document = nullptr;
    page = nullptr;
    fallbackFonts.clear();
    fontFiles.reset();

    // Opened last, when the file is in place and everything of the export has been released.
    if (saved && openAfterWriting && openFile)
        openFile (writtenFile);
    return saved;
}

//==============================================================================
void SongSheetToPdf::setFill (juce::Colour c)
{
    // The colour stays in force on the page until the next setFill(). Alpha is not passed on, so a
    // translucent colour would be painted solid.
    HPDF_Page_SetRGBFill (page, c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue());
    check();
}

void SongSheetToPdf::setStroke (juce::Colour c)
{
    HPDF_Page_SetRGBStroke (page, c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue());
    check();
}

// Width of the text in the size drawTextInBox() would give it, times scaleX. Callers divide by
// scaleX again before they add a padding, so what they use is the plain width at size * textScale.
float SongSheetToPdf::measureText (HPDF_Font font, float size, const juce::String& text)
{
    return runsWidth (size * textScale, splitIntoFontRuns (font, text)) * scaleX;
}

// Takes the largest ascent and descent of all runs, so that a line mixing several fonts sits on
// one baseline and none of them sticks out. Both results are positive, measured from the baseline.
void SongSheetToPdf::runMetrics (const std::vector<PdfTextRun>& runs, HPDF_Font font, float s, float& ascent,
                                 float& descent)
{
    ascent = descent = 0.0f;
    auto fromFont = [&] (HPDF_Font f)
    {
        // libharu gives the metrics in thousandths of the font size, the descent as a negative
        // number: an ascent of 900 at size 10 is 9 points, a descent of -200 becomes 2.
        ascent = std::max (ascent, (float) HPDF_Font_GetAscent (f) * s / 1000.0f);
        descent = std::max (descent, -(float) HPDF_Font_GetDescent (f) * s / 1000.0f);
        check();
    };

    // With no run to measure, the requested font's own metrics stand in.
    if (runs.empty())
        return fromFont (font);

    for (auto& run : runs)
    {
        if (run.mode == PdfFallbackFont::libharuFont)
            fromFont (run.font);
        else
        {
            const juce::Font f (run.typeface);
            const auto sized = f.withHeight (s);
            ascent = std::max (ascent, sized.getAscent());
            descent = std::max (descent, sized.getDescent());
        }
    }
}

// Draws one line of text in a box given in sheet units. Text wider than the box is squeezed
// sideways, not cut. shrinkToFit also limits the font size to the box height, and clipToPage
// leaves the text out when the box ends outside the page's usable part.
void SongSheetToPdf::drawTextInBox (HPDF_Font font, float size, juce::Rectangle<float> box, const juce::String& text,
                                    juce::Colour colour, int justification, bool shrinkToFit, bool clipToPage)
{
    const auto X = box.getX() * scaleX, Y = box.getY() * scaleY, W = box.getWidth() * scaleX,
               H = box.getHeight() * scaleY;
    auto s = size * textScale;
    // Never below 2 points, even for a box of no height.
    if (shrinkToFit && s >= H)
        s = std::max (H, 2.0f);

    const auto runs = splitIntoFontRuns (font, text);
    const auto tw = runsWidth (s, runs);

    // Text that is too wide starts at the left edge and fills the box, so its justification no
    // longer matters: 200 points in a box of 150 give a factor of 0.75. Without a centre or right
    // flag x stays at the left edge.
    float factor = 1.0f, x = X;
    if (tw > 0.0f && tw > W)
        factor = W / tw;
    else if ((justification & justifyHCentre) != 0)
        x = X + W / 2.0f - tw / 2.0f;
    else if ((justification & justifyRight) != 0)
        x = X + W - tw;

    float ascent = 0.0f, descent = 0.0f;
    runMetrics (runs, font, s, ascent, descent);

    // Still measured downward from the page top. In the centred case a box 20 high with ascent 9
    // and descent 3 puts the baseline 13 below its top, so the text reaches from 4 to 16.
    float baseline;
    if ((justification & justifyTop) != 0)
        baseline = Y + ascent;
    else if ((justification & justifyBottom) != 0)
        baseline = Y + H - descent;
    else
        baseline = Y + (H + ascent - descent) / 2.0f;

    // Compared in points, by the lower edge of the box. The lower limit keeps rows out of the
    // footer's strip; the footer itself, which lies in that strip, has to pass false.
    const auto m = (float) style.margin;
    if (clipToPage && (Y + H < m || Y + H > pageHeight - 2.2f * m))
        return;

    setFill (colour);
    // PDF pages measure y upward from the bottom, so the baseline is flipped here.
    drawRuns (s, runs, x, pageHeight - baseline, factor);
}

// Draws text whose baseline starts at point, without fitting, justifying or clipping it.
void SongSheetToPdf::drawTextAt (HPDF_Font font, float size, juce::Point<float> point, const juce::String& text,
                                 juce::Colour colour)
{
    auto s = size * 0.7f;
    // When fitting on one page has reduced scaleY, the symbol shrinks along with the rows: size 28
    // at a scaleY of 0.5 becomes 28 * 0.5 * 1.3 * 0.7 = 12.74 points instead of 19.6.
    if (fitOnOnePage && scaleY != baseScaleY)
        s = (float) ((double) size * (double) scaleY * 1.3 * 0.7);
    setFill (colour);
    drawRuns (s, splitIntoFontRuns (font, text), point.x * scaleX, pageHeight - point.y * scaleY, 1.0f);
}

// Draws the runs side by side on one baseline; x and y are page points with y upward. factor
// squeezes the width only, so both the glyphs and the step to the next run have to use it.
void SongSheetToPdf::drawRuns (float size, const std::vector<PdfTextRun>& runs, float x, float y, float factor)
{
    for (auto& run : runs)
    {
        const auto width = runWidth (size, run);
        if (run.mode == PdfFallbackFont::libharuFont)
        {
            HPDF_Page_BeginText (page);
            // Each run opens its own text object, whose matrix starts afresh, so the position and
            // the squeeze are set again for every run.
            HPDF_Page_SetTextMatrix (page, factor, 0, 0, 1, x, y);
            HPDF_Page_SetFontAndSize (page, run.font, size);
            HPDF_Page_ShowText (page, run.text.toRawUTF8());
            HPDF_Page_EndText (page);
            check();
        }
        else
        {
            drawGlyphRun (size, run, x, y, factor);
        }
        x += width * factor;
    }
}

// The box is in sheet units, the line width in points. PDF rectangles start at their lower left
// corner, hence the flipped bottom edge.
void SongSheetToPdf::strokeRect (juce::Rectangle<float> box, float width, juce::Colour colour, bool dashed)
{
    if (dashed)
    {
        // Three points on and three off. The dash stays in the page's state and would affect later
        // lines, so it is switched off again after the stroke.
        const HPDF_UINT16 pattern[] { 3 };
        HPDF_Page_SetDash (page, pattern, 1, 1);
    }
    setStroke (colour);
    HPDF_Page_SetLineWidth (page, width);
    HPDF_Page_Rectangle (page, box.getX() * scaleX, pageHeight - box.getBottom() * scaleY, box.getWidth() * scaleX,
                         box.getHeight() * scaleY);
    HPDF_Page_Stroke (page);
    if (dashed)
        HPDF_Page_SetDash (page, nullptr, 0, 0);
    check();
}

void SongSheetToPdf::fillRect (juce::Rectangle<float> box, juce::Colour colour)
{
    setFill (colour);
    HPDF_Page_Rectangle (page, box.getX() * scaleX, pageHeight - box.getBottom() * scaleY, box.getWidth() * scaleX,
                         box.getHeight() * scaleY);
    HPDF_Page_Fill (page);
    check();
}

// Takes page points with y upward, unlike the rectangle helpers, so callers have to scale and flip
// first, as drawStaff() does.
void SongSheetToPdf::drawLine (float x0, float y0, float x1, float y1, juce::Colour colour, float width)
{
    setStroke (colour);
    HPDF_Page_SetLineWidth (page, width);
    HPDF_Page_MoveTo (page, x0, y0);
    HPDF_Page_LineTo (page, x1, y1);
    HPDF_Page_Stroke (page);
    check();
}

// The box is in sheet units, radius and width in points. corners says which corners are round: 1
// top left, 2 top right, 4 bottom left, 8 bottom right, so 15 rounds all four.
void SongSheetToPdf::drawRoundedRect (juce::Rectangle<float> box, float radius, float width, juce::Colour stroke,
                                      juce::Colour fill, int corners)
{
    HPDF_Page_SetLineWidth (page, width);
    // Only fully opaque colours are painted; any other alpha leaves out the outline or the fill.
    const bool doStroke = stroke.getAlpha() == 255, doFill = fill.getAlpha() == 255;
    if (doStroke)
        setStroke (stroke);
    if (doFill)
        setFill (fill);

    const auto left = box.getX() * scaleX, right = box.getRight() * scaleX;
    const auto top = pageHeight - box.getY() * scaleY, bottom = pageHeight - box.getBottom() * scaleY;
    // Two corners share each side, so the radius is held to half the shorter one: a box 3 points
    // high asked for a radius of 2 gets 1.5.
    const auto r = std::min ({ radius, (right - left) / 2.0f, (top - bottom) / 2.0f });
    // Distance of the control points with which a Bézier curve comes closest to a quarter circle.
    const auto k = 0.5522847f * r;
    const bool tl = (corners & 1) != 0, tr = (corners & 2) != 0, bl = (corners & 4) != 0, br = (corners & 8) != 0;

    // The path runs up the left side, along the top, down the right side and back along the
    // bottom. A square corner is simply passed through, as its line ends in the corner itself.
    HPDF_Page_MoveTo (page, left, bl ? bottom + r : bottom);
    HPDF_Page_LineTo (page, left, tl ? top - r : top);
    if (tl)
        HPDF_Page_CurveTo (page, left, top - r + k, left + r - k, top, left + r, top);
    HPDF_Page_LineTo (page, tr ? right - r : right, top);
    if (tr)
        HPDF_Page_CurveTo (page, right - r + k, top, right, top - r + k, right, top - r);
    HPDF_Page_LineTo (page, right, br ? bottom + r : bottom);
    if (br)
        HPDF_Page_CurveTo (page, right, bottom + r - k, right - r + k, bottom, right - r, bottom);
    HPDF_Page_LineTo (page, bl ? left + r : left, bottom);
    if (bl)
        HPDF_Page_CurveTo (page, left + r - k, bottom, left, bottom + r - k, left, bottom + r);
    HPDF_Page_ClosePath (page);

    // Painting uses up the path, so fill and outline have to be done in one call. With neither
    // wanted the path must still be ended, or libharu would refuse the page calls that follow.
    if (doFill && doStroke)
        HPDF_Page_FillStroke (page);
    else if (doStroke)
        HPDF_Page_Stroke (page);
    else if (doFill)
        HPDF_Page_Fill (page);
    else
        HPDF_Page_EndPath (page);
    check();
}

//==============================================================================
bool SongSheetToPdf::robotoHas (juce::juce_wchar c)
{
    // The answer is remembered for each character, as the same letters are measured and drawn many
    // times over.
    if (auto found = robotoCoverage.find (c); found != robotoCoverage.end())
        return found->second;

    const bool has = fontFiles != nullptr && fontFiles->robotoChars != nullptr
                     && FcCharSetHasChar (fontFiles->robotoChars, (FcChar32) c);
    return robotoCoverage[c] = has;
}

// Asks fontconfig for an installed sans-serif face that shows the character. An empty path means
// there is none, and that answer is cached too, so a hopeless search is not repeated.
SongSheetToPdf::FaceRef SongSheetToPdf::fallbackFaceFor (juce::juce_wchar c)
{
    if (auto found = faceForCharacter.find (c); found != faceForCharacter.end())
        return found->second;

    FaceRef face;
    if (auto* pattern = FcNameParse (reinterpret_cast<const FcChar8*> ("sans-serif")))
    {
        auto* wanted = FcCharSetCreate();
        FcCharSetAddChar (wanted, (FcChar32) c);
        FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
        // Fontconfig needs both substitutions made on a pattern before it can match it properly.
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);

        FcResult result = FcResultNoMatch;
        // FcFontMatch returns the closest face even when that one lacks the character, so its
        // coverage is tested before it is accepted.
        if (auto* match = FcFontMatch (nullptr, pattern, &result))
        {
            FcCharSet* covered = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetCharSet (match, FC_CHARSET, 0, &covered) == FcResultMatch
                && FcCharSetHasChar (covered, (FcChar32) c)
                && FcPatternGetString (match, FC_FILE, 0, &file) == FcResultMatch)
            {
                // Without an index in the match it stays 0, the first face of the file.
                FcPatternGetInteger (match, FC_INDEX, 0, &index);
                // The string belongs to match, so it is copied before match is destroyed.
                face.path = juce::String::fromUTF8 (reinterpret_cast<const char*> (file));
                face.index = index;
            }
            FcPatternDestroy (match);
        }
        FcCharSetDestroy (wanted);
        FcPatternDestroy (pattern);
    }
    return faceForCharacter[c] = face;
}

// Cuts the text into pieces that one font each can show. Measuring and drawing both go through
// here, so widths match what is drawn. Empty text, or text made only of dropped control
// characters, gives no runs.
std::vector<PdfTextRun> SongSheetToPdf::splitIntoFontRuns (HPDF_Font font, const juce::String& textToDraw)
{
    const auto text = withoutControlCharacters (textToDraw);
    std::vector<PdfTextRun> runs;
    if (text.isEmpty())
        return runs;
    // Chord and music text is written in those faces' own characters, for which another font would
    // show something else, so text in any font but Roboto stays in one run.
    if (font != robotoPdfFont || robotoPdfFont == nullptr)
    {
        runs.push_back ({ PdfFallbackFont::libharuFont, font, nullptr, {}, text });
        return runs;
    }

    // Joins a character to the run before it when both use the same font, so "Am" followed by two
    // Japanese characters that one face shows gives two runs and not four.
    auto add = [&runs] (PdfTextRun run)
    {
        if (!runs.empty())
        {
            auto& last = runs.back();
            if (last.mode == run.mode
                && (run.mode == PdfFallbackFont::libharuFont ? last.font == run.font : last.typeface == run.typeface))
            {
                last.text += run.text;
                return;
            }
        }
        runs.push_back (std::move (run));
    };

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto piece = juce::String::charToString (c);

        // White space stays with the text around it; what Roboto shows is Roboto's.
        if ((juce::CharacterFunctions::isWhitespace (c) && !runs.empty()) || robotoHas (c))
        {
            if (juce::CharacterFunctions::isWhitespace (c) && !runs.empty())
            {
                runs.back().text += piece;
                continue;
            }
            add ({ PdfFallbackFont::libharuFont, robotoPdfFont, nullptr, {}, piece });
            continue;
        }

        const auto face = fallbackFaceFor (c);
        if (face.path.isEmpty())
        {
            // No installed face shows it: Roboto's missing-glyph box marks the place.
            add ({ PdfFallbackFont::libharuFont, robotoPdfFont, nullptr, {}, piece });
            continue;
        }

        // libharu holds a character in 16 bits: one beyond them reaches no glyph of an embedded
        // face, so such characters are drawn as outlines of their face.
        auto& fallback = getFallbackFont (face, c > 0xffff);
        add ({ fallback.mode, fallback.font, fallback.typeface, fallback.name, piece });
    }
    return runs;
}

namespace
{
// Takes the errors of a trial document. They must not reach pendingError, where the next check()
// would end the whole export over a font that can still be drawn as outlines.
struct FirstError
{
    HPDF_STATUS error = 0, detail = 0;
};

void HPDF_STDCALL recordFirstError (HPDF_STATUS error, HPDF_STATUS detail, void* data)
{
    auto* first = static_cast<FirstError*> (data);
    if (first->error == 0)
    {
        first->error = error;
        first->detail = detail;
    }
}

// Loads and embeds a font file, choosing the loader for collections by the file's extension. The
// returned name belongs to doc and is valid only as long as doc is; it is null when the load
// failed.
const char* loadFontFile (HPDF_Doc doc, const juce::String& path, int index)
{
    const auto collection = path.endsWithIgnoreCase (".ttc") || path.endsWithIgnoreCase (".otc");
    return collection ? HPDF_LoadTTFontFromFile2 (doc, path.toRawUTF8(), (HPDF_UINT) index, HPDF_TRUE)
                      : HPDF_LoadTTFontFromFile (doc, path.toRawUTF8(), HPDF_TRUE);
}
} // namespace

// Returns the way to draw a fallback face, working it out once per export. Either the face is
// embedded through libharu, or its glyphs are drawn as filled paths.
PdfFallbackFont& SongSheetToPdf::getFallbackFont (const FaceRef& face, bool outlinesOnly)
{
    const auto collection = face.path.endsWithIgnoreCase (".ttc") || face.path.endsWithIgnoreCase (".otc");
    // One face can be needed both ways, as a character beyond 16 bits asks for outlines while
    // others are embedded, so the two get separate keys: "x.ttf#single" and
    // "x.ttf#single#outlines". Faces of a collection differ by their index.
    const auto key = face.path + "#" + (collection ? juce::String (face.index) : juce::String ("single"))
                     + (outlinesOnly ? "#outlines" : "");
    if (auto found = fallbackFonts.find (key); found != fallbackFonts.end())
        return found->second;

    PdfFallbackFont fallback;
    fallback.name = juce::File (face.path).getFileNameWithoutExtension();

    auto asOutlines = [&] () -> PdfFallbackFont&
    {
        juce::MemoryBlock data;
        if (!juce::File (face.path).loadFileAsData (data))
            throw std::runtime_error ("Unable to read the fallback font '" + fallback.name.toStdString() + "'");
        fallback.mode = PdfFallbackFont::glyphOutlines;
        fallback.typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        if (fallback.typeface == nullptr)
            throw std::runtime_error ("No typeface for PDF font fallback");
        // Stored only when complete, so an exception above leaves no half-made entry behind.
        return fallbackFonts[key] = fallback;
    };

    if (forceGlyphOutlines || outlinesOnly)
        return asOutlines();

    // libharu 2.3.0 loads faces of a collection (".ttc") but leaves glyphs out of their subset, so
    // those print blank: such faces are drawn as outlines.
    if (collection)
    {
        DBG ("SongSheetToPdf: Using JUCE glyph rendering for fallback font '" << fallback.name << "' from "
             << face.path << " because it is a font collection");
        return asOutlines();
    }

    // A throw-away document tells whether libharu reads the file, without touching the real one.
    FirstError first;
    auto* test = HPDF_New (&recordFirstError, &first);
    if (test == nullptr)
        throw std::runtime_error ("Unable to create a temporary PDF document to test a fallback font");
    HPDF_UseUTFEncodings (test);
    HPDF_SetCurrentEncoder (test, "UTF-8");
    HPDF_Font testFont = nullptr;
    // A load that failed is not followed up, so testFont stays null and the test below catches it.
    if (const char* name = loadFontFile (test, face.path, face.index); name != nullptr && first.error == 0)
        testFont = HPDF_GetFont (test, name, "UTF-8");
    // After this testFont may only be compared with null, as the font itself went with the
    // document.
    HPDF_Free (test);

    if (first.error != 0 || testFont == nullptr)
    {
        // These four codes lead to drawing by outlines; any other error ends the export with a
        // message naming the font.
        if (first.error >= 0x105E && first.error <= 0x1061)
        {
            DBG ("SongSheetToPdf: Using JUCE glyph rendering for fallback font '" << fallback.name << "' from "
                 << face.path << " because libharu returned error " << (int) first.error << ", detail "
                 << (int) first.detail);
            return asOutlines();
        }
        throw std::runtime_error ("Unable to embed the JUCE fallback font '" + fallback.name.toStdString() + "' from "
                                  + face.path.toStdString() + ". libharu error " + std::to_string (first.error)
                                  + ", detail " + std::to_string (first.detail));
    }

    // The trial succeeded, so the font is now loaded into the real document, where an error would
    // count against the export.
    const char* name = loadFontFile (document, face.path, face.index);
    check();
    fallback.font = name != nullptr ? HPDF_GetFont (document, name, "UTF-8") : nullptr;
    check();
    if (fallback.font == nullptr)
        throw std::runtime_error ("Unable to load the JUCE fallback font '" + fallback.name.toStdString()
                                  + "' into libharu");
    fallback.mode = PdfFallbackFont::libharuFont;
    return fallbackFonts[key] = fallback;
}

// Width in points before any squeeze. Both kinds of run have to give the advance of the text,
// because drawRuns() places the next run by it.
float SongSheetToPdf::runWidth (float size, const PdfTextRun& run)
{
    if (run.mode == PdfFallbackFont::libharuFont)
    {
        // Measured on the font itself: the page accepts a font only inside a text object.
        const auto* bytes = reinterpret_cast<const HPDF_BYTE*> (run.text.toRawUTF8());
        const auto width = HPDF_Font_TextWidth (run.font, bytes, (HPDF_UINT) run.text.getNumBytesAsUTF8());
        check();
        // The library's width is in thousandths of the font size: 2500 at size 10 is 25 points.
        return (float) width.width * size / 1000.0f;
    }

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (run.typeface).withHeight (size), run.text, 0.0f, 0.0f);
    // The last argument includes white space, without which a run ending in a space would pull the
    // next one too close.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

float SongSheetToPdf::runsWidth (float size, const std::vector<PdfTextRun>& runs)
{
    float total = 0.0f;
    for (auto& run : runs)
        total += runWidth (size, run);
    return total;
}

// Draws the run's glyphs as one filled path, in the fill colour set before drawRuns(). The text
// selected in a viewer will not include it, as no characters are written.
void SongSheetToPdf::drawGlyphRun (float size, const PdfTextRun& run, float x, float y, float factor)
{
    if (run.typeface == nullptr)
        throw std::runtime_error ("Unable to create glyph outlines for fallback font 'unknown'");

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (run.typeface).withHeight (size), run.text, 0.0f, 0.0f);
    juce::Path outline;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        juce::Path glyph;
        glyphs.getGlyph (i).createPath (glyph);
        // White space rightly has no outline; for any other character an empty one would silently
        // lose it, so the export fails instead.
        if (glyph.isEmpty() && !glyphs.getGlyph (i).isWhitespace())
            throw std::runtime_error ("Unable to create glyph outlines for fallback font '"
                                      + run.typeface->getName().toStdString() + "'");
        outline.addPath (glyph);
    }
    // A run of spaces has nothing to paint. Leaving here keeps the saved graphics state below
    // balanced.
    if (outline.isEmpty())
        return;

    HPDF_Page_GSave (page);
    // The outline lies around its baseline at 0, 0 with y downward. This matrix squeezes it by
    // factor, turns it upright with the -1 and moves it to x, y; the save and restore around it
    // keep the change from later drawing.
    HPDF_Page_Concat (page, factor, 0, 0, -1, x, y);
    juce::Point<float> current, subpathStart;
    for (juce::Path::Iterator i (outline); i.next();)
    {
        switch (i.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                HPDF_Page_MoveTo (page, i.x1, i.y1);
                current = subpathStart = { i.x1, i.y1 };
                break;
            case juce::Path::Iterator::lineTo:
                HPDF_Page_LineTo (page, i.x1, i.y1);
                current = { i.x1, i.y1 };
                break;
            case juce::Path::Iterator::quadraticTo:
            {
                const juce::Point<float> c { i.x1, i.y1 }, end { i.x2, i.y2 };
                // PDF has only cubic curves. A quadratic one becomes the same curve with control
                // points two thirds of the way from each end to its single control point: from 0
                // over 3 to 6 they lie at 2 and 4.
                const auto c1 = current + (c - current) * (2.0f / 3.0f);
                const auto c2 = end + (c - end) * (2.0f / 3.0f);
                HPDF_Page_CurveTo (page, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
                current = end;
                break;
            }
            case juce::Path::Iterator::cubicTo:
                HPDF_Page_CurveTo (page, i.x1, i.y1, i.x2, i.y2, i.x3, i.y3);
                current = { i.x3, i.y3 };
                break;
            case juce::Path::Iterator::closePath:
                HPDF_Page_ClosePath (page);
                // Closing goes back to where the subpath began, and a curve that follows would
                // have to start from there.
                current = subpathStart;
                break;
            default:
                break;
        }
    }
    // The fill rule has to match the outline's own, or holes such as the inside of an "o" could be
    // filled in.
    if (outline.isUsingNonZeroWinding())
        HPDF_Page_Fill (page);
    else
        HPDF_Page_Eofill (page);
    HPDF_Page_GRestore (page);
    check();
}

//==============================================================================
void SongSheetToPdf::drawHeader()
{
    auto x = headerArea.getX(), y = headerArea.getY(), w = headerArea.getWidth(), h = headerArea.getHeight();
    const auto t = style.titleLineHeight;
    // Takes the next row off the top of the header, after a gap. Both are held to the height left,
    // so rows never leave the header: with 30 left, a gap of 4 and a height of 40 give a row of
    // 26, and later rows have no height.
    auto row = [&] (float gap, float height)
    {
        gap = std::min (gap, h);
        y += gap;
        h -= gap;
        const auto rowHeight = std::min (h, height);
        juce::Rectangle<float> r { x, y, w, rowHeight };
        y += rowHeight;
        h -= rowHeight;
        return r;
    };

    // Only the gap counts here; it moves the title down.
    row (baseScaleY * 14.0f * scaleY, 0.0f);
    drawTextInBox (robotoPdfFont, t + 10.0f, row (0.0f, t + 10.0f), model.getSongTitle(), black, 36, false, true);
    drawTextInBox (robotoPdfFont, t - 2.0f, row (baseScaleY * 4.0f * scaleY + 4.0f, t - 2.0f), model.getArtist(),
                   blackAndWhite ? black : style.artistColour, 36, false, true);
    const auto album = model.getAlbum();
    // Without an album the text is empty and draws nothing, but its row is taken all the same, so
    // the tempo stays in the same place.
    drawTextInBox (robotoPdfFont, t - 6.0f, row (baseScaleY * 4.0f * scaleY + 2.0f, t - 6.0f),
                   album.isEmpty() ? juce::String() : "As heard on " + album, darkGrey, 36, false, true);

    if (!model.getBars().empty())
    {
        auto tempoRow = row (2.0f, 20.0f);
        const auto indent = std::min ((float) style.margin + 4.0f, tempoRow.getWidth());
        tempoRow = tempoRow.withTrimmedLeft (indent);
        // The music face writes the quarter note "L", the equals sign "P" and its digits.
        drawTextInBox (mergedSymbolPdfFont, t - 4.0f, tempoRow,
                       "LP" + juce::String (juce::roundToInt (model.getAverageBpm())), black, 32, false, true);
        // The key shares the tempo's row, a little lower. Dividing by scaleX makes the shift 50
        // points on the page however far the sheet was shrunk.
        auto keyRow = tempoRow.translated (0.0f, 3.0f);
        keyRow = keyRow.withTrimmedLeft (std::min (50.0f / scaleX, keyRow.getWidth()));
        drawTextInBox (obliquePdfFont, t - 7.0f, keyRow, "Key=" + model.getKeyName(), black, 9, false, true);
    }
}

// Both texts go on the bottom line of the page, one at each side. They turn off clipToPage, which
// would drop text this low.
void SongSheetToPdf::drawFooter()
{
    const auto title = model.getSongTitle();
    const auto left = "\"" + title + "\"  - page " + juce::String (pageCount);
    drawTextInBox (isAscii (title) ? obliquePdfFont : robotoPdfFont, 12.0f, pageArea, left, black, 17, false, false);
    drawTextInBox (obliquePdfFont, 12.0f, pageArea,
                   "Created in Lyrevale on " + juce::Time::getCurrentTime().toString (true, false), black, 18, false,
                   false);
}

// Finishes the current page and begins the next with the row at rowTop. The text lines and footer
// must come before addPage(), because they go to the current page and still need its yOffset. Bars
// from firstBar on belong to the new page.
void SongSheetToPdf::startNewPage (int lastBlock, int firstBar, int rowTop)
{
    drawPageTextLines (firstBlockOnPage, lastBlock, firstBar);
    drawFooter();
    addPage();
    // A block that runs over the page break is on both pages, so the new page's text lines start
    // with that same block.
    firstBlockOnPage = lastBlock;
    // Brings the row to 6 units below the margin: with rowTop 700 and a margin of 10 the offset is
    // -684, and the row lands at 16.
    yOffset = 6.0f - ((float) rowTop - (float) style.margin);
}

// Height one row of bars needs with the current options, used to decide on page breaks. A chord
// line of 40 and lyrics of size 14, without staff or coloured lyrics, need 40 + 14 + 3 = 57.
float SongSheetToPdf::barRowHeight() const
{
    float h = (float) style.chordLineHeight;
    if (options.showStaff)
        h += (float) style.staffHeight;
    else if (options.colorLyricsBG)
        h += 4.0f;
    if (options.showLyrics)
        h += (float) options.lyricFontSize + (options.colorLyricsBG ? 7.0f : 3.0f);
    if (options.showNotes)
        h += (float) style.noteLineHeight + (options.colorNotesBG ? 5.0f : 1.0f);
    return h;
}

//==============================================================================
void SongSheetToPdf::drawSectionBlock (int k, int& numerator, int& denominator)
{
    const auto& block = *component.getSectionBlocks()[(size_t) k];
    const auto& bars = model.getBars();
    const auto& geometry = component.getBarGeometry();
    // A block without height is not on the sheet, and so takes no room here and starts no page.
    if (block.bounds.getHeight() == 0)
        return;

    // The page shows what the sheet shows: the time signature in force where the block starts,
    // and not the no-chord bars it hides at the song's start.
    numerator = block.startNumerator;
    denominator = block.startDenominator;
    const auto firstShown = block.startBar + (block.hideLeadingNoChord ? block.leadingNoChordBars : 0);

    const auto barTop = [&] (int i)
    { return juce::isPositiveAndBelow (i, (int) geometry.size()) ? (float) geometry[(size_t) i].rowTop : 0.0f; };
    const auto pageBottom = pageArea.getBottom();

    // A collapsed block shows its label only and needs no room for bars.
    const auto firstRow = block.collapsed ? 0.0f : barRowHeight();
    // This block is not on the page being finished, so that page ends with the block before it;
    // for the first block the index stays at 0.
    if (firstRow + barTop (block.startBar) + yOffset >= pageBottom)
        startNewPage (std::max (k - 1, 0), block.startBar, block.bounds.getY());

    // Worked out after the possible page break, which changes yOffset.
    auto area = block.bounds.toFloat().translated (0.0f, yOffset).reduced (4.0f);
    area.removeFromLeft (std::min (area.getWidth(), 5.0f));
    drawSectionLabel (block, area);
    if (block.collapsed)
        return;

    // A negative index is turned into 0, so the chord spelling below always gets a usable key.
    const auto key = std::max (0, keyIndex (model.getKeyName().toStdString()));
    juce::String currentChord;
    const auto c = (float) style.chordLineHeight;
    const auto s = (float) std::max (0, style.staffHeight - style.staffInset);
    // Both lists are indexed by bar, so the loop stops at the end of the shorter one.
    const auto end = std::min (block.endBar, (int) std::min (bars.size(), geometry.size()));

    int rowLast = -1;
    float chordTop = 0.0f, staffTop = 0.0f, rowX = area.getX();
    for (int i = firstShown; i < end; ++i)
    {
        // rowLast is the last bar of the row being drawn; passing it means a new row begins.
        const bool firstOfRow = i > rowLast;
        if (firstOfRow)
        {
            // Rows break a little earlier than block starts. Here the block goes on, so k itself
            // is passed and bars up to i - 1 get their text on the old page.
            if (barRowHeight() + barTop (i) + yOffset >= pageBottom - 10.0f)
                startNewPage (k, i, (int) barTop (i));

            rowLast = i;
            // A row goes on until a bar lies lower: with tops of 100, 100, 100 and 180 it ends at
            // the third bar.
            while (rowLast + 1 < end && geometry[(size_t) rowLast + 1].rowTop <= geometry[(size_t) rowLast].rowTop)
                ++rowLast;

            const auto rowWidth = (float) geometry[(size_t) rowLast].right + 2.0f - rowX + 1.0f;
            chordTop = barTop (i) + yOffset;
            staffTop = chordTop + c;
            // Makes room for the note line over the chords. drawPageTextLines() moves the lyrics
            // by the same amount, and the two have to stay in step.
            if (options.notesAboveBar && options.showNotes)
            {
                const auto shift = (float) style.noteLineHeight + (options.colorNotesBG ? 5.0f : 1.0f);
                chordTop += shift;
                staffTop += shift;
            }

            if (options.showStaff)
            {
                chordTop -= 2.0f;
                // The closing line of the staff follows the last bar of the row; 0 stands for
                // nothing special and is drawn as the single line, 4.
                const auto kind = bars[(size_t) rowLast].barEnd;
                drawStaff ({ rowX, staffTop, rowWidth, s }, 5, kind == 0 ? 4 : kind);
                if (!bars[(size_t) i].beforeGrid)
                    drawTextInBox (notePdfFont, style.barNumberFontHeight * 0.8f,
                                   { rowX, chordTop - 2.0f, rowWidth, c }, juce::String (bars[(size_t) i].barNumber),
                                   darkGrey, 33, false, true);
            }
            else
            {
                strokeRect ({ rowX, chordTop, rowWidth - std::min (rowWidth, 1.0f), c - std::min (c, 1.0f) }, lineWidth,
                            black, false);
            }
        }

        const auto& bar = bars[(size_t) i];
        // Left and right are both part of the bar, hence the + 1 in its width.
        const auto l = (float) geometry[(size_t) i].left, r = (float) geometry[(size_t) i].right;
        const auto w = r - l + 1.0f;
        const auto wi = (int) w;

        if (options.showStaff)
        {
            if (!firstOfRow)
                fillRect ({ l - 2.0f, staffTop, lineWidth, s }, black);
        }
        else
        {
            fillRect ({ l - 2.0f, chordTop, lineWidth, c }, black);
        }

        // Drawn only where the signature differs from the one in force, in the space to the left
        // of the bar's line.
        if (bar.numerator != numerator || bar.denominator != denominator)
        {
            const auto T = (float) style.timeSignatureWidth;
            if (options.showStaff)
                drawTimeSignature ({ l - T - 4.0f, chordTop + (float) style.chordLineHeight, T + 4.0f, s }, bar, true);
            else
                drawTimeSignature ({ l - T - 4.0f, chordTop, T, c }, bar, false);
            numerator = bar.numerator;
            denominator = bar.denominator;
        }

        // The bar ends where the next one starts; the last entry has no successor and gets no
        // length.
        const auto t1 = (size_t) i + 1 < bars.size() ? bars[(size_t) i + 1].time : bar.time;
        for (size_t j = 0; j < bar.chords.size(); ++j)
        {
            const auto& chord = bar.chords[j];
            // The song's opening no-chord is not written out.
            if (i == 0 && j == 0 && chord.text == "N")
                continue;

            const auto x0 = (float) component.xInBar (chord.time, i, wi);
            float x1;
            // A chord may use the room up to the next chord: the next in its bar, otherwise the
            // first in the next bar of the same row. If that bar has no chord, the room reaches to
            // that bar's end; at the end of a row it stops with the bar.
            if (j + 1 < bar.chords.size())
                x1 = (float) component.xInBar (std::min (bar.chords[j + 1].time, t1), i, wi);
            else if (i + 1 < end && i + 1 <= rowLast)
            {
                const auto& next = bars[(size_t) i + 1];
                const auto nextTime = !next.chords.empty()
                                          ? next.chords.front().time
                                          : ((size_t) i + 2 < bars.size() ? bars[(size_t) i + 2].time : next.time);
                x1 = w + (float) component.xInBar (nextTime, i + 1, wi);
            }
            else
                x1 = (float) component.xInBar (t1, i, wi);

            // Too narrow for any readable label.
            if (x1 - x0 < 8.0f)
                continue;

            const juce::Rectangle<float> box { l + 1.0f + std::min (x0, std::max (w - 2.0f, 0.0f)), chordTop + 2.0f,
                                               std::max (x1 - x0 - 2.0f, 1.0f), std::max (c - 2.0f, 0.0f) };
            const auto glyphs = chordFontGlyphs (chordSymbolGlyphs (chord.text, key, options.notation, false));
            const auto s0 = style.chordFontHeight * textScale;
            const auto width = runsWidth (s0, splitIntoFontRuns (chordPdfFont, glyphs));
            // A label measured at under twice the box's width stays on one line, squeezed if
            // needed. A wider one is broken into lines, and in a box of 10 units or less it is
            // left out.
            if (width / 2.0f < box.getWidth() * scaleX)
                drawTextInBox (chordPdfFont, s0, box, glyphs, black, glyphs[0] == (juce::juce_wchar) 0xa3 ? 36 : 9, true,
                               true);
            else if (box.getWidth() > 10.0f)
                drawSplitChord (chord.text, box, key);
        }
        // Carried into the following bars, so that a bar without a chord of its own still knows
        // whether the no-chord goes on.
        if (!bar.chords.empty())
            currentChord = bar.chords.back().text;

        if (options.showStaff && options.showBeatSlashes)
        {
            // A no-chord bar shows a whole-measure rest: a block hanging from the second of the
            // five lines, a quarter of the way down, and half a space thick.
            if (bar.chords.size() <= 1 && currentChord == "N")
            {
                fillRect ({ l + w * 0.5f - 7.0f, staffTop + s * 0.25f, 14.0f, s * 0.125f }, black);
            }
            else
            {
                const auto slots = std::max (1, bar.beatSlots);
                // The slashes share the width inside a border of 5 on each side, rounded down: a
                // bar 90 wide with 4 slots places them 20 apart.
                const auto spacing = std::floor (std::max (w - 10.0f, 0.0f) / (float) slots);
                for (int slot = 0; slot < slots; ++slot)
                {
                    const juce::Rectangle<float> slash { l + 5.0f + spacing * (float) slot, staffTop, 17.0f, s };
                    if (bar.time >= 0.0)
                    {
                        drawBeatSlash (slash, true);
                        continue;
                    }
                    // Only a bar that starts before time 0 gets here. Each slot goes by the time
                    // at its middle, so slot 1 of 4 is asked at 0.375 of the bar, and one such bar
                    // can show both signs.
                    const auto fraction = (slot + 0.5) / slots;
                    const auto time = component.timeInBar (i, fraction);
                    if (time >= 0.0)
                        drawBeatSlash (slash, true);
                    else
                        drawTextAt (symbolPdfFont, s - 2.0f, { slash.getX(), staffTop + 16.0f }, "S", black);
                }
            }
        }
    }
}

// Takes the label's strip off the top of area, which is the caller's own rectangle, and does so
// even when no label is drawn.
void SongSheetToPdf::drawSectionLabel (const SongSheetSectionBlock& block, juce::Rectangle<float>& area)
{
    const auto hb = std::min ((float) style.labelLineHeight, area.getHeight());
    const auto band = area.removeFromTop (hb);
    if (block.index < 0)
        return; // bars that no section holds carry no label
    const auto x = band.getX(), y = band.getY();
    // The frame grows with the name, with 60 units added to its width.
    const auto lw = measureText (sectionPdfFont, (float) style.labelFontSize, block.name) / scaleX + 60.0f;

    // Black and white gets an outline without a fill. In colour the alpha is forced to 1, because
    // drawRoundedRect() skips a fill that is not opaque.
    if (blackAndWhite)
        drawRoundedRect ({ x, y + 2.0f, std::max (lw, 0.0f), std::max (hb - 4.0f, 0.0f) }, 2.0f, 0.5f, black,
                         transparent, 15);
    else
        drawRoundedRect ({ x, y, lw, hb }, 2.0f, 0.5f, black, block.colour.withAlpha (1.0f), 15);

    const auto size = (style.labelOnOwnLine ? (float) style.labelFontSize : style.labelPlainFontHeight) * textScale;
    drawTextInBox (sectionPdfFont, size, { x + 8.0f, y + 4.0f, std::max (lw - 16.0f, 0.0f), std::max (hb - 8.0f, 0.0f) },
                   block.name, blackAndWhite ? black : contrastingText (block.colour), 36, false, true);
}

// Draws one row's staff, its closing line and the clef. The box is in sheet units and is converted
// here, because drawLine() wants points. lines has to be at least 2, as the spacing divides by
// lines - 1.
void SongSheetToPdf::drawStaff (juce::Rectangle<float> box, int lines, int kind)
{
    const auto x = box.getX() * scaleX, w = box.getWidth() * scaleX;
    const auto yTop = pageHeight - box.getY() * scaleY, h = box.getHeight() * scaleY;
    for (int k = 0; k < lines; ++k)
    {
        const auto y = yTop - (float) k * h / (float) (lines - 1);
        drawLine (x, y, x + w, y, black, lineWidth);
    }

    // Keeps the closing line inside the staff's right end. Kinds 0 and 4 draw one line and kind 2
    // draws two, 3 points apart; a kind that is not tested here leaves the end open.
    const auto e = x + w - lineWidth;
    if (kind == 4 || kind == 0)
        drawLine (e, yTop, e, yTop - h, black, lineWidth);
    else if (kind == 2)
    {
        drawLine (e, yTop, e, yTop - h, black, lineWidth);
        drawLine (e - 3.0f, yTop, e - 3.0f, yTop - h, black, lineWidth);
    }
    else if (kind == 3)
    {
        drawLine (x + w - 3.0f, yTop, x + w - 3.0f, yTop - h, black, lineWidth);
        setFill (black);
        HPDF_Page_Rectangle (page, e - 3.0f, yTop - h, lineWidth + 3.0f, h);
        HPDF_Page_Fill (page);
        check();
    }

    // Placed by its baseline through drawTextAt(), as the clef is taller than the staff and a box
    // would move or squeeze it.
    drawTextAt (symbolPdfFont, 28.0f, { box.getX() + 5.0f, box.getY() - box.getHeight() + 56.0f },
                juce::String::charToString (SheetTypefaces::trebleClefCharacter), black);
}

void SongSheetToPdf::drawTimeSignature (juce::Rectangle<float> box, const SongSheetBar& bar, bool withStaff)
{
    const auto colour = blackAndWhite ? black : style.textColour;
    const auto hi = std::max (box.getHeight() - 2.0f, 0.0f), half = hi * 0.5f, top = box.getY() + 1.0f,
               mid = top + half;
    // Two digits start 2 units further left to gain room.
    const bool twoDigit = bar.numerator > 9 || bar.denominator > 9;
    const auto numeratorText = juce::String ((int) bar.numerator), denominatorText = juce::String ((int) bar.denominator);

    if (withStaff)
    {
        // The music face's digits fill most of its em: each takes one half of the staff.
        const auto staffHalf = box.getHeight() * 0.5f;
        const juce::Rectangle<float> upper { box.getX(), box.getY() + 2.0f, box.getWidth(), staffHalf };
        drawTextInBox (symbolPdfFont, staffHalf * 1.1f, upper, numeratorText, colour, 36, false, true);
        drawTextInBox (symbolPdfFont, staffHalf * 1.1f, upper.translated (0.0f, staffHalf), denominatorText, colour, 36,
                       false, true);
        juce::ignoreUnused (mid, twoDigit);
    }
    else
    {
        const auto x = box.getX() + 1.0f + (twoDigit ? 0.0f : 2.0f);
        const auto w = std::max (box.getWidth() - 2.0f, 0.0f);
        // The size asked for is the full height, which shrinkToFit then cuts down to the half,
        // plus 4 units, that each number has.
        drawTextInBox (symbolPdfFont, hi, { x, top, w, half + 4.0f }, numeratorText, colour, 36, true, true);
        drawTextInBox (symbolPdfFont, hi, { x, mid, w, half + 4.0f }, denominatorText, colour, 36, true, true);
    }
}

// Draws a slanted bar from the second staff line down to the fourth. box gives the left edge, the
// top of the staff and the width.
void SongSheetToPdf::drawBeatSlash (juce::Rectangle<float> box, bool filled)
{
    // One staff space in points, a quarter of the staff's drawn height.
    const auto g = (float) (style.staffHeight - style.staffInset) * scaleY * 0.25f;
    const auto X = box.getX() * scaleX, z = box.getWidth();
    const auto yTop = pageHeight - (box.getY() * scaleY + g), yBottom = yTop - 2.0f * g;

    setStroke (black);
    setFill (black);
    HPDF_Page_SetLineWidth (page, 0.5f);
    HPDF_Page_MoveTo (page, X, yBottom);
    // The width goes by scaleY like the height does, so the slash keeps its slant when the rows
    // are pressed together to fit one page.
    HPDF_Page_LineTo (page, X + z * scaleY - 2.0f * scaleX, yTop);
    HPDF_Page_LineTo (page, X + z * scaleY, yTop);
    HPDF_Page_LineTo (page, X + 2.0f * scaleX, yBottom);
    HPDF_Page_ClosePath (page);
    if (filled)
        HPDF_Page_FillStroke (page);
    else
        HPDF_Page_Stroke (page);
    check();
}

// Draws a chord too wide for its box on several lines, as divided by the line feeds in its glyph
// text. With no line feed there is nothing to stack, and it is drawn on one line and squeezed.
void SongSheetToPdf::drawSplitChord (const juce::String& label, juce::Rectangle<float> box, int key)
{
    const auto glyphs = chordFontGlyphs (chordSymbolGlyphs (label, key, options.notation, true));
    const auto lines = juce::StringArray::fromTokens (glyphs, "\n", "");
    if (lines.size() <= 1)
    {
        drawTextInBox (chordPdfFont, style.chordFontHeight * textScale, box, glyphs, black, 9, true, true);
        return;
    }

    const auto n = lines.size();
    // A box 40 high gives two lines floor (20 - 2) = 18 each, and three lines floor (13.3 - 2) + 2
    // = 13 each. More than three keep the height of three.
    const auto hl = std::floor (box.getHeight() / (float) std::min (n, 3) - 2.0f) + (n >= 3 ? 2.0f : 0.0f);
    auto y = box.getY();
    for (int k = 0; k < n; ++k)
    {
        // An empty line draws nothing but still moves y on, so the lines below keep their places.
        if (lines[k].isNotEmpty())
            drawTextInBox (chordPdfFont, lines[k].startsWithChar ('?') ? hl - 3.0f : hl, box.withY (y).withHeight (hl),
                           lines[k], black, 9, false, true);
        y += hl;
        // The gap below the first line: two lines of 18 then take 38 of the 40 units. With a large
        // chord font the third line moves up again by the same 2.
        if (k == 0)
            y += 2.0f;
        else if (k == 1 && style.chordFontHeight >= 50.0f)
            y -= 2.0f;
    }
}

// Draws the lyrics and notes of the page being finished. Every line of the song is tried on each
// page; drawTextLine() leaves out those from barLimit on and those outside the band of the given
// blocks.
void SongSheetToPdf::drawPageTextLines (int firstBlock, int lastBlock, int barLimit)
{
    const auto& blocks = component.getSectionBlocks();
    if (blocks.empty())
        return;
    firstBlock = juce::jlimit (0, (int) blocks.size() - 1, firstBlock);
    lastBlock = juce::jlimit (0, (int) blocks.size() - 1, lastBlock);
    // The blocks' extent at this page's offset, widened by 0.1 so that rounding does not drop a
    // line lying on its edge.
    const auto top = (float) blocks[(size_t) firstBlock]->bounds.getY() + yOffset - 0.1f;
    const auto bottom = std::max ((float) blocks[(size_t) lastBlock]->bounds.getBottom() + yOffset + 0.1f, top);
    const juce::Range<float> band { top, bottom };

    const auto notesShift = (float) style.noteLineHeight + (options.colorNotesBG ? 5.0f : 1.0f);
    if (options.showLyrics)
    {
        auto offset = (options.showStaff ? (float) style.staffHeight : 0.0f) + 1.0f;
        if (options.notesAboveBar && options.showNotes)
            offset += notesShift;
        const auto lineHeight = (float) options.lyricFontSize + (options.colorLyricsBG ? 6.0f : 2.0f);
        // A "..." line is not drawn, but it stays in the list and so still ends the line before
        // it.
        for (size_t i = 0; i < model.getLyricLines().size(); ++i)
            if (model.getLyricLines()[i].text != "...")
                drawTextLine (model.getLyricLines(), i, lyricPdfFont, (float) options.lyricFontSize * 0.75f,
                              blackAndWhite ? black : style.lyricColour, lineHeight,
                              (float) style.chordLineHeight + offset, band, barLimit, options.colorLyricsBG, false, 33);
    }

    if (options.showNotes)
    {
        auto offset = (options.showLyrics ? (float) options.lyricFontSize + (options.colorLyricsBG ? 7.0f : 3.0f) : 0.0f)
                      + (options.showStaff ? (float) style.staffHeight + 2.0f : 1.0f);
        // Takes back what lies above the notes in the usual order. With a staff and uncoloured
        // lyrics the lyric and staff heights cancel out: chordLineHeight + offset comes to 2, so
        // the notes start just below the row's top.
        if (options.notesAboveBar)
            offset -= (float) style.chordLineHeight + 1.0f
                      + (options.showLyrics ? (float) options.lyricFontSize + (options.colorLyricsBG ? 6.0f : 2.0f) : 0.0f)
                      + (options.showStaff ? (float) style.staffHeight : 5.0f);
        const auto lineHeight = options.colorNotesBG ? (float) style.noteLineHeight + 4.0f : (float) style.noteLineHeight;
        for (size_t i = 0; i < model.getNoteLines().size(); ++i)
            if (model.getNoteLines()[i].text != "...")
                drawTextLine (model.getNoteLines(), i, notePdfFont, (float) style.noteLineHeight - 4.0f,
                              blackAndWhite ? black : style.noteColour, lineHeight, (float) style.chordLineHeight + offset,
                              band, barLimit, options.colorNotesBG, true, options.colorNotesBG ? 36 : 33);
    }
}

// Draws one lyric or note line from its own time up to the next line's, over several rows if
// needed. lh is the height of the text line and p its distance from the top of a bar row.
void SongSheetToPdf::drawTextLine (const std::vector<SongSheetTextMarker>& lines, size_t index, HPDF_Font font,
                                   float size, juce::Colour colour, float lh, float p, juce::Range<float> band,
                                   int barLimit, bool boxed, bool noteLine, int justification)
{
    try
    {
        const auto& bars = model.getBars();
        const auto& geometry = component.getBarGeometry();
        const auto numBars = (int) std::min (bars.size(), geometry.size());
        const auto& line = lines[index];
        auto text = line.text.replaceCharacter ('\n', ' ');

        // A line that starts at or after barLimit is left to a later page.
        auto a = model.barIndexAt (line.time);
        if (!juce::isPositiveAndBelow (a, numBars) || a >= barLimit)
            return;

        const auto localX = [&] (double time, int bar, int width) { return (float) component.xInBar (time, bar, width); };
        const auto& barA = bars[(size_t) a];
        auto x = (float) geometry[(size_t) a].left + 2.0f
                 + localX (line.time, a, barA.beatSlots * options.barWidth - 4);
        auto y = (float) geometry[(size_t) a].rowTop + p + yOffset + 2.0f;

        // The last line runs up to the last entry of the bar list.
        const auto nextTime = index + 1 < lines.size() ? lines[index + 1].time : bars.back().time;
        const auto nb = juce::jlimit (0, numBars - 1, model.barIndexAt (nextTime));

        const auto drawPiece = [&] (const juce::String& piece, float px, float py, float width)
        {
            // A piece has to lie wholly inside the page's band, otherwise it is left out here and
            // drawn with the page its row is on.
            if (piece.isEmpty() || py < band.getStart() || py >= band.getEnd() || py + lh < band.getStart()
                || py + lh >= band.getEnd())
                return;
            // a is captured by reference, so while the text flows this asks about the first bar of
            // the current row, not the one the line began in.
            if (!model.isBarShown (a))
                return;
            const juce::Rectangle<float> box { px, py, width, lh };
            if (boxed)
                drawBoxedText (font, size, piece, box, justification, line.colour, noteLine);
            else
                drawTextInBox (font, size, box, piece, colour, justification, true, true);
        };

        const auto nextX = [&]
        {
            const auto& g = geometry[(size_t) nb];
            return (float) g.left + 2.0f + localX (nextTime, nb, g.right - g.left - 3);
        };

        // The next line starts in the same row, so the whole text goes in the room before it,
        // squeezed if it is too long. With 4 units or less nothing is drawn.
        if (nb <= component.lastBarOfRow (a))
        {
            const auto width = nextX() - x;
            if (width > 4.0f)
                drawPiece (text, x, y, width);
            return;
        }

        // The line flows over the rows up to the next line's place.
        while (text.isNotEmpty())
        {
            const auto u = component.lastBarOfRow (a);
            const auto rightEdge = u < nb ? (float) geometry[(size_t) juce::jlimit (0, numBars - 1, u)].right
                                          : nextX() + 2.0f - 4.0f;
            // Keeps a usable width even when the text starts at or past the edge.
            const auto width = rightEdge - x >= 4.0f ? rightEdge - x : 10.0f;

            auto piece = text;
            // Only rows before the last are cut to fit; the last one takes all the text that is
            // left, and the drawing squeezes it.
            if (u < nb)
            {
                const auto fits = [&] (int count)
                { return runsWidth (size, splitIntoFontRuns (font, text.substring (0, count))) <= width; };
                // Finds the longest start of the text that fits by halving the range. Beginning at
                // 1 means at least one character is taken, so the outer loop moves on even when
                // nothing fits.
                int low = 1, high = text.length();
                while (low < high)
                {
                    // Rounded up on purpose: with low 4 and high 5 rounding down would give 4
                    // again, and the search would never end.
                    const auto mid = (low + high + 1) / 2;
                    if (fits (mid))
                        low = mid;
                    else
                        high = mid - 1;
                }
                auto count = low;
                // Goes back to the last space so that words stay whole: if 12 characters of "hello
                // big world" fit, the cut moves to 10, after "hello big ". A single long word has
                // no space and is cut where the room ends.
                if (count < text.length())
                    for (int k = count - 1; k >= 1; --k)
                        if (juce::CharacterFunctions::isWhitespace (text[k]))
                        {
                            count = k + 1;
                            break;
                        }
                piece = text.substring (0, count);
            }

            drawPiece (piece.trimEnd(), x, y, width);
            // Removes the untrimmed piece, as its trailing spaces were used up too.
            text = text.substring (piece.length()).trimStart();
            a = u + 1;
            // Stops after the next line's bar, at the list's closing entry or where the next page
            // begins. That page flows the line again from its start, and its band then picks the
            // rows that belong there.
            if (nb < a || a >= (int) bars.size() - 1 || a >= barLimit || a >= numBars)
                break;
            x = (float) geometry[(size_t) a].left + 2.0f;
            y = (float) geometry[(size_t) a].rowTop + p + yOffset + 2.0f;
        }
    }
    catch (const std::runtime_error&)
    {
        // PdfException is a runtime_error as well, so library and font failures end the export;
        // any other exception costs only this line of text.
        throw;
    }
    catch (...)
    {
        DBG ("Invalid character(s) in lyric");
    }
}

void SongSheetToPdf::drawBoxedText (HPDF_Font font, float size, const juce::String& text, juce::Rectangle<float> box,
                                    int justification, juce::Colour marker, bool noteLine)
{
    // The same limits as in drawTextInBox(), tested first so that no frame is drawn for a text
    // that would then be left out.
    const auto m = (float) style.margin;
    const auto lower = box.getBottom() * scaleY;
    if (lower < m || lower > pageHeight - 2.2f * m)
        return;

    // A note's frame hugs its text with 30 units added but never exceeds the room it has; a
    // lyric's frame keeps the full width.
    auto bw = box.getWidth();
    if (noteLine)
        bw = std::max (0.0f, std::min (measureText (font, size, text) / scaleX + 30.0f, box.getWidth()));
    const auto frame = box.withWidth (bw);
    if (blackAndWhite)
        drawRoundedRect (frame, 2.0f, 0.5f, black, transparent, 15);
    else
    {
        // The frame is a darker shade of its fill: a component of 0.8 becomes 0.5.
        const auto darker = juce::Colour::fromFloatRGBA (marker.getFloatRed() / 1.6f, marker.getFloatGreen() / 1.6f,
                                                         marker.getFloatBlue() / 1.6f, marker.getFloatAlpha());
        drawRoundedRect (frame, 2.0f, 0.5f, darker, marker, 15);
    }

    const auto textColour = blackAndWhite ? black : contrastingText (marker);
    // Keeps the text 2 units off the frame at each side, unless the box is too narrow to spare
    // them.
    const auto textBox = bw > 10.0f ? juce::Rectangle<float> { box.getX() + 2.0f, box.getY(), std::max (bw - 4.0f, 0.0f),
                                                               box.getHeight() }
                                    : frame;
    drawTextInBox (font, size, textBox, text, textColour, justification, true, true);
}
