/*
 * Builds a strip of note editing buttons, chooses which of them fit the width, and turns clicks
 * into commands for the application's command manager. The static functions arrange and
 * enablementFor decide from plain values; layoutButtons and refreshState apply their answers to
 * the real buttons. The editor's state is not cached: a refresh asks editorStateProvider again,
 * prompted by a click, the command manager or the pitch model. Setting active or the provider
 * refreshes nothing by itself, so the owner has to call refreshState afterwards, and layoutButtons
 * too when active changed.
 */
#include "ui/workspace/NoteEditorToolbar.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/ThemeColours.h"

namespace NoteEditorToolbarDetail
{
// The icons, drawn in white on 24 by 24 units (Actions: 66 by 24) and tinted when shown.
const char* const smartIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<path d="M6 3 L6 19 L10 15 L13 21 L15.5 20 L12.5 14 L18 14 Z" fill="#ffffff" stroke="#ffffff" stroke-width="1" stroke-linejoin="round"/></svg>)";

const char* const splitIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<circle cx="6.5" cy="17.5" r="3" fill="none" stroke="#ffffff" stroke-width="1.5"/>
<circle cx="17.5" cy="17.5" r="3" fill="none" stroke="#ffffff" stroke-width="1.5"/>
<path d="M8.6 15.4 L18 4 M15.4 15.4 L6 4" fill="none" stroke="#ffffff" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"/></svg>)";

// The #2a2a2a disc here, like the question mark in helpIcon, keeps its colour when the icon is
// tinted, because the button replaces only the white parts.
const char* const deleteIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<rect x="2" y="8" width="13" height="6" rx="1" fill="#ffffff"/>
<circle cx="16.5" cy="15.5" r="5" fill="#2a2a2a" stroke="#ffffff" stroke-width="1.5"/>
<path d="M14.5 13.5 L18.5 17.5 M18.5 13.5 L14.5 17.5" fill="none" stroke="#ffffff" stroke-width="1.5" stroke-linecap="round"/></svg>)";

const char* const editIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<rect x="3" y="4" width="18" height="16" rx="1" fill="none" stroke="#ffffff" stroke-width="1.5"/>
<path d="M3 9.5 L21 9.5 M3 14.5 L21 14.5" fill="none" stroke="#ffffff" stroke-width="1.5" stroke-linecap="round"/>
<rect x="5" y="5.5" width="5" height="3" fill="#ffffff"/><rect x="11" y="10.5" width="6" height="3" fill="#ffffff"/>
<rect x="8" y="15.5" width="5" height="3" fill="#ffffff"/></svg>)";

// Builds a one-line text icon as SVG. The text goes into the markup unescaped, so it must not
// contain characters such as & or <; markup that fails to parse leaves the button without a
// picture. x and anchor work together: "12" with "middle" centres the text on a 24 unit wide icon.
juce::String textIcon (const juce::String& text, int width, const juce::String& x, const juce::String& anchor)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + juce::String (width) + "\" height=\"24\" viewBox=\"0 0 "
           + juce::String (width) + " 24\"><text x=\"" + x + "\" y=\"17\" text-anchor=\"" + anchor
           + "\" font-family=\"Arial, Helvetica, sans-serif\" font-size=\"13\" font-weight=\"600\" fill=\"#ffffff\">"
           + text + "</text></svg>";
}

const char* const legatoIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<rect x="2" y="5" width="7" height="4" rx="1" fill="#ffffff"/>
<path d="M9 11 L13 14 M13 14 L10.5 14 M13 14 L13 11.5" fill="none" stroke="#ffffff" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"/>
<rect x="10" y="16" width="12" height="4" rx="1" fill="#ffffff"/></svg>)";

const char* const fixedLengthIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<rect x="4" y="6" width="16" height="5" rx="1" fill="#ffffff"/>
<path d="M4 17 L20 17 M4 14.5 L4 19.5 M20 14.5 L20 19.5" fill="none" stroke="#ffffff" stroke-width="1.5" stroke-linecap="round"/></svg>)";

