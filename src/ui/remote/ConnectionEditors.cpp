/*
 * Builds a modal tabbed window for MIDI and OSC connections and settles, when it closes, whether
 * the edits made in it stand. `ShowEditor` puts four pages in a tab component, wraps that in an
 * Ok/Cancel panel and shows it. The two table pages and the mapping page change live data while
 * the user works, so they keep a way back; the OSC receive page holds its edits in its own
 * controls. On Ok, `canClose` first asks the pages for problems and then applies them. After a
 * close with another result the modal callback calls `discardChanges` on the pages.
 */
#include "ui/remote/ConnectionEditors.h"

#include "document/AppContext.h"
#include "document/ConnectionIdentifiers.h"
#include "document/UserDialogs.h"
#include "remote/MidiConnectionManager.h"
#include "remote/MidiToCommandMapper.h"
#include "remote/OscConnectionManager.h"
#include "settings/AppSettings.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/remote/ConnectionEditor.h"
#include "ui/remote/MidiCommandMappingEditor.h"
#include "ui/widgets/DialogPanelWithOkClose.h"
#include "ui/widgets/FloatingToolWindow.h"
#include "ui/widgets/NumericTextFilter.h"

namespace connection_window_detail
{
/** The "Midi Map" page: the mapping editor, whose edits are stored on Ok and dropped otherwise. */
class MidiToCommandMappingSettings : public MidiCommandMappingEditor, public ConnEditorPage
{
public:
    using MidiCommandMappingEditor::MidiCommandMappingEditor;
    // The inherited editor changes the mapper as the user works, so Ok just writes the mapper's
    // present state to the settings. Going back needs no copy here, because the mapper can read
    // the last stored state again.
    void applyChanges() override { getMapper().storeToSettings(); }
    void discardChanges() override { getMapper().reloadFromSettings(); }
};

/** A page that puts a connection list back as it was when the window opened, unless Ok is pressed. */
class RestoringTablePage : public juce::Component, public ConnEditorPage
{
public:
    // Copies the list before the user can edit it. `createCopy` makes a deep copy; a plain
    // ValueTree assignment would share the live list and change along with it.
    explicit RestoringTablePage (std::unique_ptr<ConnectionEditor> tableToShow)
        : table (std::move (tableToShow))
        , before (table->getList().createCopy())
    {
        addAndMakeVisible (*table);
        setSize (500, 450);
    }

    void applyChanges() override {}
    void discardChanges() override
    {
        // This is a handle on the shared tree, so writing through it reaches the live connections.
        // An unchanged list is left alone, because copying back removes and re-adds the rows and
        // notifies the tree's listeners.
        auto list = table->getList();
        if (!list.isEquivalentTo (before))
            list.copyPropertiesAndChildrenFrom (before, nullptr);
    }

    void resized() override { table->setBounds (getLocalBounds()); }

    ConnectionEditor& getTable() const { return *table; }

private:
    // Must stay declared above `before`: members are initialised in declaration order, and
    // `before` is read from the table.
    std::unique_ptr<ConnectionEditor> table;
    juce::ValueTree before;
};

// The title bar's close button and Escape both end the modal state with 0, which the callback in
// `ShowEditor` treats as a cancel.
class ConnectionsWindow : public juce::DialogWindow
{
public:
    ConnectionsWindow (juce::Colour background) : juce::DialogWindow (ConnectionEditors::windowTitle, background, false, true)
    {
        setUsingNativeTitleBar (false);
    }

    void closeButtonPressed() override { exitModalState (0); }
    bool escapeKeyPressed() override
    {
        exitModalState (0);
        return true;
    }
};

void setDescriptionStyle (juce::TextEditor& description)
{
    description.setReadOnly (true);
    description.setMultiLine (true, true);
    description.setFont (juce::Font (16.0f));
    description.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    description.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    description.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    description.setColour (juce::TextEditor::textColourId, ThemeColours::findCurrent (ThemeColours::onSurface));
}
} // namespace connection_window_detail

