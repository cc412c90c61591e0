/*
 * Shows the active playlist as a list of rows and keeps list and playlist in step in both
 * directions. Row edits change a ValueTree, whose callbacks in PlaylistComponent write them to the
 * playlist and save it; changes made to the playlist itself come back through playlistChanged and
 * rebuild the tree. The flags editing and ignoreTreeChanges stop either direction from echoing
 * into the other. Playback starts from row clicks or toolbar commands, and the song this panel
 * regards as current is remembered by file, not by row number. The row painter combines that file
 * with the transport's stopped flag to choose its icons.
 */
#include "ui/library/PlaylistComponent.h"

#include "document/AppContext.h"
#include "document/SongFolderRules.h"
#include "document/UserDialogs.h"
#include "ui/library/PlaylistMenuHelpers.h"
#include "ui/library/PlaylistSelectDialog.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/ProgressMonitorSite.h"

#include <algorithm>

namespace detail
{
// The playlist and transport commands of the application's command table.
constexpr juce::CommandID playPreviousSongCommand = 0x306000;
constexpr juce::CommandID playNextSongCommand = 0x306001;
constexpr juce::CommandID toggleRandomPlayCommand = 0x306002;
constexpr juce::CommandID playResumeCommand = 0x300030;

/** True when a file of the list is a song file or a song folder. */
bool includesSongs (const std::vector<juce::File>& files)
{
    // Looks at the extension only, not at the disk, and gives false for an empty list.
    return std::any_of (files.begin(), files.end(),
                        [] (const juce::File& f)
                        {
                            return f.hasFileExtension (SongFolderRules::songFileExtension) ||
                                   f.hasFileExtension (SongFolderRules::songFolderExtension);
                        });
}

// Gives nullptr when there is no application context, so callers test the result before they
// attach or invoke a command.
juce::ApplicationCommandManager* findCommandManager()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getCommandManager() : nullptr;
}

/** An arrow pointing up (previous) or down (next) with a label beside it. */
class PlaylistArrowButton : public juce::Button
{
public:
    PlaylistArrowButton (bool pointsDown, const juce::String& labelText, const juce::String& tip)
        : juce::Button ({})
        , down (pointsDown)
        , label (labelText)
    {
        setTooltip (tip);
    }

    void paintButton (juce::Graphics& g, bool highlighted, bool pressed) override
    {
        getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), highlighted,
                                               pressed);
        // The arrow gets a square as wide as the button is high, less 6 pixels on each side. In an
        // 18 pixel high toolbar button that leaves a 6 by 6 arrow at the left.
        const auto square = getLocalBounds().toFloat().withWidth ((float) getHeight()).reduced (6.0f);
        juce::Path arrow;
        // The triangle fills a 22 by 22 box with its tip at the top. Turning it by pi about the
        // centre (11, 11) moves the tip from (11, 0) to (11, 22) and keeps it in the same box, so
        // both directions scale alike.
        arrow.addTriangle (11.0f, 0.0f, 22.0f, 22.0f, 0.0f, 22.0f);
        if (down)
            arrow.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi, 11.0f, 11.0f));
        arrow = arrow.createPathWithRoundedCorners (2.0f);
        const auto colour = findColour (juce::TextButton::textColourOffId);
        g.setColour (isEnabled() ? colour : colour.withMultipliedAlpha (0.4f));
        g.fillPath (arrow, arrow.getTransformToScaleToFit (square, true));
        // The font follows the height up to a limit of 15, so an 18 pixel high button uses 13.5.
        g.setFont (juce::jmin (15.0f, 0.75f * (float) getHeight()));
        g.setColour (colour.withAlpha (isEnabled() ? 1.0f : 0.5f));
        g.drawFittedText (label, getLocalBounds().withTrimmedLeft (getHeight()), juce::Justification::centredLeft, 2);
    }

private:
    bool down;
    juce::String label;
};
} // namespace detail

