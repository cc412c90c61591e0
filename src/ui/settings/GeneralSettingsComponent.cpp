/*
 * Shows the general settings as a scrolling list of rows built from one table, and writes them
 * back on request. The constructor reads each stored setting into a juce::Value of the component's
 * own, and buildRows binds an editor to each of these values, so edits stay in the component until
 * applySettings copies them into the settings. A change of stem format is the one edit that acts
 * at once: it resets the quality and rebuilds the rows. The values have to be filled before the
 * rows are built, since every row looks its value up by key.
 */
#include "ui/settings/GeneralSettingsComponent.h"

#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "document/UserDialogs.h"
#include "settings/AppSettings.h"
#include "ui/controls/ExportAudioDialog.h"
#include "ui/settings/FilePathPropertyComponent.h"
#include "ui/widgets/LabelPropertyComponent.h"

namespace general_settings_detail
{
using Row = GeneralSettingsComponent::Row;
using Editor = GeneralSettingsComponent::Editor;

juce::Array<juce::var> values (std::initializer_list<juce::var> list)
{
    return juce::Array<juce::var> (list);
}

// Each entry gives group, label, editor, key, whether the setting lives in uiState, the value used
// when none is stored, the option texts, their stored values and the help. Texts and stored values
// pair up by position: the chord notations "Normal", "Roman" and "Nashville" go with 0, 2 and 1,
// so choosing "Roman" stores 2. A new row appears from the table alone, but it is saved only once
// applySettings writes its key too.
std::vector<Row> makeRows()
{
    // Entries of one group have to stay next to each other, because buildRows adds a heading
    // whenever the group differs from the row before. The order here is the order on screen.
    const auto* paths = "File Paths";
    const auto* save = "File/Save Options";
    const auto* view = "Waveform View";
    const auto* other = "Other";
    const auto* actions = "UI Actions";
    // Path rows have an empty fallback instead of one of these, so they are blank when there are
    // no settings to read.
    const juce::var yes (true), no (false);

    // One entry per row of the table.
    // clang-format off
    return {
        { paths, "Song Path", Editor::path, IDs::SongDir, false, {}, {}, {},
          "Set this to the directory you want to save your Lyrevale (.song) files to." },
        { paths, "Audio Path", Editor::path, IDs::AudioDir, false, {}, {}, {},
          "Set this to the directory that contains all your music audio files." },
        { paths, "Other Audio Path", Editor::path, IDs::OtherDir, false, {}, {}, {},
          "This can be set to another directory that contains audio files. The File Browser (in the side pane) "
          "will display this directory when it's 'Other' button is activated." },
        { paths, "Playlist Path", Editor::path, IDs::PlaylistDir, false, {}, {}, {},
          "Set this to the directory you want to save your Lyrevale Playlist (.lvpl) files to." },
        { paths, "Stem Cache Path", Editor::path, IDs::StemCacheDir, false, {}, {}, {},
          "This is the directory where you want the generated Stem audio files to be saved." },

        { save, "Save Stems to Song project", Editor::toggle, IDs::SaveStemsToSongFolder, false, no, {}, {},
          "If checked, then Stems will be saved to the song's project folder; otherwise, stems will be saved to "
          "the 'Stem Cache Path' set above. If checked, any Stems saved to the 'Stem Cache Path' will "
          "automatically be migrated to the song song's folder when the file is opened." },
        { save, "Copy audio to Song project", Editor::toggle, IDs::CopyAudioToSongFolder, false, no, {}, {},
          "If checked, the audio file will be copied to the song's project folder. This helps keep the song file "
          "completely self contained. Your original audio file still exists where it currently is." },
        { save, "Cache video audio in Song project", Editor::toggle, IDs::CacheExtractedVideoAudio, false, yes, {},
          {},
          "If checked, audio extracted from a video will be saved in the song's project folder for faster loading "
          "and to keep the song usable if the original video is unavailable. If unchecked, new extracted audio "
          "will not be cached; projects without cached audio will re-extract it from the original video whenever "
          "needed. Existing cached audio remains in use and is not deleted." },
        { save, "Stem save format", Editor::choice, IDs::StemAudioFormat, false, "flac", { "flac", "ogg", "wav" },
          values ({ "flac", "ogg", "wav" }),
          "Select the format to use when saving stem files:\n  Flac: lossless, smaller than wav\n  Ogg: lossy but "
          "small\n  Wav: lossless but larger than flac\n" },
        { save, "Stem save Quality", Editor::choice, IDs::StemFormatQ, false, 5, {}, {},
          "Select the quality for the audio format (not valid for all audio formats)\n" },
        { save, "Songs mirror audio dir", Editor::toggle, IDs::MirrorAudioDirForSongs, true, yes, {}, {},
          "When saving new songs, if this is checked, the song will be saved into a directory named the same as "
          "the directory the audio file is in. This helps to keep song files a little more organized." },

        { view, "Zoom Reference Point", Editor::choice, IDs::ZoomRefPt, true, 3,
          { "Playhead", "View Left", "View Middle", "Mouse" }, values ({ 0, 1, 2, 3 }),
          "When zooming the wave form:\n  Playhead: keep the area at the playhead in the same position\n  View "
          "Left: keep the leftmost visible part of waveform at same position\n  View Middle: keep the middle part "
          "of waveform at same position\n  Mouse: keep the time under the mouse in the same position" },
        { view, "Mouse Wheel Action", Editor::choice, IDs::MouseWheelAction, true, 1, { "Zoom", "Scroll" },
          values ({ 0, 1 }), "This determines what happens when the mouse wheel is moved." },
        { view, "Reverse mouse wheel", Editor::toggle, IDs::ReverseMouseWheel, false, no, {}, {},
          "Select this option to reverse the direction when scrolling with the mouse wheel." },
        { view, "Auto Scroll", Editor::choice, IDs::AutoScroll, true, 1,
          { "Jump when near right edge", "Continuous Scrolling", "Don't" }, values ({ 1, 2, 0 }),
          "As the playhead moves across the wave form, select how you want the waveform to scroll:\n  Jump    : "
          "Scroll the waveform when the play head is about to go out of view\n  Continuous Scrolling: Keep the "
          "play head fixed and scroll the waveform under it\n  Don't   : if the playhead is moves out of view, "
          "don't bother to keep it in view\n" },
        { view, "Use OpenGL", Editor::toggle, IDs::UseOpenGL, false, no, {}, {},
          "Use OpenGL for rendering. You probably want to use this option when Auto Scroll is set to 'Playhead "
          "Centered' unless you experience rendering issues." },

        { other, "Prompt to Save song", Editor::toggle, IDs::PromptToSave, false, yes, {}, {},
          "Select this option to be PROMPTED to save the current song if changes have been made.\n\nIf this is "
          "not checked and you've made changes, YOU need to explicitly save the document." },
        { other, "Load Last Saved Song", Editor::toggle, IDs::LoadLastSong, false, yes, {}, {},
          "Select this option to automatically load the last saved song when Lyrevale is started." },
        { other, "Auto Adjust Pitch", Editor::toggle, IDs::AutoPitchNewSongs, false, yes, {}, {},
          "Select to always adjust a song's tuning to A440 (same as clicking the 'Auto Pitch' button." },
        { other, "Auto Download Lyrics", Editor::toggle, IDs::DownloadLyrics, false, no, {}, {},
          "Select this option to automatically try to find and download lyrics." },
        { other, "Chord Notation", Editor::choice, IDs::ChordNotationFormat, false, 0,
          { "Normal", "Roman", "Nashville" }, values ({ 0, 2, 1 }),
          "Determines the default notation format used to display chord names on the Chord track for new songs." },
        { other, "Default Snap Setting", Editor::choice, IDs::DefaultSnapSetting, false, 1,
          { "None", "Auto", "Bar", "Half note", "Beat", "1/8", "1/16", "1/32", "1/64", "1/128", "1/2 Triplet",
            "1/4 Triplet", "1/8 Triplet", "1/16 Triplet", "1/32 Triplet", "1/64 Triplet", "Bar if close" },
          values ({ 0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 5 }),
          "Determines the initial snap setting for new songs. Existing songs keep their saved snap setting." },
        { other, "Sections show num bars", Editor::toggle, IDs::ShowNumBarsInSection, false, yes, {}, {},
          "Select this option to display the number of bars in a section in the top-left corner of the section "
          "marker." },
        { other, "Track UI Height", Editor::choice, IDs::MarkerTracksScaleFactor, false, 1.0,
          { "normal", "a bit bigger", "bigger", "even bigger" }, values ({ 1.0, 1.3, 1.6, 2.0 }),
          "Use to change the height of the various marker tracks" },
        { other, "Bottom Panel UI Height", Editor::choice, IDs::BottomPanelScaleFactor, false, 1.0,
          { "normal", "a bit bigger", "bigger" }, values ({ 1.0, 1.2, 1.5 }),
          "Use to change the height of the bottom panel" },
        { other, "Use NVIDIA GPU for stem separation", Editor::toggle, IDs::UseGpu, false, no, {}, {},
          "Uses the GPU when the NVIDIA runtime is available. Otherwise uses the CPU." },

        { actions, "On Audio/Song Loaded", Editor::choice, IDs::OnAudioSongLoadedShowTab, false, 1,
          { "Do nothing", "Show Song Info tab" }, values ({ 0, 1 }),
          "This determines what happens when an audio or song file has been loaded." },
        { actions, "On Audio/Song Loaded Start Playing", Editor::toggle, IDs::OnAudioSongLoadedStartPlaying, false,
          yes, {}, {},
          "When an audio or song file has been loaded, do you want to have it start playing immediately. This "
          "applies to new songs only; if the song has a saved position, then playback will not immediately start." },
        { actions, "On Playlist Loaded", Editor::choice, IDs::OnPlaylistLoadedShowTab, false, 1,
          { "Do nothing", "Show Playlist tab" }, values ({ 0, 1 }),
          "This determines what happens after a playlist in the Browser is double-clicked and loaded." },
    };
    // clang-format on
}

// Gives null when there is no application context or the context has no settings; the constructor
// then fills the rows with the table's fallback values.
AppSettings* findSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}

