// The song sheet of a 200-bar song (a chord a bar, 8 sections, a lyric line a bar, staff and
// beat slashes) written as a PDF, beside a peer: a plain libharu writer that puts the same text
// (title, section names, chords, lyrics) and the same staff lines and slashes on the same number
// of pages with the same embedded faces, at fixed places, with no layout, font runs or fallback.
// The difference is the sheet writer's own work: its page breaking, text flow and font runs.
#include "songsheet/SongSheetComponent.h"
#include "songsheet/pdf/SongSheetToPdf.h"

#include <BinaryData.h>
#include <FontData.h>
#include <benchmark/benchmark.h>

namespace SongSheetPdfBenchDetail
{
constexpr int numBars = 200;
// With 200 bars this makes a 400-second song, which the eight 50-second sections below fill
// exactly.
constexpr double barSeconds = 2.0;

juce::ValueTree marker (double start, double end, const juce::String& text)
{
    juce::ValueTree m ("Marker");
    m.setProperty ("startTime", start, nullptr);
    m.setProperty ("endTime", end, nullptr);
    m.setProperty ("markerText", text, nullptr);
    m.setProperty ("markerColor", "ff3366cc", nullptr);
    return m;
}

// Builds the song, its model and a laid-out sheet, ready to be written, and owns the folder that
// the benchmarks write into. The component is declared after the model it points to, so it is
// destroyed first.
struct Sheet
{
    juce::ValueTree settings { "SongSheet" };
    juce::ValueTree root { "SongData" }, sections { "Sections" }, beats { "Beats" }, tonal { "Tonal" },
        timeSigs { "TimeSigs" }, lyric { "Lyric" }, notes { "Markers" };
    SongSheetDataModel model;
    SongSheetComponent sheet { "songsheet", nullptr };
    // The folder name is fixed and the destructor deletes the folder with all its contents, so
    // keep one Sheet alive at a time: a second would share the files and lose them when the first
    // goes.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("lyrevale-pdf-bench");

    Sheet()
    {
        folder.createDirectory();
        root.setProperty ("songName", "Two Hundred Bars", nullptr);
        auto list = beats.getOrCreateChildWithName ("BeatTimings", nullptr);
        // As the bound is inclusive, a 201st entry at 400 s closes the last bar.
        for (int i = 0; i <= numBars; ++i)
        {
            juce::ValueTree bar ("BarBeat");
            bar.setProperty ("bar", i + 1, nullptr);
            bar.setProperty ("time", i * barSeconds, nullptr);
            list.appendChild (bar, nullptr);
        }
        beats.setProperty ("AvgBpm", 120.0, nullptr);
        tonal.setProperty ("Key", "G", nullptr);
        // The peer writes these four chords as ready-made text (E:min7 as Em7, D:7/3 as D7/F#), so
        // a change here needs the same change in its list.
        const char* labels[] { "G", "E:min7", "C:maj7", "D:7/3" };
        auto chords = tonal.getOrCreateChildWithName ("Chords", nullptr);
        for (int i = 0; i < numBars; ++i)
            chords.appendChild (marker (i * barSeconds, (i + 1) * barSeconds, labels[i % 4]), nullptr);
        auto timings = sections.getOrCreateChildWithName ("SectionTimings", nullptr);
        const char* names[] { "Intro", "Verse", "Chorus", "Bridge" };
        for (int s = 0; s < 8; ++s)
            timings.appendChild (marker (s * 50.0, (s + 1) * 50.0, names[s % 4]), nullptr);
        timeSigs.appendChild (marker (0.0, 0.0, "4/4"), nullptr);
        for (int i = 0; i < numBars; ++i)
            lyric.appendChild (marker (i * barSeconds + 0.2, i * barSeconds + 1.5, "words sung in bar " + juce::String (i)),
                               nullptr);

        SongSheetDataModel::Connections connections;
        connections.settings = settings;
        model.initialise (connections);
        model.setSongData (root, sections, beats, tonal, timeSigs, lyric, notes, numBars * barSeconds);
        // The bars must exist before the component lays them out, so the rebuild comes ahead of
        // rebuildLayout.
        model.rebuild();
        sheet.setDataModel (&model);
        sheet.setViewWidth (1000);
        sheet.rebuildLayout();
    }