//==============================================================================
PlaylistToolbar::PlaylistToolbar (PlaylistsDataModel& modelToUse)
    : model (modelToUse)
{
    previousButton = std::make_unique<detail::PlaylistArrowButton> (false, TRANS ("Prev"),
                                                                    TRANS ("Play the previous song in the playlist"));
    nextButton = std::make_unique<detail::PlaylistArrowButton> (true, TRANS ("Next"),
                                                                TRANS ("Play the next song in the playlist"));
    // The arrow buttons are constructed with an empty name, so they are named here.
    previousButton->setName ("Prev");
    nextButton->setName ("Next");
    randomNextButton.setTooltip (TRANS ("Randomly play song in playlist"));
    advanceButton.setTooltip (TRANS ("Automatically play the next song when playback reaches the end"));
    randomButton.setTooltip (TRANS ("Randomize playback order"));
    // The name is built once from the initial text, such as "Adv: Off-noUp-", and does not change
    // when the display methods later switch the text to "Adv: On".
    for (auto* button : { &randomNextButton, &advanceButton, &randomButton })
        button->setName (button->getButtonText() + "-noUp-");

    if (auto* commands = detail::findCommandManager())
    {
        // The last argument lets JUCE generate the tooltip from the command's description and
        // shortcut keys, which can take the place of the tip set above. Without a command manager
        // the buttons trigger nothing.
        previousButton->setCommandToTrigger (commands, detail::playPreviousSongCommand, true);
        nextButton->setCommandToTrigger (commands, detail::playNextSongCommand, true);
        // Random Next invokes the same command as Next, so choosing a random song is left to
        // whoever handles the command.
        randomNextButton.setCommandToTrigger (commands, detail::playNextSongCommand, true);
    }
    // The button does not toggle itself on a click, so the negated toggle state is the wanted new
    // state. Only the model is told here; the text changes when
    // PlaylistComponent::autoAdvanceChanged calls setAutoAdvanceDisplay.
    advanceButton.onClick = [this] { model.setAutoAdvance (!advanceButton.getToggleState()); };
    randomButton.onClick = [this]
    {
        // Read before setRandomizeDisplay, which changes the toggle state. Asking again afterwards
        // would send the model the opposite value.
        const bool on = !randomButton.getToggleState();
        setRandomizeDisplay (on);
        model.setRandomize (on);
    };

    // The element type is spelled out because the pointers have different static types, from which
    // no common list type could be deduced.
    for (auto* button : std::initializer_list<juce::Button*> { previousButton.get(), nextButton.get(),
                                                               &randomNextButton, &advanceButton, &randomButton })
    {
        // A click on the toolbar leaves the keyboard focus where it was, for instance in the list.
        button->setWantsKeyboardFocus (false);
        addAndMakeVisible (button);
    }
    // Matches the initial "Rand: Off" state. From then on setRandomizeDisplay decides which set of
    // buttons is visible.
    randomNextButton.setVisible (false);
}

void PlaylistToolbar::setAutoAdvanceDisplay (bool on)
{
    advanceButton.setButtonText (on ? TRANS ("Adv: On") : TRANS ("Adv: Off"));
    // Sent without notification, since a notifying state change would run onClick and pass a
    // setting back to the model that nobody clicked.
    advanceButton.setToggleState (on, juce::dontSendNotification);
}

void PlaylistToolbar::setRandomizeDisplay (bool on)
{
    randomButton.setButtonText (on ? TRANS ("Rand: On") : TRANS ("Rand: Off"));
    randomButton.setToggleState (on, juce::dontSendNotification);
    // Random order has no previous song to offer, so both arrows give way to the single Random
    // Next button, which lies in the same place.
    previousButton->setVisible (!on);
    nextButton->setVisible (!on);
    randomNextButton.setVisible (on);
}

void PlaylistToolbar::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, ThemeColours::surface2));
}

void PlaylistToolbar::resized()
{
    auto area = getLocalBounds().reduced (2);
    // Laid over the arrows without taking space from the area. This works because
    // setRandomizeDisplay never shows both sets at once.
    randomNextButton.setBounds (area.withWidth (juce::jmin (85, area.getWidth())));
    previousButton->setBounds (area.removeFromLeft (50));
    area.removeFromLeft (2);
    nextButton->setBounds (area.removeFromLeft (50));
    area.removeFromLeft (2);
    // A narrow panel shares what the arrows leave between the two switches.
    const auto randomWidth = area.getWidth() >= 80 + 5 + 140 ? 80 : (area.getWidth() - 5) / 2;
    // The arrows and their gaps take 104 pixels. If 204 remain, this switch gets (204 - 5) / 2 =
    // 99 and the other 100; from 225 upwards they get 80 and 140, both kept at the right edge.
    randomButton.setBounds (area.removeFromRight (randomWidth));
    area.removeFromRight (5);
    advanceButton.setBounds (area.removeFromRight (juce::jmin (140, area.getWidth())));
}

