#pragma once

#include "document/TransportModel.h"
#include "library/PlaylistsDataModel.h"
#include "ui/library/PlaylistHeader.h"
#include "ui/widgets/ExtListbox.h"
#include "ui/widgets/ExtListboxItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PlaylistComponent;
class ProgressGaugeGuiAttachment;

/** The toolbar of the playlist panel: previous and next (or "Random Next" in random order), the
    auto-advance and random-order switches. The buttons invoke the playlist commands.
*/
class PlaylistToolbar : public juce::Component
{
public:
    explicit PlaylistToolbar (PlaylistsDataModel& model);

    void setAutoAdvanceDisplay (bool on);
    void setRandomizeDisplay (bool on);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton randomNextButton { "Random Next" }, advanceButton { "Adv: Off" }, randomButton { "Rand: Off" };
    std::unique_ptr<juce::Button> previousButton, nextButton;

private:
    PlaylistsDataModel& model;
};

/** The rows of the playlist list: one "item" per playlist row with its song file ("SongFile") and
    whether the song was made from a video ("IsVideoBacked").
*/
class PlaylistExtListboxData : public ExtListboxContentData, private TransportModel::Listener
{
public:
    PlaylistExtListboxData (PlaylistComponent& owner, TransportModel* transport);
    ~PlaylistExtListboxData() override;

    /** Rebuilds the rows from a playlist (or none). */
    void setPlaylist (std::shared_ptr<Playlist> playlist);

    juce::var getDragSourceDescription() const override { return "songFiles"; }
    ExtListboxItem* createRowComponent (int row, ExtListbox& list) override;
    void addPopupMenuItems (juce::PopupMenu& menu, const juce::SparseSet<int>& selectedRows) override;
    bool performPopupMenuItem (int menuResult, const juce::SparseSet<int>& selectedRows) override;
    void rowDoubleClicked (int row, const juce::MouseEvent& e) override;
    void paintRowContent (int row, juce::Graphics& g, juce::Rectangle<int> area, ExtListboxItem& item) override;

    bool stopped = false;

    /** The song files of rows, in their order. */
    std::vector<juce::File> getSongFiles (const juce::SparseSet<int>& rows) const;

private:
    void playStateChanged (int newState) override;

    PlaylistComponent& owner;
    TransportModel* transport = nullptr;
    std::shared_ptr<Playlist> playlist;
    std::vector<std::shared_ptr<Playlist>> recentPlaylists;
};

/** The side panel's "Playlist" page: the active playlist's header, the toolbar and the list of its
    songs. The list mirrors the playlist: dragging, deleting (and undoing either) and the row menu edit
    the list, and each edit is carried into the playlist and saved at once. Clicking a row's cover
    plays it (as played from the playlist, so auto-advance goes on after it); double-clicking a row
    opens its song without playing it. Message thread only.
*/
class PlaylistComponent : public juce::Component,
                          private PlaylistsDataModel::Listener,
                          private Playlist::Listener,
                          private juce::ValueTree::Listener
{
public:
    PlaylistComponent (PlaylistsDataModel& model, TransportModel* transport);
    ~PlaylistComponent() override;

    /** Plays (or only opens) a row; true when its song is open. */
    bool playRow (int row, bool autoplay, bool fromPlaylist);

    /** Opens a row's song, playing it with `autoplay`, as not played from the playlist. */
    void openRow (int row, bool autoplay);

    /** A click on a row's cover: plays that row, or toggles play and pause of the current row. */
    void coverClicked (int row);

    /** The row of the song this panel started, -1 for none. */
    int getCurrentRow() const;

    /** Where a row's cover is drawn, in the row component's coordinates. */
    static juce::Rectangle<int> getCoverArea (juce::Rectangle<int> rowBounds);

    PlaylistsDataModel& getModel() noexcept { return model; }
    const std::shared_ptr<Playlist>& getPlaylist() const noexcept { return playlist; }
    ExtListbox& getList() noexcept { return holder.getListbox(); }
    PlaylistHeader& getHeader() noexcept { return header; }
    PlaylistToolbar& getToolbar() noexcept { return toolbar; }

    /** The gauge of songs being added to a playlist in the background, or nullptr. */
    ProgressGaugeGuiAttachment* getAdditionGauge() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    friend class PlaylistExtListboxData;
    class AdditionSite;

    void activePlaylistChanged (const std::shared_ptr<Playlist>& playlist) override;
    void activeSongChanged (int index, bool autoplay) override;
    void randomizeChanged (bool on) override { toolbar.setRandomizeDisplay (on); }
    void autoAdvanceChanged (bool on) override { toolbar.setAutoAdvanceDisplay (on); }
    void playlistChanged (int kind, int index) override;
    void songInfoLoaded (std::shared_ptr<MusicTrackInfo>) override { repaint(); }
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void rebuildRows();
    void playCurrent();

    PlaylistsDataModel& model;
    std::shared_ptr<Playlist> playlist;
    PlaylistHeader header { true };
    PlaylistToolbar toolbar;
    PlaylistExtListboxData data;
    ExtListboxDraggable holder;
    juce::File currentSongFile;
    bool ignoreTreeChanges = false;
    bool editing = false;
    std::unique_ptr<AdditionSite> additionSite;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistComponent)
};