// The option's own value when the stored one means it (a number read back from the settings file
// arrives as text, a scale factor as a float), so the choice shows it; otherwise the stored value.
juce::var matchOption (const Row& row, const juce::var& stored)
{
    // The text "3" matches the option 3 and comes back as the number. A factor of 1.3 kept as a
    // float differs from the double 1.3 by about 0.00000005, well inside the tolerance. The
    // quality row has no stored values in the table, so its value passes through untouched.
    for (const auto& option : row.storedValues)
    {
        // Empty text converts to 0 and would pass for an option of 0, hence the test that there is
        // some text. String options have to match exactly, including case.
        if (option.isString() ? option.toString() == stored.toString()
                              : std::abs ((double) option - (double) stored) < 1.0e-4 && stored.toString().isNotEmpty())
            return option;
    }
    // A value that fits no option is kept, not replaced by a default.
    return stored;
}

// Keys with a getter are read through it, so the row shows what the settings object reports and
// not the raw property. The remaining keys come straight from one of the two property trees.
juce::var readStored (AppSettings& settings, const Row& row)
{
    if (row.key == IDs::SongDir)
        return settings.getSongDir().getFullPathName();
    if (row.key == IDs::AudioDir)
        return settings.getAudioDir().getFullPathName();
    if (row.key == IDs::OtherDir)
        return settings.getOtherDir().getFullPathName();
    if (row.key == IDs::PlaylistDir)
        return settings.getPlaylistDir().getFullPathName();
    if (row.key == IDs::StemCacheDir)
        return settings.getStemCacheDir().getFullPathName(); // the stored folder, or the default one in its place
    if (row.key == IDs::ZoomRefPt)
        return settings.getZoomRefPt();
    if (row.key == IDs::AutoScroll)
        return settings.getAutoScroll();
    if (row.key == IDs::MouseWheelAction)
        return settings.getMouseWheelAction();
    if (row.key == IDs::ChordNotationFormat)
        return settings.getChordNotationFormat();

    // Of the table's uiState rows, the zoom, scroll and wheel settings have been answered by their
    // getters above, which leaves "Songs mirror audio dir" as the one row for which the flag picks
    // the tree here.
    const auto& tree = row.inUiState ? settings.uiState : settings.appSettings;
    // The fallback applies only when the property is absent; a stored empty value is returned as
    // it is.
    const auto stored = tree.getProperty (row.key, row.missingValue);
    // A flag read back as the text "1" or "0" becomes a real bool here, so that the toggle starts
    // from a bool whichever form was stored.
    if (row.editor == Editor::toggle)
        return (bool) stored;
    return stored;
}
} // namespace general_settings_detail