//==============================================================================
namespace detail
{
// These names are the contract between setPlaylist, which fills the rows, and the code that reads
// them: getSongFiles, the cover painting and valueTreeChildAdded, which takes the path of an
// inserted row from "SongFile".
const juce::Identifier songFileProperty { "SongFile" };
const juce::Identifier videoBackedProperty { "IsVideoBacked" };
const juce::Identifier itemType { "item" };

/** A playlist row: a press on its cover plays it; any other press selects and drags as usual. */
class SongInPlaylistItem : public ExtListboxItem
{
public:
    SongInPlaylistItem (ExtListbox& list, PlaylistExtListboxData& rows, int rowNumber, PlaylistComponent& panel)
        : ExtListboxItem (list, rows, rowNumber, 3)
        , owner (panel)
    {
        minWidthForButton = 100;
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // A plain right press on the cover still goes to the base class, while one with Alt held
        // counts as a cover click. The area is the one the painter uses, so the clickable part
        // matches the drawn cover.
        if ((!e.mods.isRightButtonDown() || e.mods.isAltDown()) &&
            PlaylistComponent::getCoverArea (getLocalBounds()).contains (e.getPosition()))
        {
            // Returning afterwards keeps the base class from handling the same press as a
            // selection or the start of a drag.
            owner.coverClicked (row);
            return;
        }
        ExtListboxItem::mouseDown (e);
    }

private:
    PlaylistComponent& owner;
};
} // namespace detail

PlaylistExtListboxData::PlaylistExtListboxData (PlaylistComponent& ownerToUse, TransportModel* transportToUse)
    : owner (ownerToUse)
    , transport (transportToUse)
{
    tree = juce::ValueTree ("lbitems");
    displayProperty = detail::songFileProperty;
    // The transport may be null, in which case stopped keeps its initial value. The destructor
    // mirrors this registration.
    if (transport != nullptr)
        transport->addListener (this);
}

PlaylistExtListboxData::~PlaylistExtListboxData()
{
    if (transport != nullptr)
        transport->removeListener (this);
}

void PlaylistExtListboxData::playStateChanged (int newState)
{
    // Besides choosing the icons, this flag tells PlaylistComponent::playRow whether a song that
    // is already open must be started.
    stopped = newState == 2;
    owner.repaint();
}

void PlaylistExtListboxData::setPlaylist (std::shared_ptr<Playlist> newPlaylist)
{
    playlist = std::move (newPlaylist);
    // Changes made here pass no undo manager, so undo never steps back through a rebuild. They do
    // reach tree listeners, which is why rebuildRows detaches the panel first. The old rows go
    // even when the new playlist is null.
    tree.removeAllChildren (nullptr);
    if (playlist == nullptr)
        return;

    for (int i = 0; i < playlist->getNumSongs(); ++i)
    {
        bool isVideo = false;
        // Called only for its video flag; the returned path is ignored. The flag is stored in the
        // row so that painting need not ask again.
        playlist->getSongAudioFile (i, nullptr, nullptr, nullptr, &isVideo);
        juce::ValueTree item (detail::itemType);
        item.setProperty (detail::songFileProperty, playlist->getSongFile (i).getFullPathName(), nullptr);
        item.setProperty (detail::videoBackedProperty, isVideo, nullptr);
        tree.appendChild (item, nullptr);
    }
}

ExtListboxItem* PlaylistExtListboxData::createRowComponent (int row, ExtListbox& list)
{
    return new detail::SongInPlaylistItem (list, *this, row, owner);
}