const char* const actionsIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="66" height="24" viewBox="0 0 66 24">
<text x="4" y="17" font-family="Arial, Helvetica, sans-serif" font-size="13" font-weight="600" fill="#ffffff">Actions</text>
<path d="M54 15 L62 15 L58 9 Z" fill="#ffffff"/></svg>)";

const char* const helpIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<circle cx="12" cy="12" r="9" fill="#ffffff"/>
<path d="M9.2 9.3 C9.2 7.6 10.5 6.6 12 6.6 C13.6 6.6 14.8 7.6 14.8 9.1 C14.8 10.9 12.3 11.3 12.3 13.4" fill="none" stroke="#2a2a2a" stroke-width="1.8" stroke-linecap="round"/>
<circle cx="12.3" cy="16.8" r="1.2" fill="#2a2a2a"/></svg>)";

// Shared by Smart, Split and Delete so that turning one on turns the other two off. It has to stay
// non-zero, since JUCE reads 0 as "no group".
constexpr int toolRadioGroup = 769;

struct ButtonSpec
{
    const char* name;
    const char* tooltip;
};

// The entries stand in ButtonIndex order, because the constructor looks them up by index. A new
// button needs its entry at the matching place; a missing one at the end would still compile, but
// leave null strings there.
const std::array<ButtonSpec, NoteEditorToolbar::numButtons> specs { {
    { "Smart", "Use the Smart tool for selecting, moving, and resizing notes (Ctrl+1)" },
    { "Split", "Use the Split tool; click notes to split until you switch back to Smart (Ctrl+2)" },
    { "Delete", "Use the Delete tool; click notes to delete them until you switch back to Smart (Ctrl+3)" },
    { "Edit", "Toggle note editing mode (Ctrl+E)" },
    { "Quantize Starts", "Quantize the start time of the selected notes (Ctrl+Q)" },
    { "Quantize Durations", "Quantize the duration of the selected notes (Ctrl+W)" },
    { "Join", "Join the selected notes (Ctrl+J)" },
    { "Legato", "Make the selected notes legato (Ctrl+L)" },
    { "Fixed Length", "Set the selected notes to a fixed length (Ctrl+F)" },
    { "Actions", "Show note editing actions" },
    { "Help", "Show note editor help" },
} };

juce::String iconFor (int index)
{
    using NET = NoteEditorToolbar;
    switch (index)
    {
        case NET::smart: return smartIcon;
        case NET::split: return splitIcon;
        case NET::remove: return deleteIcon;
        case NET::edit: return editIcon;
        case NET::quantizeStarts: return textIcon ("Qs", 24, "12", "middle");
        case NET::quantizeDurations: return textIcon ("Qd", 24, "12", "middle");
        case NET::join: return textIcon ("Jn", 24, "12", "middle");
        case NET::legato: return legatoIcon;
        case NET::fixedLength: return fixedLengthIcon;
        case NET::actions: return actionsIcon;
        case NET::help: return helpIcon;
        // An empty string is not valid XML, so an index without a case gives a button that works
        // but draws nothing.
        default: return {};
    }
}

// Widths in pixels. The thresholds in arrange are sums of these values and the gaps between
// buttons, so a change here means working out 354, 328, 122, 118 and 92 again; otherwise the last
// buttons get squeezed or space is left over.
int widthOf (int index)
{
    using NET = NoteEditorToolbar;
    switch (index)
    {
        case NET::quantizeStarts:
        case NET::quantizeDurations: return 28;
        case NET::actions: return 66;
        default: return 24;
    }
}
} // namespace NoteEditorToolbarDetail

//==============================================================================
class NoteEditorToolbar::NoteEditorHelpPopup : public juce::PopupMenu::CustomComponent
{
public:
    // The scrolled page of help text. It builds the text anew for measuring and for painting, both
    // times from its current look and feel, so the measured height belongs to the text that is
    // drawn.
    class HelpContent : public juce::Component
    {
    public:
        // Returns the height of the wrapped text without margins. The 20 taken off the width are
        // the 10 pixel side margins used in paint; if the two differ, lines wrap differently and
        // the end of the text can be cut off. The result is rounded up so that a fraction of a
        // pixel isn't lost.
        int getTextHeight (int width)
        {
            juce::TextLayout layout;
            layout.createLayout (buildHelpText (getLookAndFeel()), (float) juce::jmax (1, width - 20));
            return (int) std::ceil (layout.getHeight());
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (ThemeColours::find (*this, ThemeColours::onPrimary));
            const auto w = getWidth();
            buildHelpText (getLookAndFeel())
                .draw (g, juce::Rectangle<float> (10.0f, 8.0f, (float) (w - 20), (float) (getHeight() - 16)));
        }
    };

