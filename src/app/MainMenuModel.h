#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>
#include <vector>

/** The main window's menu bar: thirteen menus of the application's commands. Every entry but the
    recent files is a command item of the command manager, so its text, enabled state and tick come
    from the command's target when the menu opens; a command that no target has registered is left
    out, except in the Song Sheet and Playlist menus and in any menu where no entry would be left,
    which show such commands greyed so that no menu is ever empty. Menus are built anew at every opening. The recent-file entries carry the ids 256 + their
    position in the recent-files list. A window too narrow for every title shows the first menus in
    the bar and gathers the others under its last title (showMenusInBar). Message thread only.
*/
class MainMenuModel : public juce::MenuBarModel
{
public:
    /** What the menus need of the application. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** The recent-files list, or nullptr while there is none. */
        virtual juce::RecentlyOpenedFilesList* getRecentFiles() = 0;

        /** Opens the recent-files entry of a menu item id (256 + position); other ids do nothing. */
        virtual void openRecentFile (int menuItemId) = 0;

        /** The main viewer that the workspace's work area shows (0 waveform, 1 stems, 2 pitches,
            3 song sheet), or nothing while there is no work area.
        */
        virtual std::optional<int> getWorkAreaMainViewer() { return std::nullopt; }

        /** Whether the workspace's song sheet viewer is showing, or nothing while there is none. */
        virtual std::optional<bool> isSongSheetViewerShowing() { return std::nullopt; }

        /** Appends the song sheet viewer's own menu items; called only while the viewer exists. */
        virtual void addSongSheetViewerItems (juce::PopupMenu&) {}
    };

    MainMenuModel (juce::ApplicationCommandManager& commandManager, Host& host);
    ~MainMenuModel() override;

    /** "File", "Edit", "View", "Metronome", "Bars", "Chords", "Sections", "Stems", "Lyrics", "Notes",
        "Song Sheet", "Playlist" and "Help".
    */
    static juce::StringArray getAllMenuNames();

    /** The title of the bar's last item while the window is too narrow for every menu: its menu
        holds the menus the bar has no room for, each as a sub-menu of its own name.
    */
    static const char* const moreMenusName;

    /** The menus the bar shows: all thirteen, or, after showMenusInBar with fewer, that many of them
        followed by moreMenusName.
    */
    juce::StringArray getMenuBarNames() override;

    /** How many of the menus, from the first, the bar shows as titles of their own (1 to 13); the
        others go under moreMenusName. The bar is told, and rebuilt, only when the count changes.
    */
    void showMenusInBar (int count);
    int getMenusInBar() const noexcept { return menusInBar; }

    /** The menu of that name (the index is not used); an empty menu for any other name. */
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;

    /** Recent-file entries open their file; command items run through the command manager. */
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

private:
    juce::PopupMenu buildFileMenu();
    juce::PopupMenu buildRecentFilesMenu();
    juce::PopupMenu buildViewMenu();
    juce::PopupMenu buildNotesMenu();
    juce::PopupMenu buildSongSheetMenu();

    /** One entry of a menu: a command item (shown as `shownAs` when given, else by the command's
        name), a separator (id 0) or a sub-menu.
    */
    struct Entry
    {
        juce::CommandID id = 0;
        const char* shownAs = nullptr;
        const char* subMenuName = nullptr;
        juce::PopupMenu menu;
    };

    static Entry item (juce::CommandID id, const char* shownAs = nullptr);
    static Entry separator();
    static Entry subMenu (const char* name, juce::PopupMenu menu);

    /** Adds the entries, leaving out commands that no target registered, or, with keepUnregistered,
        showing them greyed under their command table name. When none of the entries is registered,
        all are shown greyed, so the menu is never empty.
    */
    void fill (juce::PopupMenu& menu, const std::vector<Entry>& entries, bool keepUnregistered = false);

    juce::ApplicationCommandManager& commandManager;
    Host& host;
    int menusInBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuModel)
};