void PlaylistExtListboxData::addPopupMenuItems (juce::PopupMenu& menu, const juce::SparseSet<int>& selected)
{
    // The item numbers must agree with the switch in performPopupMenuItem. Items that act on one
    // song need exactly one selected row, and removing needs at least one.
    const auto count = selected.size();
    menu.addItem (1, TRANS ("Open Song"), count == 1);
    menu.addItem (2, TRANS ("Play Song"), count == 1);
    menu.addSeparator();
    menu.addItem (3, count > 1 ? TRANS ("Remove Songs from Playlist") : TRANS ("Remove Song from Playlist"), count > 0);
    menu.addSeparator();
    menu.addItem (4, TRANS ("Show song in Explorer"), count == 1);
    menu.addItem (5, TRANS ("Show audio/video in Explorer"), count == 1);
    menu.addSeparator();
    const auto openSong = owner.getModel().getOpenSongFile();
    // Needs both a playlist to add to and an open song that exists on disk, but no selected row.
    menu.addItem (6, TRANS ("Add Current Song to Playlist"), playlist != nullptr && openSong.existsAsFile());

    juce::PopupMenu others;
    // Kept in a member because the chosen number is later used as an index into this same list.
    // Fetching it anew after the choice could pick a different playlist if the order had changed.
    recentPlaylists = owner.getModel().getRecentPlaylists();
    // Six entries at most use numbers 10 to 15, just below the fixed 16. A null entry is skipped
    // but keeps its number, so number minus 10 stays the right index.
    for (size_t i = 0; i < recentPlaylists.size() && i < 6; ++i)
        if (recentPlaylists[i] != nullptr)
            others.addItem (10 + (int) i, recentPlaylists[i]->getName());
    others.addSeparator();
    others.addItem (16, TRANS ("Add to other playlist..."));
    others.addSeparator();
    others.addItem (18, TRANS ("Create new playlist..."));
    menu.addSubMenu (TRANS ("Add to playlist"), others, count > 0);
}

std::vector<juce::File> PlaylistExtListboxData::getSongFiles (const juce::SparseSet<int>& rows) const
{
    std::vector<juce::File> files;
    // Row numbers outside the tree are dropped, so the result can be shorter than the selection.
    for (int i = 0; i < rows.size(); ++i)
        if (juce::isPositiveAndBelow (rows[i], tree.getNumChildren()))
            files.emplace_back (tree.getChild (rows[i])[detail::songFileProperty].toString());
    return files;
}

bool PlaylistExtListboxData::performPopupMenuItem (int result, const juce::SparseSet<int>& selected)
{
    // Falls back to row 0 when nothing is selected. The menu disables the items that use it unless
    // exactly one row is selected.
    const int first = selected.isEmpty() ? 0 : selected[0];
    auto& dialogs = getUserDialogs();
    switch (result)
    {
        case 1:
        case 2:
            owner.openRow (first, result == 2);
            return false;
        case 3:
            // The playlist is not touched here. A row taken out of the tree reaches it through
            // valueTreeChildRemoved, which also saves.
            deleteRows (selected);
            return true;
        case 4:
            if (playlist != nullptr)
            {
                auto file = playlist->getSongFile (first);
                // For a song stored inside a song folder the folder itself is revealed; a song
                // file standing alone is revealed directly.
                if (file.getParentDirectory().hasFileExtension (SongFolderRules::songFolderExtension))
                    file = file.getParentDirectory();
                dialogs.revealInFileManager (file);
            }
            return false;
        case 5:
            // Only an absolute path is turned into a file, because juce::File expects one. An
            // empty or relative path reveals nothing.
            if (playlist != nullptr)
                if (const auto audio = playlist->getSongAudioFile (first); juce::File::isAbsolutePath (audio))
                    dialogs.revealInFileManager (juce::File (audio));
            return false;
        case 6:
            // This edit goes to the playlist first, so the editing flag is off and playlistChanged
            // brings in the new row. It must be saved here, since playlistChanged does not save.
            if (playlist != nullptr &&
                playlist->addSong (owner.getModel().getOpenSongFile().getFullPathName(), -1, true))
            {
                playlist->save();
                return true;
            }
            return false;
        case 16:
            // Confirmation comes before the playlist is chosen, so a refusal ends the action
            // without showing the selection.
            if (PlaylistMenuHelpers::confirmAddingFolders (getSongFiles (selected)))
                PlaylistMenuHelpers::selectFromAllPlaylistsAndAdd (owner.getModel(), getSongFiles (selected), false,
                                                                   detail::includesSongs (getSongFiles (selected)));
            return false;
        case 18:
            // The current playlist's folder is passed along, or an empty file when there is no
            // playlist.
            if (PlaylistMenuHelpers::confirmAddingFolders (getSongFiles (selected)))
                PlaylistMenuHelpers::createNewPlaylist (
                    owner.getModel(), owner.getModel().getPlaylistFolder(),
                    playlist != nullptr ? playlist->getFile().getParentDirectory() : juce::File(),
                    getSongFiles (selected), false, detail::includesSongs (getSongFiles (selected)));
            return false;
        default:
            // Number 12 means recentPlaylists[2]. The lower bound also catches 0, which JUCE
            // returns for a dismissed menu, and a target equal to the shown playlist is ignored.
            if (result >= 10 && result < 10 + (int) recentPlaylists.size())
                if (const auto target = recentPlaylists[(size_t) (result - 10)];
                    target != nullptr && target != playlist &&
                    PlaylistMenuHelpers::confirmAddingFolders (getSongFiles (selected)))
                    PlaylistMenuHelpers::addFilesToPlaylist (getSongFiles (selected), target, false,
                                                             detail::includesSongs (getSongFiles (selected)));
            return false;
    }
}