    // Passing false stops a click inside the help from counting as choosing a menu item, which
    // would close the popup while the user scrolls or reads.
    NoteEditorHelpPopup() : juce::PopupMenu::CustomComponent (false)
    {
        viewport.setScrollBarsShown (true, false);
        // The content is a member of this popup, so the viewport must not delete it; false keeps
        // ownership here.
        viewport.setViewedComponent (&content, false);
        addAndMakeVisible (viewport);
    }

    void getIdealSize (int& idealWidth, int& idealHeight) override
    {
        idealWidth = 400;
        idealHeight = 520;
    }

    void resized() override
    {
        viewport.setBounds (getLocalBounds());
        // The width leaves room for the vertical scroll bar, but never drops below 348, where the
        // text wraps at 328. The extra 16 in the height are the 8 pixels that paint leaves above
        // and below the text. The minimum of 560 is more than the ideal popup height of 520.
        const auto contentWidth = juce::jmax (348, viewport.getMaximumVisibleWidth() - 2);
        content.setSize (contentWidth, juce::jmax (content.getTextHeight (contentWidth) + 16, 560));
    }

    void paint (juce::Graphics& g) override { g.fillAll (ThemeColours::find (*this, ThemeColours::onPrimary)); }

private:
    juce::Viewport viewport;
    HelpContent content;
};

//==============================================================================
NoteEditorToolbar::Arrangement NoteEditorToolbar::arrange (int width, int height, bool active)
{
    using namespace NoteEditorToolbarDetail;
    Arrangement result;

    if (!active || width < 24)
        return result;

    auto& v = result.visible;
    auto showAll = [&v] { v.fill (true); };

    // The thresholds run from wide to narrow and the first match wins. 354 is the full strip: Edit
    // 24, gap 12, three tools with gaps 76, gap 12, two quantize buttons with gap 58, then Join,
    // Legato and Fixed Length with their gaps 78, Actions 68 and Help 26. Leaving out Edit and the
    // 2 pixels after it saves 26, which gives 328.
    if (width >= 354)
    {
        showAll();
        result.width = 354;
    }
    else if (width >= 328)
    {
        showAll();
        v[edit] = false;
        result.width = 328;
    }
    else if (width >= 122)
    {
        // From 122 to 327 pixels the three tools show and Actions and Help don't, so growing from
        // 121 to 122 swaps those two for the tools. The 122 include the 10 pixel gap behind
        // Delete.
        v[edit] = v[smart] = v[split] = v[remove] = true;
        result.width = 122;
    }
    else if (width >= 118)
    {
        v[edit] = v[actions] = v[help] = true;
        result.width = 118;
    }
    else if (width >= 92)
    {
        v[actions] = v[help] = true;
        result.width = 92;
    }
    else
    {
        v[help] = true;
        result.width = 24;
    }

    // Buttons are at most 24 high and centred: a strip 30 high puts them at y = 3, while one 20
    // high gives buttons of 20 at y = 0.
    const auto buttonHeight = juce::jmin (height, 24);
    const auto top = (height - buttonHeight) / 2;
    int x = 0;
    bool anyPlaced = false;

    // Moves x on by length and returns the start and size of the piece, cut to what is left of the
    // strip. Gaps and buttons both go through here, so nothing can reach past width, whatever the
    // button sizes are.
    auto take = [&] (int length)
    {
        const auto piece = juce::jlimit (0, juce::jmax (0, width - x), length);
        const auto start = x;
        x += piece;
        return std::pair { start, piece };
    };
    auto place = [&] (int index)
    {
        const auto [start, length] = take (widthOf (index));
        result.bounds[(size_t) index] = { start, top, length, buttonHeight };
        anyPlaced = true;
    };

    if (v[edit])
        place (edit);

    const auto toolGroup = v[smart];

    if (toolGroup)
    {
        if (v[edit])
            take (2);
        // With Edit at 0 to 24, the gaps of 2 and 10 bring x to 36, so the separator lands at 31,
        // in the middle of the wider gap. Smart, Split and Delete then start at 36, 62 and 88, and
        // the closing gap ends at 122. Without Edit, Smart starts at 10 and there is no first
        // separator.
        take (10);
        if (v[edit])
            result.firstSeparator = x - 5;
        place (smart);
        take (2);
        place (split);
        take (2);
        place (remove);
        take (10);
    }

    for (auto index : { quantizeStarts, quantizeDurations, join, legato, fixedLength, actions, help })
    {
        if (!v[(size_t) index])
            continue;

        // This has to be worked out before the 2 pixel gap below is taken, so that the line falls
        // in the middle of the 10 pixels behind Delete: 122 - 5 = 117 with Edit, 91 without. When
        // Quantize Starts is hidden the value stays -1 and no line is drawn.
        if (index == quantizeStarts && toolGroup)
            result.secondSeparator = x - 5;

        if (anyPlaced)
            take (2);
        place (index);
    }

    return result;
}

