#pragma once

#include "songsheet/SongSheetComponent.h"
#include "songsheet/pdf/SongSheetToPdfOptions.h"

#include <hpdf.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

/** A failure inside libharu: its error and detail numbers. */
class PdfException : public std::runtime_error
{
public:
    PdfException (unsigned long error, unsigned long detail);
    unsigned long errorCode, detailCode;
};

/** How one fallback face reaches the PDF: embedded as a font (mode 0) or drawn as glyph outlines
    (mode 1). */
struct PdfFallbackFont
{
    enum Mode
    {
        libharuFont = 0,
        glyphOutlines = 1
    };
    int mode = libharuFont;
    HPDF_Font font = nullptr;
    juce::Typeface::Ptr typeface;
    juce::String name;
};

/** One piece of text in one font, ready to measure and draw. */
struct PdfTextRun
{
    int mode = PdfFallbackFont::libharuFont;
    HPDF_Font font = nullptr;
    juce::Typeface::Ptr typeface;
    juce::String typefaceName;
    juce::String text;
};

/** Writes the song sheet, as the sheet component has laid it out, as a PDF of US Letter pages:
    header, section blocks with their rows of bars, lyric and note lines and a footer on every page.
    Plain text is set in the embedded Roboto Medium; characters Roboto lacks are split off into runs
    of the face fontconfig picks for them, embedded when libharu can read it and drawn as outlines
    otherwise. One writer per export, message thread only.
*/
class SongSheetToPdf
{
public:
    SongSheetToPdf (SongSheetDataModel& model, SongSheetComponent& component, const SongSheetStyle& style);
    ~SongSheetToPdf();

    /** Writes the file (a name that does not end in ".pdf", in any case, gets that extension); an
        existing file is replaced only when the whole document was saved. False with `errorText`
        set on failure. */
    bool write (juce::File target, const SongSheetToPdfOptions& options);

    juce::String errorText;

    int getPageCount() const noexcept { return pageCount; }
    const juce::File& getWrittenFile() const noexcept { return writtenFile; }

    /** Splits text set in `font` into runs of Roboto and of the faces that show what Roboto lacks. */
    std::vector<PdfTextRun> splitIntoFontRuns (HPDF_Font font, const juce::String& text);

    /** Opens the written file with the desktop's default program; replaceable by tests. */
    std::function<void (const juce::File&)> openFile;

    /** Tests only: fallback faces are drawn as outlines even when libharu could embed them. */
    bool forceGlyphOutlines = false;

private:
    struct FontFiles;
    struct FaceRef
    {
        juce::String path;
        int index = -1;
    };

    // libharu calls and their status
    static void HPDF_STDCALL onLibraryError (HPDF_STATUS error, HPDF_STATUS detail, void* self);
    void check();
    void addPage();

    // text and shapes
    float measureText (HPDF_Font font, float size, const juce::String& text);
    void drawTextInBox (HPDF_Font font, float size, juce::Rectangle<float> box, const juce::String& text,
                        juce::Colour colour, int justification, bool shrinkToFit, bool clipToPage);
    void drawTextAt (HPDF_Font font, float size, juce::Point<float> point, const juce::String& text, juce::Colour colour);
    void strokeRect (juce::Rectangle<float> box, float width, juce::Colour colour, bool dashed);
    void fillRect (juce::Rectangle<float> box, juce::Colour colour);
    void drawLine (float x0, float y0, float x1, float y1, juce::Colour colour, float width);
    void drawRoundedRect (juce::Rectangle<float> box, float radius, float width, juce::Colour stroke, juce::Colour fill,
                          int corners);
    void setFill (juce::Colour c);
    void setStroke (juce::Colour c);

    // font runs
    PdfFallbackFont& getFallbackFont (const FaceRef& face, bool outlinesOnly);
    FaceRef fallbackFaceFor (juce::juce_wchar c);
    bool robotoHas (juce::juce_wchar c);
    float runWidth (float size, const PdfTextRun& run);
    float runsWidth (float size, const std::vector<PdfTextRun>& runs);
    void drawRuns (float size, const std::vector<PdfTextRun>& runs, float x, float y, float factor);
    void drawGlyphRun (float size, const PdfTextRun& run, float x, float y, float factor);
    void runMetrics (const std::vector<PdfTextRun>& runs, HPDF_Font font, float size, float& ascent, float& descent);

    // the sheet
    void drawHeader();
    void drawFooter();
    void startNewPage (int lastBlock, int firstBar, int rowTop);
    void drawSectionBlock (int blockIndex, int& numerator, int& denominator);
    void drawSectionLabel (const SongSheetSectionBlock& block, juce::Rectangle<float>& area);
    void drawStaff (juce::Rectangle<float> box, int lines, int closingKind);
    void drawTimeSignature (juce::Rectangle<float> box, const SongSheetBar& bar, bool withStaff);
    void drawBeatSlash (juce::Rectangle<float> box, bool filled);
    void drawSplitChord (const juce::String& label, juce::Rectangle<float> box, int keyIndex);
    void drawPageTextLines (int firstBlock, int lastBlock, int barLimit);
    void drawTextLine (const std::vector<SongSheetTextMarker>& lines, size_t index, HPDF_Font font, float size,
                       juce::Colour colour, float lineHeight, float rowPosition, juce::Range<float> band, int barLimit,
                       bool boxed, bool noteLine, int justification);
    void drawBoxedText (HPDF_Font font, float size, const juce::String& text, juce::Rectangle<float> box,
                        int justification, juce::Colour marker, bool noteLine);
    float barRowHeight() const;

    SongSheetDataModel& model;
    SongSheetComponent& component;
    const SongSheetStyle& style;
    SongSheetOptions options;

    float lineWidth = 0.5f, textScale = 0.7f, baseScaleY = 0.6f, scaleX = 0.6f, scaleY = 0.6f, yOffset = 0.0f;
    bool blackAndWhite = false, fitOnOnePage = false, openAfterWriting = false;
    juce::File targetFile, writtenFile;

    HPDF_Doc document = nullptr;
    HPDF_Page page = nullptr;
    HPDF_STATUS pendingError = 0, pendingDetail = 0;
    HPDF_Font chordPdfFont = nullptr, mergedSymbolPdfFont = nullptr, robotoPdfFont = nullptr, symbolPdfFont = nullptr,
              sectionPdfFont = nullptr, lyricPdfFont = nullptr, notePdfFont = nullptr, obliquePdfFont = nullptr;
    std::unique_ptr<FontFiles> fontFiles;

    std::map<juce::String, PdfFallbackFont> fallbackFonts;
    std::map<juce::juce_wchar, FaceRef> faceForCharacter;
    std::map<juce::juce_wchar, bool> robotoCoverage;

    juce::Rectangle<float> headerArea, pageArea;
    float pageWidth = 612.0f, pageHeight = 792.0f;
    int pageCount = 0, firstBlockOnPage = 0;
    int rowLastBar = -1;

    JUCE_DECLARE_NON_COPYABLE (SongSheetToPdf)
};