void PlaylistExtListboxData::rowDoubleClicked (int row, const juce::MouseEvent&)
{
    owner.openRow (row, false);
}

void PlaylistExtListboxData::paintRowContent (int row, juce::Graphics& g, juce::Rectangle<int> area,
                                              ExtListboxItem& item)
{
    if (playlist == nullptr)
        return;

    const auto panel = ThemeColours::find (owner, ThemeColours::surface2);
    const auto titleColour = ThemeColours::find (owner, ThemeColours::groupTitle);
    const auto textColour = ThemeColours::find (owner, ThemeColours::onSurface);
    const auto info = playlist->getSongInfo (row);
    const auto itemBounds = item.getLocalBounds();

    // Without song information the row becomes a notice that tells two cases apart: the song file
    // exists but its audio is missing, or the song file itself is missing.
    if (info == nullptr)
    {
        g.setColour (titleColour);
        g.fillRect (area);
        g.setColour (titleColour.contrasting (1.0f));
        g.setFont (18.0f);
        g.drawText (juce::String (row + 1), area.withWidth (30), juce::Justification::centred, true);
        const auto songFile = playlist->getSongFile (row);
        const auto text = (songFile.existsAsFile() ? TRANS ("Audio file not found for song: \n")
                                                   : TRANS ("Song file not found: \n")) +
                          songFile.getFileName();
        g.setFont (14.0f);
        g.drawFittedText (text, area.withTrimmedLeft (35), juce::Justification::centred, 2);
        return;
    }

    // Looked up again on each paint, so the marking follows the song when rows are moved.
    const auto current = owner.getCurrentRow();
    const auto cover = PlaylistComponent::getCoverArea (itemBounds);

    g.setColour (textColour.withAlpha (0.6f));
    g.setFont (18.0f);
    g.drawFittedText (juce::String (row + 1), area.withWidth (juce::jmin (16, area.getWidth())),
                      juce::Justification::centred, 1, 0.3f);

    if (info->thumbnailInner.isValid())
        g.drawImage (info->thumbnailInner, cover.toFloat(), juce::RectanglePlacement::centred);
    else
    {
        g.setColour (panel.contrasting (1.0f).withAlpha (0.1f));
        g.drawRoundedRectangle (cover.toFloat(), 4.0f, 2.0f);
        // A note (audio) or a film frame (video) stands in for the cover.
        const auto icon = cover.reduced (cover.getWidth() / 4).toFloat();
        g.setColour (textColour.withAlpha (0.35f));
        // The film frame or note is chosen by the flag setPlaylist stored in the row.
        if ((bool) tree.getChild (row).getProperty (detail::videoBackedProperty))
            g.drawRoundedRectangle (icon, 2.0f, 2.0f);
        else
        {
            g.fillEllipse (icon.getX(), icon.getBottom() - icon.getHeight() * 0.35f, icon.getWidth() * 0.45f,
                           icon.getHeight() * 0.35f);
            g.fillRect (icon.getX() + icon.getWidth() * 0.38f, icon.getY(), 2.5f, icon.getHeight() * 0.82f);
        }
    }

    // The play-state icon: play, pause, the current song and the song playing now each have their own.
    const auto over = item.isMouseOver;
    const auto iconArea = cover.toFloat().withSizeKeepingCentre (22.0f, 22.0f);
    juce::Path icon;
    // Under the mouse, the current row shows pause while playing and play while stopped; other
    // rows show play. Without the mouse, the current row shows a dot when stopped or three bars
    // when playing. In the 22 pixel box the outer bars are 18 high and the middle one 11, all
    // ending at the bottom edge.
    if ((row == current && over && stopped) || (row != current && over))
        icon.addTriangle (iconArea.getX() + 3, iconArea.getY(), iconArea.getRight(), iconArea.getCentreY(),
                          iconArea.getX() + 3, iconArea.getBottom());
    else if (row == current && over)
    {
        icon.addRectangle (iconArea.getX() + 3, iconArea.getY(), 6, iconArea.getHeight());
        icon.addRectangle (iconArea.getRight() - 9, iconArea.getY(), 6, iconArea.getHeight());
    }
    else if (row == current && stopped)
        icon.addEllipse (iconArea.reduced (5.0f));
    else if (row == current)
        for (int bar = 0; bar < 3; ++bar)
            icon.addRectangle (iconArea.getX() + 2.0f + (float) bar * 7.0f,
                               iconArea.getY() + (float) (bar % 2) * 7.0f + 4.0f, 5.0f,
                               iconArea.getHeight() - (float) (bar % 2) * 7.0f - 4.0f);
    // Stays empty for a row that is neither current nor under the mouse, so its cover is left
    // uncovered.
    if (!icon.isEmpty())
    {
        // The half-transparent dark disc, 32 pixels across, keeps the white icon readable on
        // bright covers.
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillEllipse (iconArea.expanded (5.0f));
        g.setColour (juce::Colours::white);
        g.fillPath (icon);
    }

    auto text = area.withLeft (cover.getRight() + 5).withTrimmedRight (10);
    const auto& tags = info->tags;
    // The wide layout needs more than 140 pixels. Its three lines start at 5, 25 and 43, and the
    // last ends at 57, which fits the row height of 60 set in the PlaylistComponent constructor.
    if (area.getWidth() > 140)
    {
        g.setColour (titleColour);
        g.setFont (18.0f);
        g.drawText (tags.title, text.withTrimmedTop (5).withHeight (20), juce::Justification::centredLeft, true);
        const auto byline = tags.artist + " - " + tags.album;
        // The separator alone is 3 characters long, so a longer text means that the artist or the
        // album is known.
        if (byline.length() > 3)
        {
            g.setColour (textColour);
            g.setFont (16.0f);
            g.drawText (byline, text.withTrimmedTop (25).withHeight (18), juce::Justification::centredLeft, true);
        }

        juce::String details;
        // 245.3 seconds become 245300 milliseconds and are shown as "4:05". A zero duration leaves
        // the time out.
        const auto millis = juce::roundToInt (tags.durationSeconds * 1000.0f);
        if (millis > 0)
            details = juce::String::formatted ("%d:%02d", (millis / 60000) % 60, (millis / 1000) % 60);
        // The word is added only when the time would stand alone. With a genre and a year the line
        // reads like "4:05 - Rock - 1999".
        if (details.isNotEmpty() && tags.genre.isEmpty() && tags.year.getIntValue() <= 1899)
            details = TRANS ("Duration: ") + details;
        if (tags.genre.isNotEmpty())
            details << " - " << tags.genre;
        // An empty or non-numeric year converts to 0 and is left out by the same test.
        if (tags.year.getIntValue() > 1899)
            details << " - " << tags.year;
        g.setColour (textColour.withAlpha (0.4f));
        g.setFont (12.0f);
        g.drawText (details, text.withTrimmedTop (43).withHeight (14), juce::Justification::centredLeft, true);
    }
    else if (text.getWidth() > 40)
    {
        // The narrow layout wraps the title alone. The y value is the baseline of the first line,
        // hence the offset of 19. With 40 pixels or less for text, nothing is written.
        g.setColour (titleColour);
        g.setFont (16.0f);
        g.drawMultiLineText (tags.title, text.getX(), text.getY() + 19, text.getWidth());
    }
}