//==============================================================================
OscReceiveFromEditor::OscReceiveFromEditor (OscConnectionManager& managerToUse)
    : manager (managerToUse)
    , receive (manager.getReceiveConnection())
{
    addAndMakeVisible (frame);
    addAndMakeVisible (description);
    connection_window_detail::setDescriptionStyle (description);
    description.setText ("Control Lyrevale using OSC. Specify the Port number that Lyrevale will use to listen for OSC "
                         "messages. You will need to provide your app that will be sending the OSC message with the IP "
                         "and Port values displayed here.",
                         false);

    addAndMakeVisible (enableButton);
    enableButton.setToggleState (receive.isActive, juce::dontSendNotification);

    addAndMakeVisible (addressLabel);
    addAndMakeVisible (addressValue);
    // The receiver listens on this computer alone unless it was set to listen on every interface:
    // then only the loopback address reaches it.
    addressValue.setText (receive.listenEverywhere ? findShownAddress (juce::IPAddress::getAllAddresses (true),
                                                                       juce::IPAddress::getAllAddresses (false))
                                                   : juce::IPAddress::local().toString(),
                          juce::dontSendNotification);

    addAndMakeVisible (portLabel);
    addAndMakeVisible (portEditor);
    portEditor.setInputFilter (new NumericTextFilter (0, 65535), true);
    portEditor.setText (juce::String (receive.port), false);
    setSize (500, 450);
}

// The first match wins. Given the loopback address, one starting with 10 and one starting with
// 192, in that order, the first loop returns the last of them. Without that one, the IPv4 loop
// skips the loopback address and returns the one starting with 10.
juce::String OscReceiveFromEditor::findShownAddress (const juce::Array<juce::IPAddress>& addresses,
                                                     const juce::Array<juce::IPAddress>& ipv4Addresses)
{
    for (const auto& address : addresses)
        if (!address.isIPv6 && address.address[0] == 192)
            return address.toString();
    for (const auto& address : addresses)
        if (address.isIPv6 && address.toString().startsWith ("192"))
            return address.toString();

    for (const auto& address : ipv4Addresses)
        if (!address.isIPv6 && address != juce::IPAddress::local())
            return address.toString();
    return juce::IPAddress::local().toString();
}

// The text is checked whether or not receiving is enabled, so a bad port blocks Ok even with the
// box unticked. Empty text passes `containsOnly` but reads as 0, and `port > 0` refuses it.
std::optional<std::pair<juce::String, juce::String>> OscReceiveFromEditor::findProblem() const
{
    const auto text = portEditor.getText().trim();
    // Read as 64 bits so that a long entry is compared at its full value: 4294967376 is refused,
    // where 32 bits would leave 80.
    const auto port = text.getLargeIntValue();
    if (text.containsOnly ("0123456789") && port > 0 && port <= 65535)
        return std::nullopt;
    return std::pair<juce::String, juce::String> (
        juce::translate ("Invalid port number"),
        juce::translate ("Error: you have entered an invalid UDP port number."));
}

// Relies on `findProblem` having passed, since the port is taken without another check. `receive`
// is the copy made when the page was built; fields not set here, such as `listenEverywhere`, go
// back to the manager as they came.
void OscReceiveFromEditor::applyChanges()
{
    receive.isActive = enableButton.getToggleState();
    receive.port = portEditor.getText().getIntValue();
    manager.setReceiveConnection (receive);
}

// Cuts strips off the top of `area`, limited to the height that is left. At 500 by 450 the inset
// area is 492 by 442, and the description gets 472 by 76 inside the 96 high frame.
void OscReceiveFromEditor::resized()
{
    auto area = getLocalBounds().reduced (4);
    frame.setBounds (area.removeFromTop (juce::jmin (96, area.getHeight())));
    description.setBounds (frame.getBounds().reduced (10));
    area.removeFromTop (juce::jmin (10, area.getHeight()));
    enableButton.setBounds (area.removeFromTop (juce::jmin (30, area.getHeight())).withTrimmedBottom (6).withTrimmedLeft (10));

    const auto layRow = [&area] (juce::Label& label, juce::Component& value)
    {
        auto row = area.removeFromTop (juce::jmin (30, area.getHeight())).withTrimmedBottom (4);
        row.removeFromLeft (juce::jmin (10, row.getWidth()));
        label.setBounds (row.removeFromLeft (juce::jmin (160, row.getWidth())));
        value.setBounds (row.removeFromLeft (juce::jmin (100, row.getWidth())));
    };
    layRow (addressLabel, addressValue);
    area.removeFromTop (juce::jmin (8, area.getHeight()));
    layRow (portLabel, portEditor);
}

//==============================================================================
int ConnectionEditors::getLastTab (const AppSettings* settings)
{
    if (settings == nullptr)
        return 0;
    // The stored number is clamped to the four tabs: a stored 7 opens tab 3, and a missing value
    // reads as 0.
    return juce::jlimit (0, 3, (int) settings->windowPos.getProperty (activeTabKey, 0));
}

