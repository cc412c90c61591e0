#pragma once

#include "document/AudioDataModelInterface.h"
#include "document/MusicTrackInfo.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <vector>

class AudioDataModel;

/** The tag information of the open song: title, artist, album and the cover with its thumbnail and
    colours, as one MusicTrackInfo record.

    It follows the audio model: when the song's audio file changes it reads that file's tags, lets the
    song's own title, album and artist override them, installs a marker colour palette taken from the
    cover and tells its listeners. It keeps nothing in the song file; the song's texts live in the
    song's root and are kept by the song document. The application registers one instance as
    "SongInfo". Message thread only.
*/
class SongInfoDataModel : private juce::ValueTree::Listener, public AudioDataModelInterface::Listener
{
public:
    static constexpr const char* storeName = "SongInfo";

    /** Height in pixels of the open song's cover thumbnail. */
    static constexpr int thumbnailHeight = 102;

    /** Dominant colours of the cover taken for the marker palette, at most. */
    static constexpr int maxPaletteColours = 30;

    struct Listener
    {
        virtual ~Listener() = default;

        /** The record was read again or its texts changed; read it with getTrackInfo (may be null). */
        virtual void songInfoChanged (SongInfoDataModel& model) { juce::ignoreUnused (model); }
    };

    SongInfoDataModel();
    ~SongInfoDataModel() override;

    /** Follows the store's "Audio" model, once; throws the store's error when it is not registered. */
    void connectModels();

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** The song's audio file changed: another file than the current one is read; the same one is not. */
    void primaryAudioFileChanged (const juce::String& newFileName) override;

    /** Reads the record of the current file again (a missing file gives none) and tells the listeners. */
    void loadSongInfo();

    /** Puts the song's title, album and artist (also empty ones) into the record, when there is one,
        and tells the listeners.
    */
    void setSongInfo (const juce::String& title, const juce::String& album, const juce::String& artist);

    /** Installs the marker palette of the record's cover again (after the look-and-feel changed). */
    void deriveArtworkColours();

    /** The marker palette taken from a cover thumbnail: up to 30 dominant colours, dark ones brightened
        and near-white ones darkened; empty for an invalid image or one without opaque pixels.
    */
    static std::vector<juce::Colour> makeArtworkPalette (const juce::Image& thumbnail);

    /** Lets the user edit the shown song's title, album and artist in the "Song Information" dialog; OK
        stores all three in that song when it is still the one shown (otherwise a notice says they were
        not stored). `onClose`, when given, gets the result (1 for OK) and the three texts, also when
        cancelled. Needs a shown song; without one nothing is shown.
    */
    static void ShowSongInfoDialog (std::function<void (int result, const juce::String& title,
                                                        const juce::String& album, const juce::String& artist)>
                                        onClose);

    std::shared_ptr<MusicTrackInfo> getTrackInfo() const noexcept { return trackInfo; }
    const juce::File& getCurrentFile() const noexcept { return currentFile; }

    juce::ValueTree state;

private:
    void notifyListeners();

    juce::ListenerList<Listener> listeners;
    juce::File currentFile;
    std::shared_ptr<MusicTrackInfo> trackInfo;
    juce::WeakReference<AudioDataModel> audioModel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongInfoDataModel)
};