//==============================================================================
/** While songs are added to a playlist in the background, their gauge with its stop button sits at the
    foot of the panel.
*/
class PlaylistComponent::AdditionSite : public ProgressMonitorSite
{
public:
    AdditionSite (PlaylistComponent& panel, ProgressMonitoredThreadPool* pool)
        : ProgressMonitorSite (PlaylistAdditionJob::jobName, TRANS ("Adding Songs").toStdString(), &panel, pool)
        , owner (panel)
    {
    }

    void taskAdded (std::shared_ptr<ProgressMonitorTask> task) override
    {
        // Tasks with other names are ignored, so only playlist additions get a gauge here.
        if (task != nullptr && task->getName() == pattern)
            attachGauge (std::make_shared<ProgressGaugeGuiAttachment> (juce::String (title), task, true, false));
    }

    void attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> newGauge) override
    {
        ProgressMonitorSite::attachGauge (std::move (newGauge));
        // A gauge gets its bounds in PlaylistComponent::resized, so without this call a new one
        // would stay unplaced until the panel next changed size.
        owner.resized();
    }

private:
    PlaylistComponent& owner;
};

PlaylistComponent::PlaylistComponent (PlaylistsDataModel& modelToUse, TransportModel* transport)
    : model (modelToUse)
    , toolbar (modelToUse)
    , data (*this, transport)
    , holder (&data)
{
    setName ("PlaylistComponent");
    addAndMakeVisible (header);
    addAndMakeVisible (toolbar);
    addAndMakeVisible (holder);
    getList().setRowHeight (60);
    getList().setMultipleSelectionEnabled (true);
    getList().getViewport()->setSingleStepSizes (15, 15);

    model.addListener (this);
    // The toolbar starts with its "Off" texts, so the model's settings are shown explicitly; later
    // changes arrive through the listener.
    toolbar.setAutoAdvanceDisplay (model.getAutoAdvance());
    toolbar.setRandomizeDisplay (model.getRandomize());
    // Called directly to load the playlist that is already active, by the same path as a later
    // change.
    activePlaylistChanged (model.getActivePlaylist());

    auto* context = AppContext::getInstance();
    additionSite = std::make_unique<AdditionSite> (*this, context != nullptr ? context->getJobPool() : nullptr);
}