// The conditions build on each other. Help needs only an active toolbar and a pitch viewer that is
// showing; Edit also needs a group that shows MIDI; the tools and Actions need edit mode on top,
// and Split a layer that can be split. With MIDI showing but edit mode off, just Edit and Help are
// enabled, so Edit is the way into the rest.
NoteEditorToolbar::Enablement NoteEditorToolbar::enablementFor (const EditorState& state, bool active)
{
    const auto canEdit = active && state.pitchMode && state.pitchViewerExists;
    const auto editMode = canEdit && state.editMode;
    const auto editable = canEdit && state.anyGroupShowsMidi;
    const auto canSplit = state.pitchViewerExists && state.canSplit;

    Enablement result;
    result.edit = editable;
    result.smart = result.remove = result.actions = editable && editMode;
    result.split = editable && editMode && canSplit;
    result.help = canEdit;
    return result;
}

//==============================================================================
NoteEditorToolbar::NoteEditorToolbar()
{
    using namespace NoteEditorToolbarDetail;

    // The buttons have to exist before anything below runs, because getButton dereferences its
    // pointer unchecked. The tooltip text is also the key for its translation, so rewording it
    // loses the translated version.
    for (int i = 0; i < numButtons; ++i)
        buttons[(size_t) i] = std::make_unique<NoteToolbarIconButton> (specs[(size_t) i].name, iconFor (i),
                                                                       juce::translate (specs[(size_t) i].tooltip));

    // Without a context both pointers stay null. The toolbar still builds, but its clicks send no
    // commands and it listens to nothing.
    if (auto* context = AppContext::getInstance())
    {
        commandManager = context->getCommandManager();
        pitchModel = context->getDataModelStore().tryGet<PitchDataModel>();
    }

    // Runs the command synchronously, which the click handlers below rely on: they read the
    // editor's state right afterwards and would see the old one if the command were only queued.
    auto invoke = [this] (int commandId)
    {
        if (commandManager != nullptr)
            commandManager->invokeDirectly (commandId, false);
    };

    const std::array<std::pair<ButtonIndex, int>, 3> tools { { { smart, smartToolCommand },
                                                               { split, splitToolCommand },
                                                               { remove, deleteToolCommand } } };
    for (auto [index, command] : tools)
    {
        auto& button = getButton (index);
        button.setRadioGroupId (toolRadioGroup);
        // These buttons don't toggle themselves on a click; the highlight moves when
        // refreshToolButtons reads back the tool the editor now reports. If the command is
        // refused, the old tool stays lit.
        button.onClick = [this, invoke, command = command]
        {
            invoke (command);
            refreshToolButtons();
        };
    }

    // JUCE flips this button's toggle before onClick runs. The refreshState that follows the
    // command then sets it to the edit mode the editor reports, so the button can't stay lit for a
    // mode that wasn't entered.
    getButton (edit).setClickingTogglesState (true);
    getButton (edit).onClick = [this, invoke]
    {
        invoke (noteEditingCommand);
        refreshState();
    };

    const std::array<std::pair<ButtonIndex, int>, 5> actionButtons { { { quantizeStarts, quantizeStartsCommand },
                                                                       { quantizeDurations, quantizeDurationsCommand },
                                                                       { join, joinNotesCommand },
                                                                       { legato, legatoCommand },
                                                                       { fixedLength, fixedLengthCommand } } };
    for (auto [index, command] : actionButtons)
    {
        // The button takes its enabled and toggle state from the command, which is why
        // refreshState leaves these five alone. The final true lets JUCE make the tooltip from the
        // command's description and keys, in place of the text in specs. With no manager there is
        // nothing to trigger, so the button is disabled for good.
        if (commandManager != nullptr)
            getButton (index).setCommandToTrigger (commandManager, command, true);
        else
            getButton (index).setEnabled (false);
    }

    getButton (actions).onClick = [this] { showActionsMenu(); };
    getButton (help).onClick = [this] { showHelp(); };

    for (auto index : { edit, smart, split, remove, join, quantizeStarts, quantizeDurations, legato, fixedLength,
                        actions, help })
        addAndMakeVisible (getButton (index));

    refreshToolButtons();

    if (commandManager != nullptr)
        commandManager->addListener (this);

    if (pitchModel != nullptr)
        pitchModel->addListener (this);

    // The provider is still empty and active is false at this point, so this first pass disables
    // Edit, the three tools, Actions and Help.
    refreshState();
}