juce::DialogWindow* ConnectionEditors::ShowEditor (int tab, Services services)
{
    auto tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    tabs->setSize (500, 450);
    const auto transparent = juce::Colours::transparentBlack;

    auto outputs = std::make_unique<MidiConnectionsEditor> (services.midi, services.midi.getListTree (ConnectionDir::output),
                                                            ConnectionDir::output);
    outputs->setSize (500, 450);
    // The order of the `addTab` calls must match `tabId`, since callers and the stored tab number
    // go by position. The last argument hands the page to the tab component, which deletes it.
    tabs->addTab ("Send Midi To", transparent, new connection_window_detail::RestoringTablePage (std::move (outputs)), true);
    tabs->addTab ("Midi Map", transparent, new connection_window_detail::MidiToCommandMappingSettings (services.mapper, services.midi), true);
    auto oscOutputs = services.osc.getTree().getChildWithName (ConnIDs::OscConnOutputs);
    tabs->addTab ("Send OSC To", transparent,
                  new connection_window_detail::RestoringTablePage (
                      std::make_unique<OscConnectionsEditor> (services.osc, oscOutputs, ConnectionDir::output)),
                  true);
    tabs->addTab ("Receive OSC", transparent, new OscReceiveFromEditor (services.osc), true);

    // Taken before `tabs` is moved into the panel. The lambdas below reach the pages through this
    // pointer, which turns null if the tab component is deleted.
    juce::Component::SafePointer<juce::TabbedComponent> safeTabs (tabs.get());
    auto panel = std::make_unique<DialogPanelWithOkClose> (std::move (tabs), 0, ThemeColours::surface2, "Ok", "Cancel",
                                                           false);
    panel->getFirstButton().addShortcut (juce::KeyPress (juce::KeyPress::returnKey));

    auto* settings = services.settings;
    auto& osc = services.osc;
    const auto pagesOf = [safeTabs]
    {
        std::vector<ConnEditorPage*> pages;
        if (safeTabs != nullptr)
            for (int i = 0; i < safeTabs->getNumTabs(); ++i)
                if (auto* page = dynamic_cast<ConnEditorPage*> (safeTabs->getTabContentComponent (i)))
                    pages.push_back (page);
        return pages;
    };
    panel->canClose = [pagesOf, safeTabs, settings, &osc] (bool ok)
    {
        // A cancel may close at once; undoing the edits is left to the modal callback, which also
        // covers Escape and the title bar.
        if (!ok)
            return true;
        // A page that cannot apply its edits keeps the window open on it, with every page as it is.
        const auto pages = pagesOf();
        // The pages are all checked before the first is applied. With a port of 0 on the last tab
        // this loop returns, and the mappings edited on the second tab are not stored yet.
        for (auto* page : pages)
        {
            if (const auto problem = page->findProblem())
            {
                if (auto* component = dynamic_cast<juce::Component*> (page);
                    component != nullptr && safeTabs != nullptr)
                    for (int i = 0; i < safeTabs->getNumTabs(); ++i)
                        if (safeTabs->getTabContentComponent (i) == component)
                            safeTabs->setCurrentTabIndex (i);
                if (auto* context = AppContext::getInstance())
                    context->getUserDialogs().showNotice (problem->first, problem->second, juce::translate ("OK"));
                return false;
            }
        }
        for (auto* page : pages)
            page->applyChanges();
        osc.checkStateOutputsForLoopback();
        if (settings != nullptr)
            settings->saveIfNeeded();
        return true;
    };

    auto* window = new connection_window_detail::ConnectionsWindow (
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    window->setContentOwned (panel.release(), true);
    window->setResizable (true, true);
    window->setResizeLimits (460, 340, 800, 1000);
    FloatingToolWindow::placeWindow (*window, windowStateKey, window->getWidth(), window->getHeight(), std::nullopt);
    if (safeTabs != nullptr)
        safeTabs->setCurrentTabIndex (juce::jlimit (0, 3, tab));
    window->setVisible (true);

    juce::Component::SafePointer<juce::DialogWindow> safeWindow (window);
    // The last `true` deletes the window when its modal state ends. JUCE runs the callback before
    // that, so the pages, the tab index and the window's place can still be read in it.
    window->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [safeWindow, safeTabs, pagesOf, settings] (int result)
            {
                // Without Ok nothing of the window's edits stays in force.
                if (result != 1)
                    for (auto* page : pagesOf())
                        page->discardChanges();
                if (safeWindow != nullptr)
                    FloatingToolWindow::rememberWindowState (*safeWindow, windowStateKey);
                if (settings != nullptr && safeTabs != nullptr)
                    settings->windowPos.setProperty (activeTabKey, safeTabs->getCurrentTabIndex(), nullptr);
            }),
        true);
    return window;
}