PlaylistComponent::~PlaylistComponent()
{
    // Goes first because it holds a reference to this panel and calls resized on it. Then the
    // listeners are removed, and last the list lets go of its rows before the members are
    // destroyed.
    additionSite.reset();
    model.removeListener (this);
    if (playlist != nullptr)
        playlist->removeListener (this);
    data.tree.removeListener (this);
    getList().setContentData (nullptr);
}

juce::Rectangle<int> PlaylistComponent::getCoverArea (juce::Rectangle<int> rowBounds)
{
    auto area = rowBounds;
    // The 19 pixels leave room for the row number. A 300 by 60 row gives a cover of 52 by 52 at
    // (23, 4); in a very narrow row the cover is cut to the width that remains.
    area.removeFromLeft (19);
    return area.removeFromLeft (juce::jmin (area.getWidth(), rowBounds.getHeight())).reduced (4);
}

void PlaylistComponent::rebuildRows()
{
    // The panel stops listening while the rows are refilled. Otherwise clearing the tree would
    // remove the songs from the playlist, and filling it would add them again.
    data.tree.removeListener (this);
    data.setPlaylist (playlist);
    data.tree.addListener (this);
    getList().updateContent();
    repaint();
}

void PlaylistComponent::activePlaylistChanged (const std::shared_ptr<Playlist>& newPlaylist)
{
    // Must happen before the pointer is replaced, or the old playlist would go on notifying this
    // panel.
    if (playlist != nullptr)
        playlist->removeListener (this);
    playlist = newPlaylist;
    if (playlist != nullptr)
        playlist->addListener (this);

    header.setPlaylist (playlist);
    rebuildRows();
    // The recorded steps refer to rows of the previous playlist; undoing one now would edit the
    // new playlist.
    data.undoManager.clearUndoHistory();
}

void PlaylistComponent::activeSongChanged (int index, bool)
{
    const auto songFile = playlist != nullptr ? playlist->getSongFile (index) : juce::File();
    if (songFile != currentSongFile)
    {
        currentSongFile = songFile;
        repaint();
    }
    // A negative index means no active song, so the selection is cleared and the list returns to
    // its top.
    if (index < 0)
    {
        getList().deselectAllRows();
        getList().scrollToEnsureRowIsOnscreen (0);
    }
    else
        getList().selectRow (index);
}

void PlaylistComponent::playlistChanged (int kind, int index)
{
    // The change came from one of the tree callbacks below, so the rows already match. Rebuilding
    // would replace the tree's children in the middle of their own notification.
    if (editing)
        return;

    const juce::ScopedValueSetter<bool> ignoring (ignoreTreeChanges, true);
    rebuildRows();
    if (kind == Playlist::songAdded)
        getList().selectRow (index);
}

void PlaylistComponent::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (ignoreTreeChanges || playlist == nullptr || parent != data.tree)
        return;
    const juce::ScopedValueSetter<bool> carrying (editing, true);
    // The new row's position in the tree becomes the song's position in the playlist. When a
    // deletion of row 3 is undone, the item returns at index 3 and the song is inserted there.
    playlist->addSong (child[detail::songFileProperty].toString(), parent.indexOf (child), true);
    playlist->save();
}