// The command manager and the pitch model keep plain pointers to their listeners, so the toolbar
// has to unregister before it goes, or the next notice would reach a destroyed object.
NoteEditorToolbar::~NoteEditorToolbar()
{
    if (commandManager != nullptr)
        commandManager->removeListener (this);

    if (pitchModel != nullptr)
        pitchModel->removeListener (this);
}

// Uses the same arrange as layoutButtons, so the two can't disagree: 200 available pixels give
// 122. The height has no influence on the width, so this also works before the toolbar has been
// given a size.
int NoteEditorToolbar::getPreferredWidth (int availableWidth) const
{
    return arrange (availableWidth, getHeight(), active).width;
}

// Places or hides the buttons and keeps the separator positions for paint. The explicit repaint
// matters when active changes while the size stays the same, since the separators are drawn by the
// toolbar itself. When inactive, the buttons are all hidden and both separators are -1.
void NoteEditorToolbar::layoutButtons()
{
    const auto arrangement = arrange (getWidth(), getHeight(), active);

    for (int i = 0; i < numButtons; ++i)
    {
        auto& button = *buttons[(size_t) i];
        button.setVisible (arrangement.visible[(size_t) i]);
        button.setBounds (arrangement.bounds[(size_t) i]);
    }

    separators = { arrangement.firstSeparator, arrangement.secondSeparator };
    repaint();
}

void NoteEditorToolbar::resized()
{
    layoutButtons();
}

NoteEditorToolbar::EditorState NoteEditorToolbar::currentEditorState() const
{
    return editorStateProvider ? editorStateProvider() : EditorState {};
}

// Applies the editor's state to the six buttons that enablementFor covers. It sends no commands
// and suppresses click notifications, so it can run inside listener callbacks without setting off
// another round.
void NoteEditorToolbar::refreshState()
{
    const auto state = currentEditorState();
    const auto enabled = enablementFor (state, active);

    getButton (edit).setEnabled (enabled.edit);
    getButton (smart).setEnabled (enabled.smart);
    getButton (remove).setEnabled (enabled.remove);
    getButton (actions).setEnabled (enabled.actions);
    getButton (split).setEnabled (enabled.split);
    getButton (help).setEnabled (enabled.help);

    refreshToolButtons();

    // This leaves out the MIDI condition that enables Edit, so Edit can be toggled on while
    // disabled; the icon button then still draws its normal picture, only fainter.
    const auto canEdit = active && state.pitchMode && state.pitchViewerExists;
    getButton (edit).setToggleState (canEdit && state.editMode, juce::dontSendNotification);
}