// The table is built on the first call and kept, so references to its rows stay valid. It holds
// the untranslated texts; translation happens when the rows are built.
const std::vector<GeneralSettingsComponent::Row>& GeneralSettingsComponent::getRows()
{
    static const auto rows = general_settings_detail::makeRows();
    return rows;
}

// The result is a position in the quality options of that format, not a bit rate or other unit.
// Case and leading dots do not matter: ".FLAC" gives 5 and "ogg" gives 9, while "wav" and unknown
// names give 0. The table's fallback quality of 5 belongs to its fallback format, "flac", so the
// two should change together.
int GeneralSettingsComponent::getDefaultQualityOptionIndex (const juce::String& format)
{
    const auto name = format.trimCharactersAtStart (".");
    if (name.equalsIgnoreCase ("flac"))
        return 5;
    if (name.equalsIgnoreCase ("ogg"))
        return 9;
    return 0;
}

GeneralSettingsComponent::GeneralSettingsComponent()
    : group (TRANS ("General Settings"))
{
    auto* settings = general_settings_detail::findSettings();
    for (const auto& row : getRows())
    {
        // Without settings the fallback goes through the same option matching as a stored value.
        auto stored = settings != nullptr ? general_settings_detail::readStored (*settings, row) : row.missingValue;
        if (row.editor == Editor::choice)
            stored = general_settings_detail::matchOption (row, stored);
        // This gives the entry a source of its own, which the rows will share. Replacing an entry
        // after buildRows would leave its editor tied to the old source; later changes therefore
        // assign a plain value through the existing one.
        values[row.key.toString()] = juce::Value (stored);
    }

    group.setSize (600, 590);
    // The group is a member, so the viewport is told not to delete it.
    viewport.setViewedComponent (&group, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    buildRows();
    // Listening starts once the stored values are in place, so that only later format changes
    // reset the quality.
    getValue (IDs::StemAudioFormat).addListener (this);
    // Setting the size triggers resized, which lays out the rows; they and the viewport have to
    // exist by then.
    setSize (400, 400);
}

GeneralSettingsComponent::~GeneralSettingsComponent()
{
    getValue (IDs::StemAudioFormat).removeListener (this);
    // Makes the viewport let go of the group while both members are still alive.
    viewport.setViewedComponent (nullptr, false);
}

// The key has to belong to a row of the table; the assertion checks this in debug builds only.
// Assigning a plain value through the returned reference reaches the row's editor as well.
juce::Value& GeneralSettingsComponent::getValue (const juce::Identifier& key)
{
    auto found = values.find (key.toString());
    jassert (found != values.end());
    return found->second;
}

// The label is compared with the component's name, which is the translated text. Headings are
// skipped, and the first match wins. Since buildRows creates new components, the pointer should
// not be kept across a change of stem format.
juce::PropertyComponent* GeneralSettingsComponent::findRow (const juce::String& label) const
{
    for (int i = 0; i < group.getNumRows(); ++i)
        if (auto* row = group.getRow (i);
            dynamic_cast<LabelPropertyComponent*> (row) == nullptr && row->getName() == label)
            return row;
    return nullptr;
}

void GeneralSettingsComponent::buildRows()
{
    PropertyListBuilder list;
    const char* currentGroup = nullptr;

    for (const auto& row : getRows())
    {
        // The group names are compared by content, since two equal literals need not share an
        // address.
        if (currentGroup == nullptr || juce::String (currentGroup) != row.group)
        {
            currentGroup = row.group;
            list.add (new LabelPropertyComponent (TRANS (row.group), 25, true, juce::Font (16.0f, juce::Font::bold),
                                                  juce::Justification::centredLeft));
        }

        // A copied juce::Value refers to the same source, so the editor changes the entry in the
        // component's own values directly.
        auto value = getValue (row.key);
        const auto label = TRANS (row.label);
        juce::PropertyComponent* component = nullptr;

        switch (row.editor)
        {
            case Editor::path:
                // Folder mode with no base folder: a dropped file stands for the folder it is in,
                // and the full path is shown, which is what applySettings accepts.
                component = new FilePathPropertyComponent (value, label, true, "*", {}, false);
                break;
            case Editor::toggle:
                component = new juce::BooleanPropertyComponent (value, label, {});
                break;
            case Editor::choice:
            {
                auto options = row.options;
                auto stored = row.storedValues;
                // The quality choices depend on the format currently selected, which is why they
                // are not in the table and the rows are rebuilt when the format changes.
                if (row.key == IDs::StemFormatQ)
                {
                    options = ExportAudioDialog::getQualityOptions (getValue (IDs::StemAudioFormat).toString());
                    // This continue belongs to the loop over the rows, not to the switch: a format
                    // without quality options gets no quality row, and the null component is never
                    // used below.
                    if (options.isEmpty())
                        continue;
                    // The stored value of a quality is its position: three options are stored as
                    // 0, 1 and 2. This is the same numbering that getDefaultQualityOptionIndex
                    // returns.
                    for (int i = 0; i < options.size(); ++i)
                        stored.add (i);
                }
                component = new juce::ChoicePropertyComponent (value, label, options, stored);
                break;
            }
        }

        component->setTooltip (TRANS (row.help));
        list.add (component);
    }

    group.setProperties (list);
}

// JUCE delivers this after the change and not from inside it, so the format row that caused it can
// be replaced here.
void GeneralSettingsComponent::valueChanged (juce::Value&)
{
    // Only the format is listened to: a new format starts at its own default quality.
    auto& quality = getValue (IDs::StemFormatQ);
    // Set before the rows are rebuilt, so that the new quality row opens on it. Going from flac to
    // ogg moves the quality to 9, and a quality picked by hand for the old format is not
    // remembered.
    quality = getDefaultQualityOptionIndex (getValue (IDs::StemAudioFormat).toString());
    buildRows();
    // The rebuilt rows have no bounds until they are laid out.
    resized();
}

void GeneralSettingsComponent::applySettings (AppSettings& settings)
{
    // Writes a property directly, without undo, into appSettings unless told otherwise. Settings
    // that have a setter go through it below.
    auto plain = [&] (const juce::Identifier& key, const juce::var& value, bool inUiState = false)
    { (inUiState ? settings.uiState : settings.appSettings).setProperty (key, value, nullptr); };
    auto flag = [&] (const juce::Identifier& key) { return (bool) getValue (key).getValue(); };
    auto number = [&] (const juce::Identifier& key) { return (int) getValue (key).getValue(); };
    auto text = [&] (const juce::Identifier& key) { return getValue (key).toString(); };

    // A folder typed as something other than a full path would be stored but never used (the
    // program falls back to the default folder): it is refused, and the folder in use kept.
    juce::StringArray refusedFolders;
    // An empty path is accepted and stored, which clears the setting. "Music/Songs" is not
    // absolute, so nothing is written for it and its label and text are collected for the notice
    // at the end.
    auto folder = [&] (const juce::Identifier& key)
    {
        const auto path = text (key);
        if (path.isEmpty() || juce::File::isAbsolutePath (path))
        {
            plain (key, path);
            return;
        }
        // The table is searched for the label, so that the notice names the folder as the user
        // sees it.
        for (const auto& row : getRows())
            if (row.key == key)
                refusedFolders.add (TRANS (row.label) + ": " + path);
    };

    for (const auto* key : { &IDs::AudioDir, &IDs::SongDir, &IDs::PlaylistDir, &IDs::OtherDir })
        folder (*key);
    for (const auto* key : { &IDs::UseOpenGL, &IDs::PromptToSave, &IDs::LoadLastSong,
                             &IDs::AutoPitchNewSongs, &IDs::DownloadLyrics })
        plain (*key, flag (*key));
    settings.setChordNotationFormat (number (IDs::ChordNotationFormat));
    plain (IDs::DefaultSnapSetting, number (IDs::DefaultSnapSetting));
    settings.setShowNumBarsInSection (flag (IDs::ShowNumBarsInSection));
    settings.setUseGpu (flag (IDs::UseGpu));
    for (const auto* key : { &IDs::SaveStemsToSongFolder, &IDs::CopyAudioToSongFolder, &IDs::CacheExtractedVideoAudio })
        plain (*key, flag (*key));
    folder (IDs::StemCacheDir);
    // Format and quality are handed over together, because the quality number has a meaning only
    // within its format.
    settings.setStemAudioFormat (text (IDs::StemAudioFormat), number (IDs::StemFormatQ));
    // The factor is narrowed to a float here, which is why matchOption compares with a tolerance
    // when the setting is read again.
    settings.setMarkerTracksScaleFactor ((float) (double) getValue (IDs::MarkerTracksScaleFactor).getValue());
    settings.setBottomPanelScaleFactor ((float) (double) getValue (IDs::BottomPanelScaleFactor).getValue());
    // The last argument has to agree with the row's uiState flag in the table; otherwise the
    // setting would be written to one tree and read from the other.
    plain (IDs::MirrorAudioDirForSongs, flag (IDs::MirrorAudioDirForSongs), true);
    settings.setAutoScroll (number (IDs::AutoScroll));
    settings.setZoomRefPt (number (IDs::ZoomRefPt));
    settings.setMouseWheelAction (number (IDs::MouseWheelAction));
    plain (IDs::ReverseMouseWheel, flag (IDs::ReverseMouseWheel));
    // The choice holds 0 or 1 but is stored as a bool. On the next reading matchOption turns true
    // back into the option 1, "Show Song Info tab", and false into 0. The playlist choice below
    // works the same way.
    plain (IDs::OnAudioSongLoadedShowTab, (bool) number (IDs::OnAudioSongLoadedShowTab));
    plain (IDs::OnAudioSongLoadedStartPlaying, flag (IDs::OnAudioSongLoadedStartPlaying));
    plain (IDs::OnPlaylistLoadedShowTab, (bool) number (IDs::OnPlaylistLoadedShowTab));

    // One notice covers all refused folders and comes last, when the other settings have already
    // been written. The refused text stays in its row, where it can be corrected.
    if (!refusedFolders.isEmpty())
        getUserDialogs().showNotice (TRANS ("Folders not changed"),
                                     TRANS ("A folder has to be given as a full path. These were not changed; the "
                                            "folders in use are kept:") +
                                         "\n\n" + refusedFolders.joinIntoString ("\n"),
                                     TRANS ("OK"));
}

void GeneralSettingsComponent::resized()
{
    // Laying the rows out puts the group back at the viewport's top: the place the user scrolled to
    // is kept (as far as the new content still reaches).
    const auto scrolledTo = viewport.getViewPosition();
    viewport.setBounds (getLocalBounds());
    // The rows end 10 pixels short of the right edge: a component 400 wide gives them 390.
    group.layoutRows (getLocalBounds().withTrimmedRight (10));
    viewport.setViewPosition (scrolledTo);
}