void PlaylistComponent::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int index)
{
    if (ignoreTreeChanges || playlist == nullptr || parent != data.tree)
        return;
    const juce::ScopedValueSetter<bool> carrying (editing, true);
    // The row has already left the tree at this point, so the index passed in is the only record
    // of where it was.
    playlist->removeSong (index);
    playlist->save();
}

void PlaylistComponent::valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex)
{
    if (ignoreTreeChanges || playlist == nullptr || parent != data.tree)
        return;
    const juce::ScopedValueSetter<bool> carrying (editing, true);
    // Both indexes are passed on unchanged, so playlist and tree must hold the same order before
    // the move. The rebuilds keep that true.
    playlist->moveSong (oldIndex, newIndex);
    playlist->save();
}

int PlaylistComponent::getCurrentRow() const
{
    // An empty file means that no song is current, for instance after a row was opened without
    // playing.
    if (playlist == nullptr || currentSongFile == juce::File())
        return -1;
    return playlist->indexOfSongFile (currentSongFile);
}

void PlaylistComponent::playCurrent()
{
    // The command is invoked asynchronously, so the play state has not yet changed when this
    // method returns. The selection is cleared even if nothing could be invoked.
    if (playlist != nullptr && currentSongFile != juce::File())
        if (auto* commands = detail::findCommandManager())
            commands->invoke (juce::ApplicationCommandTarget::InvocationInfo (detail::playResumeCommand), true);
    getList().deselectAllRows();
    repaint();
}

bool PlaylistComponent::playRow (int row, bool autoplay, bool fromPlaylist)
{
    if (playlist == nullptr)
        return false;

    const auto songFile = playlist->getSongFile (row);
    bool result = true;
    // A song that is already open is not loaded again. It is started only if playback is wanted
    // and stopped, so a playing song is not interrupted, and the result stays true.
    if (songFile == model.getOpenSongFile())
    {
        currentSongFile = autoplay ? songFile : juce::File();
        model.setPlayingFromPlaylist (fromPlaylist);
        if (autoplay && data.stopped)
            playCurrent();
    }
    else
    {
        // Set before the call, so that code running inside playSongAt already sees this row as
        // current. A failure clears it again, and opening without autoplay leaves no row marked.
        currentSongFile = autoplay ? songFile : juce::File();
        result = model.playSongAt (row, autoplay, fromPlaylist);
        if (!result)
            currentSongFile = juce::File();
    }
    getList().deselectAllRows();
    repaint();
    return result;
}

void PlaylistComponent::openRow (int row, bool autoplay)
{
    // Rejects stale or out-of-range rows here, because playRow does not check its row number.
    if (playlist != nullptr && juce::isPositiveAndBelow (row, playlist->getNumSongs()))
        playRow (row, autoplay, false);
}

void PlaylistComponent::coverClicked (int row)
{
    getList().deselectAllRows();
    // Another row starts from its beginning in the list through playRow. The current row goes to
    // playCurrent instead, after the model is told that playback now belongs to the playlist.
    if (row != getCurrentRow())
        playRow (row, true, true);
    else
    {
        model.setPlayingFromPlaylist (true);
        playCurrent();
    }
}

void PlaylistComponent::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, ThemeColours::surface1));
}

void PlaylistComponent::resized()
{
    auto area = getLocalBounds();
    // Each height is limited to what is left, so a low panel shrinks the list first, then the
    // toolbar, then the header.
    header.setBounds (area.removeFromTop (juce::jmin (90, area.getHeight())).reduced (2));
    toolbar.setBounds (area.removeFromTop (juce::jmin (22, area.getHeight())).reduced (4, 0));
    holder.setBounds (area.reduced (2));

    // The gauge lies over the foot of the list and takes no space from it. In a panel 600 high it
    // covers y 573 to 598, and it is at most 250 wide.
    if (auto* gauge = getAdditionGauge())
        gauge->setBounds (2, getHeight() - 27, juce::jmin (250, getWidth() - 4), 25);
}

ProgressGaugeGuiAttachment* PlaylistComponent::getAdditionGauge() const
{
    // The site does not exist until the end of the constructor, while resized may ask for the
    // gauge earlier. The returned pointer does not own the gauge.
    return additionSite != nullptr ? additionSite->getGauge().get() : nullptr;
}