// Lights the button of the current tool; the radio group switches off the other two, which JUCE
// does only among children of the same parent. Without a pitch viewer the last highlight is left
// as it was.
void NoteEditorToolbar::refreshToolButtons()
{
    const auto state = currentEditorState();

    if (!state.pitchViewerExists)
        return;

    // The order has to match the mouseTool values 0, 1 and 2. Out-of-range values are clamped, so
    // -1 lights Smart and 5 lights Delete.
    const std::array<ButtonIndex, 3> tools { smart, split, remove };
    getButton (tools[(size_t) juce::jlimit (0, 2, state.mouseTool)]).setToggleState (true, juce::dontSendNotification);
}

// The command manager sends this when commands are registered or their status is reported as
// changed, which also covers a tool or mode switched by keyboard.
void NoteEditorToolbar::applicationCommandListChanged()
{
    refreshState();
}

void NoteEditorToolbar::layerVisibilityChanged (juce::String, int, bool)
{
    refreshState();
}

void NoteEditorToolbar::viewSettingChanged (int setting, float, juce::String)
{
    // The editing instrument (4) and the MIDI edit mode (7) decide what the buttons offer.
    if (setting == 4 || setting == 7)
        refreshState();
}

// Adds one command to the menu, or nothing if the command isn't registered. The shortcut is only
// text shown beside the item and binds no key, so it has to be kept in step with the real key
// mapping by hand.
void NoteEditorToolbar::addCommandItem (juce::PopupMenu& menu, int commandId, const juce::String& shortcut)
{
    if (commandManager == nullptr || commandManager->getCommandForID (commandId) == nullptr)
        return;

    juce::ApplicationCommandInfo info (commandId);
    // Asks the target for the command's current name and flags, so the item is greyed out or
    // ticked as things stand when the menu opens.
    auto* target = commandManager->getTargetForCommand (commandId, info);

    juce::PopupMenu::Item item (info.shortName);
    item.shortcutKeyDescription = shortcut;
    item.isEnabled = target != nullptr && (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    item.isTicked = (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
    // Captures the manager and not the toolbar, because the menu is shown asynchronously and the
    // action runs later. The command itself is queued, so it starts after the menu has finished
    // handling the click.
    item.action = [manager = commandManager, commandId] { manager->invokeDirectly (commandId, true); };
    menu.addItem (std::move (item));
}

void NoteEditorToolbar::showActionsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    addCommandItem (menu, velocityEditingCommand, "Ctrl+R");
    // JUCE adds no separator to an empty menu or straight after another one, so a group whose
    // commands are all unregistered leaves no double line.
    menu.addSeparator();
    addCommandItem (menu, quantizeStartsCommand, "Ctrl+Q");
    addCommandItem (menu, quantizeDurationsCommand, "Ctrl+W");
    addCommandItem (menu, quantizeNotesCommand, {});
    menu.addSeparator();
    addCommandItem (menu, joinNotesCommand, "Ctrl+J");
    addCommandItem (menu, chordifyNotesCommand, "Ctrl+B");
    addCommandItem (menu, legatoCommand, "Ctrl+L");
    addCommandItem (menu, fixedLengthCommand, "Ctrl+F");
    menu.addSeparator();
    addCommandItem (menu, removeOverlapMonoCommand, "Ctrl+O");
    addCommandItem (menu, removeOverlapNotesCommand, "Ctrl+T");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&getButton (actions)));
}

void NoteEditorToolbar::showHelp()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    // The menu takes ownership of the popup, and each opening builds a fresh one. The ID only has
    // to be non-zero, as 0 stands for "nothing chosen"; no callback reads it.
    menu.addCustomItem (-1, std::make_unique<NoteEditorHelpPopup>(), nullptr);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&getButton (help)));
}