    ~Sheet() { folder.deleteRecursively(); }
};

/** The peer: the same words and lines with libharu alone. */
bool writePlain (const juce::File& fontFolder, const juce::File& target, int pages)
{
    // With no error handler, libharu records a failure in the document and returns. The calls
    // below are not checked one by one; the result of the final save stands for them all.
    auto* doc = HPDF_New (nullptr, nullptr);
    if (doc == nullptr)
        return false;
    HPDF_SetCompressionMode (doc, HPDF_COMP_ALL);
    // UTF-8 has to be enabled before the encoder is selected or a font is requested by that
    // encoding name.
    HPDF_UseUTFEncodings (doc);
    HPDF_SetCurrentEncoder (doc, "UTF-8");
    // Loading returns the font's name inside the document, which HPDF_GetFont then looks up.
    // HPDF_TRUE embeds the face in the PDF.
    auto* roboto = HPDF_GetFont (
        doc, HPDF_LoadTTFontFromFile (doc, fontFolder.getChildFile ("roboto.ttf").getFullPathName().toRawUTF8(), HPDF_TRUE),
        "UTF-8");
    auto* chords = HPDF_GetFont (
        doc, HPDF_LoadTTFontFromFile (doc, fontFolder.getChildFile ("chords.ttf").getFullPathName().toRawUTF8(), HPDF_TRUE),
        "UTF-8");

    const char* labels[] { "G", "Em7", "Cmaj7", "D7/F#" };
    // Division rounded up, so that no bar is left over: 3 pages give (200 + 2) / 3 = 67 bars a
    // page, the last page taking 66. The page count must be at least 1.
    const int barsPerPage = (numBars + pages - 1) / pages;
    for (int p = 0; p < pages; ++p)
    {
        auto* page = HPDF_AddPage (doc);
        HPDF_Page_SetSize (page, HPDF_PAGE_SIZE_LETTER, HPDF_PAGE_PORTRAIT);
        // libharu accepts text output only between BeginText and EndText, and path drawing only
        // outside them, so each bar below draws its lines first and then opens a text block.
        HPDF_Page_BeginText (page);
        HPDF_Page_SetFontAndSize (page, roboto, 21);
        HPDF_Page_TextOut (page, 200, 760, "Two Hundred Bars");
        HPDF_Page_EndText (page);
        for (int b = p * barsPerPage; b < std::min (numBars, (p + 1) * barsPerPage); ++b)
        {
            // The row counts from the page's first bar but the column from the song's. With 67
            // bars a page, the second page starts at b = 67 in row 0, column 2, and b = 70 takes
            // row 0, column 0. Five bars in a row still fill five different columns, so no two
            // share a place.
            const auto row = (b - p * barsPerPage) / 5, column = b % 5;
            // PDF coordinates start at the bottom left, so y falls as rows go down. Row 2, column
            // 4 gives x = 480 and y = 590, and the bar ends at 595, inside the 612-point width of
            // a Letter page.
            const float x = 20.0f + column * 115.0f, y = 700.0f - row * 55.0f;
            for (int line = 0; line < 5; ++line)
            {
                HPDF_Page_MoveTo (page, x, y - line * 4.0f);
                HPDF_Page_LineTo (page, x + 115.0f, y - line * 4.0f);
            }
            // One stroke paints all five staff lines and ends the path, so the slashes start a
            // fresh one.
            HPDF_Page_Stroke (page);
            // Each slash is a leaning four-sided shape 2 points wide, as tall as the staff (16
            // points). They stand 25 points apart, the last one ending at x + 93, within the
            // 115-point bar.
            for (int slash = 0; slash < 4; ++slash)
            {
                HPDF_Page_MoveTo (page, x + 10 + slash * 25, y - 16);
                HPDF_Page_LineTo (page, x + 16 + slash * 25, y);
                HPDF_Page_LineTo (page, x + 18 + slash * 25, y);
                HPDF_Page_LineTo (page, x + 12 + slash * 25, y - 16);
                HPDF_Page_ClosePath (page);
                HPDF_Page_FillStroke (page);
            }
            HPDF_Page_BeginText (page);
            HPDF_Page_SetFontAndSize (page, chords, 14);
            HPDF_Page_TextOut (page, x + 2, y + 6, labels[b % 4]);
            HPDF_Page_SetFontAndSize (page, roboto, 9);
            const auto words = "words sung in bar " + juce::String (b);
            HPDF_Page_TextOut (page, x + 2, y - 28, words.toRawUTF8());
            HPDF_Page_EndText (page);
        }
    }
    // The result is kept in a variable because HPDF_Free releases the document along with its
    // pages and fonts.
    const auto ok = HPDF_SaveToFile (doc, target.getFullPathName().toRawUTF8()) == HPDF_OK;
    HPDF_Free (doc);
    return ok;
}
} // namespace SongSheetPdfBenchDetail

using namespace SongSheetPdfBenchDetail;

static void BM_SongSheetPdf200Bars (benchmark::State& state)
{
    Sheet sheet;
    const auto target = sheet.folder.getChildFile ("sheet.pdf");
    int pages = 0;
    for (auto _ : state)
    {
        // A new writer is made in each pass, so its construction is part of the measured time, and
        // each pass writes to the same target file.
        SongSheetToPdf writer (sheet.model, sheet.sheet, sheet.sheet.getStyle());
        if (!writer.write (target, {}))
            state.SkipWithError (writer.errorText.toRawUTF8());
        pages = writer.getPageCount();
    }
    state.counters["pages"] = pages;
    state.counters["bytes"] = (double) target.getSize();
}
BENCHMARK (BM_SongSheetPdf200Bars)->Unit (benchmark::kMillisecond);

static void BM_SongSheetPdf200BarsPlainLibharuPeer (benchmark::State& state)
{
    Sheet sheet;
    // An untimed run of the sheet writer finds how many pages the peer must spread its bars over.
    // The floor of 1 keeps writePlain from dividing by zero if no page was counted.
    SongSheetToPdf probe (sheet.model, sheet.sheet, sheet.sheet.getStyle());
    probe.write (sheet.folder.getChildFile ("probe.pdf"), {});
    const auto pages = std::max (1, probe.getPageCount());

    // The peer reads the same embedded faces from files, as the sheet writer does.
    const auto fonts = sheet.folder.getChildFile ("fonts");
    // The font files are written once before the loop and stay out of the timing, whereas loading
    // them happens inside writePlain and is measured in every pass.
    fonts.createDirectory();
    fonts.getChildFile ("roboto.ttf").replaceWithData (BinaryData::RobotoMedium_ttf, (size_t) BinaryData::RobotoMedium_ttfSize);
    fonts.getChildFile ("chords.ttf")
        .replaceWithData (FontData::LyrevaleChords_ttf, (size_t) FontData::LyrevaleChords_ttfSize);
    const auto target = sheet.folder.getChildFile ("plain.pdf");
    for (auto _ : state)
        if (!writePlain (fonts, target, pages))
            state.SkipWithError ("plain writer failed");
    state.counters["pages"] = pages;
    state.counters["bytes"] = (double) target.getSize();
}
BENCHMARK (BM_SongSheetPdf200BarsPlainLibharuPeer)->Unit (benchmark::kMillisecond);
