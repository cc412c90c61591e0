// Applying a colour theme to the full main window, with its menu bar: the theme text merged into the
// theme tree, the colours handed to the look-and-feel (every derived id), the look-and-feel change sent
// through every window, and one complete repaint of the main window into an image, alternating between
// a dark and a light built-in theme. It needs a display (xvfb-run) for the window.
#include "app/MainMenuModel.h"
#include "app/MainWindow.h"
#include "document/NotesDataModel.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/BeatsDataModel.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "QuietAppContext.h"

#include <BinaryData.h>
#include <benchmark/benchmark.h>

namespace theme_apply_bench
{
struct NoRecentFiles : MainMenuModel::Host
{
    juce::RecentlyOpenedFilesList* getRecentFiles() override { return &recent; }
    void openRecentFile (int) override {}
    juce::RecentlyOpenedFilesList recent;
};

/** A built-in theme's text, read from the embedded archive. */
juce::String builtInTheme (const juce::String& name)
{
    juce::MemoryInputStream data (BinaryData::themes_zip, (size_t) BinaryData::themes_zipSize, false);
    juce::ZipFile archive (data);
    const int index = archive.getIndexOfFileName ("themes/" + name + ".theme");
    std::unique_ptr<juce::InputStream> stream (index >= 0 ? archive.createStreamForEntry (index) : nullptr);
    return stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
}

void ApplyThemeToMainWindow (benchmark::State& state)
{
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        QuietAppContext context;
        TransportModel transport;
        BeatsDataModel beats;
        ViewAreaDataModel viewArea;
        NotesDataModel notes;
        context.store.add (transport);
        context.store.add (beats);
        context.store.add (viewArea);
        context.store.add (notes);

        juce::ApplicationCommandManager commands;
        NoRecentFiles host;
        MainMenuModel menu (commands, host);
        MainWindow window ("Lyrevale Pro 5", commands, nullptr, &menu);
        window.setBounds (0, 0, 1280, 720);
        context.mainWindow = &window;

        AppTheme theme (true);
        const juce::String texts[] = { builtInTheme ("Prism"), builtInTheme ("Lights") };
        int next = 0;

        for (auto _ : state)
        {
            const auto& text = texts[next];
            next = 1 - next;
            theme.loadFromXmlText (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
            auto image = window.createComponentSnapshot (window.getLocalBounds());
            benchmark::DoNotOptimize (image);
        }

        context.mainWindow = nullptr;
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
BENCHMARK (ApplyThemeToMainWindow)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace theme_apply_bench