// Puts the text together from runs of three kinds: headings in bold, plain text slightly faded,
// and keys in bold with a brightened theme colour. The colours are fixed when the text is built,
// so a theme change needs a new call.
juce::AttributedString NoteEditorToolbar::buildHelpText (juce::LookAndFeel& lookAndFeel)
{
    const auto text = lookAndFeel.findColour (juce::Label::textColourId);
    const auto keyColour = lookAndFeel.findColour (ThemeColours::controlPrimary).brighter (0.35f);
    const juce::Font title (16.0f, juce::Font::bold), sub (15.0f, juce::Font::bold), body (15.0f), key (15.0f,
                                                                                                       juce::Font::bold);

    juce::AttributedString result;
    result.setJustification (juce::Justification::topLeft);
    result.setWordWrap (juce::AttributedString::byWord);

    auto heading = [&] (const juce::String& s, const juce::Font& f) { result.append (s + "\n", f, text); };
    auto plain = [&] (const juce::String& s) { result.append (s, body, text.withAlpha (0.92f)); };
    // One highlighted key at the start, then the rest of the line. Lines with a second highlighted
    // word are appended piece by piece below, since this helper always ends the line.
    auto keyed = [&] (const juce::String& k, const juce::String& rest)
    {
        result.append (k, key, keyColour);
        plain (rest + "\n");
    };
    auto blank = [&] { plain ("\n"); };

    heading ("Note Editor Help", title);
    blank();
    heading ("Mouse", title);
    heading ("Smart Tool", sub);
    keyed ("Click", " a note to select it.");
    keyed ("Shift-click", " adds or removes a note from the selection.");
    keyed ("Drag", " a note body to move it.");
    keyed ("Drag", " a note edge to resize it.");
    keyed ("Drag", " empty space to marquee-select notes.");
    keyed ("Alt-click", " empty space to add a note.");
    keyed ("Shift", " while dragging or adding temporarily disables snap.");
    blank();
    heading ("Split Tool", sub);
    keyed ("Click", " a note to split it at the clicked position.");
    result.append ("Split", key, keyColour);
    plain (" stays active until you switch back to ");
    result.append ("Smart", key, keyColour);
    plain (".\n");
    blank();
    heading ("Delete Tool", sub);
    keyed ("Click", " a note to delete it.");
    result.append ("Delete", key, keyColour);
    plain (" stays active until you switch back to ");
    result.append ("Smart", key, keyColour);
    plain (".\n");
    blank();
    heading ("Menus and Actions", sub);
    keyed ("Right-click", " notes for editing actions.");
    keyed ("Actions", " menu: quantize, join, chordify, legato, fixed length, and overlap cleanup.");
    result.append ("Join", key, keyColour);
    plain (" works on the current selection from the toolbar button, ");
    result.append ("Ctrl+J", key, keyColour);
    plain (", or the context menu.\n");
    blank();
    heading ("Keyboard", title);
    heading ("Modes and Tools", sub);
    keyed ("Ctrl+E", ": Toggle note editing");
    keyed ("Ctrl+1", ": Smart tool");
    keyed ("Ctrl+2", ": Split tool");
    keyed ("Ctrl+3", ": Delete tool");
    keyed ("Ctrl+R", ": Toggle velocity editing");
    blank();
    heading ("Selected Notes", sub);
    keyed ("Ctrl+Q", ": Quantize starts");
    keyed ("Ctrl+W", ": Quantize durations");
    keyed ("Ctrl+J", ": Join selected notes");
    keyed ("Ctrl+B", ": Chordify selected notes");
    keyed ("Ctrl+F", ": Fixed length");
    keyed ("Ctrl+L", ": Legato");
    keyed ("Ctrl+S", ": Split selected note");
    keyed ("Ctrl+D", ": Delete selected notes");
    // The key name comes from JUCE so that it fits the platform, where the command modifier is
    // Command on macOS and Ctrl elsewhere.
    keyed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0).getTextDescription(), ": Select all notes");
    keyed ("Ctrl+O", ": Remove overlap (mono)");
    keyed ("Ctrl+T", ": Remove overlap (poly)");
    result.append ("Delete / Backspace", key, keyColour);
    // No line break at the end, which would add an empty line to the measured height.
    plain (": Delete selected notes");
    return result;
}

void NoteEditorToolbar::paint (juce::Graphics& g)
{
    if (auto* appLookAndFeel = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel()))
        appLookAndFeel->drawPanelShade (g, getWidth(), getHeight());

    g.setColour (ThemeColours::find (*this, ThemeColours::onControlBar).withAlpha (0.8f));
    const auto bottom = (float) juce::jmax (getHeight() - 4, 5);

    for (auto x : separators)
        if (x > 0)
            g.fillRect (juce::Rectangle<float> ((float) x, 4.0f, 1.0f, bottom - 4.0f));
}
