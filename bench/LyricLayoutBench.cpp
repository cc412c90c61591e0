// Laying out a 300-line lyric in the karaoke window's lyric view (600 px wide, 36 px font, with
// eight section badges), as a new set of lines or a new font or width does; it must stay within
// 5 ms. Its peer lays the same lines out with the framework's TextLayout at the same width, the
// other way of measuring wrapped text the program could have taken.
#include "QuietAppContext.h"
#include "document/AudioDataModel.h"
#include "document/Identifiers.h"
#include "document/SectionsDataModel.h"
#include "document/ViewAreaDataModel.h"
#include "library/LrcText.h"
#include "library/LyricDataModel.h"
#include "ui/library/LyricComponent.h"

#include <benchmark/benchmark.h>

namespace LyricLayoutBenchDetail
{
constexpr int numLines = 300;
constexpr int width = 600;

juce::String makeLine (int index)
{
    // Lines of three to twelve words, some long enough to wrap.
    static const char* const words[] { "love", "the", "river", "sings", "under", "a", "silver",
                                       "moon", "tonight", "and", "we", "remember" };
    juce::String line;
    for (int w = 0; w < 3 + index % 10; ++w)
        line << (w > 0 ? " " : "") << words[(index * 7 + w * 3) % 12];
    return line;
}

/** A 300-line lyric of 10 minutes with eight sections, in the lyric model and the view. */
struct LyricSong
{
    LyricSong()
    {
        context.store.add (lyrics);
        context.store.add (sections);
        context.store.add (viewArea);
        context.store.add (audio);
        viewArea.totalRange = juce::Range<double> (0.0, 600.0);
        juce::String lrc;
        for (int i = 0; i < numLines; ++i)
        {
            lrc << LrcText::formatTimeTag (i * 2.0) << makeLine (i) << "\n";
            texts.add (makeLine (i));
        }
        lyrics.parseLrc (lrc, 600.0);

        juce::ValueTree sectionsTree (IDs::Sections), timings (IDs::SectionTimings);
        for (int s = 0; s < 8; ++s)
        {
            juce::ValueTree section (IDs::Marker);
            section.setProperty (IDs::startTime, s * 75.0f, nullptr);
            section.setProperty (IDs::endTime, s * 75.0f + 75.0f, nullptr);
            section.setProperty (IDs::markerText, "Verse " + juce::String (s + 1), nullptr);
            section.setProperty (IDs::markerColor, "0xff4080c0", nullptr);
            timings.appendChild (section, nullptr);
        }
        sectionsTree.appendChild (timings, nullptr);
        sections.setTree (sectionsTree, nullptr);

        view = std::make_unique<LyricComponent> (lyrics, &sections);
        view->setBounds (0, 0, width, 700);
    }

    QuietAppContext context;
    ViewAreaDataModel viewArea { juce::ValueTree (IDs::WaveView) };
    AudioDataModel audio { juce::ValueTree (IDs::AudioData) };
    LyricDataModel lyrics;
    SectionsDataModel sections;
    juce::StringArray texts;
    std::unique_ptr<LyricComponent> view;
};
} // namespace LyricLayoutBenchDetail

static void BM_LyricViewLayoutOf300Lines (benchmark::State& state)
{
    LyricLayoutBenchDetail::LyricSong song;
    const std::vector<juce::Colour> colours ((size_t) LyricLayoutBenchDetail::numLines, juce::Colours::white);

    for (auto _ : state)
    {
        // setLines lays the lines out and places the badges afresh.
        song.view->setLines (song.texts, colours);
        benchmark::DoNotOptimize (song.view->getLines().back().baseline);
    }

    state.counters["badges"] = (double) song.view->getBadges().size();
}

static void BM_TextLayoutOfTheSame300Lines (benchmark::State& state)
{
    LyricLayoutBenchDetail::LyricSong song;
    const juce::Font font (36.0f);

    for (auto _ : state)
    {
        float total = 0.0f;
        for (const auto& text : song.texts)
        {
            juce::AttributedString attributed (text);
            attributed.setFont (font);
            attributed.setJustification (juce::Justification::centred);
            juce::TextLayout layout;
            layout.createLayout (attributed, (float) (LyricLayoutBenchDetail::width - 10));
            total += layout.getHeight();
        }
        benchmark::DoNotOptimize (total);
    }
}

BENCHMARK (BM_LyricViewLayoutOf300Lines)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TextLayoutOfTheSame300Lines)->Unit (benchmark::kMillisecond);
