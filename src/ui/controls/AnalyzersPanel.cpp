/*
 * Builds a sideways-scrolling row of analysis controls and connects it to the application's
 * commands, settings and song data. Most buttons carry a command; click callbacks only put choices
 * into the shared options before that command runs. The two level boxes and the sections model
 * update each other: levelChanged writes a choice to the model, and the model's callbacks write
 * back without notification, so no loop arises. Developer mode, read once at construction, adds
 * controls that edit the chords model and the algorithm options.
 */
#include "ui/controls/AnalyzersPanel.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/SongDocument.h"
#include "models/ChordsDataModel.h"
#include "settings/AppSettings.h"
#include "ui/controls/PanelRowLayout.h"
#include "ui/controls/SliderWithOnlyTextField.h"
#include "ui/lookandfeel/ThemeColours.h"

namespace analyzers_panel_detail
{
// Throws instead of returning null, so the constructor can use the result in its initialiser list;
// the panel cannot be built without an application context.
AppContext& getContext()
{
    auto* context = AppContext::getInstance();
    if (context == nullptr)
        throw DataModelNotFound ("DataModelStore::Get: data model name was not found.");
    return *context;
}

void setUpButton (juce::TextButton& button, const juce::String& text, const juce::String& name, bool wantsFocus,
                  juce::Component& parent, juce::Rectangle<int> bounds)
{
    button.setButtonText (text);
    button.setName (name);
    button.setWantsKeyboardFocus (wantsFocus);
    button.setBounds (bounds);
    parent.addAndMakeVisible (button);
}

void setUpLabel (juce::Label& label, const juce::String& text, juce::Component& parent, juce::Rectangle<int> bounds)
{
    label.setName ("label");
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (16.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
    label.setBounds (bounds);
    parent.addAndMakeVisible (label);
}

void setUpToggle (juce::ToggleButton& toggle, const juce::String& text, bool state, juce::Component& parent,
                  juce::Rectangle<int> bounds)
{
    toggle.setButtonText (text);
    toggle.setName ("tgl");
    toggle.setWantsKeyboardFocus (false);
    toggle.setToggleState (state, juce::dontSendNotification);
    toggle.setBounds (bounds);
    parent.addAndMakeVisible (toggle);
}

/** A developer box of algorithms; `stored` is the index of the algorithm chosen last. */
std::unique_ptr<juce::ComboBox> makeAlgorithmBox (const juce::StringArray& items, int stored, juce::Component& parent,
                                                  juce::Rectangle<int> bounds)
{
    auto box = std::make_unique<juce::ComboBox> ("new combo box");
    box->setEditableText (false);
    box->setJustificationType (juce::Justification::centredLeft);
    box->setTextWhenNothingSelected ({});
    box->setTextWhenNoChoicesAvailable ("(no choices)");
    box->setWantsKeyboardFocus (false);
    // Item ids start at 1 because JUCE keeps id 0 for "nothing selected". The stored index 0
    // therefore becomes id 1, and buttonClicked subtracts the 1 again.
    box->addItemList (items, 1);
    // The notification is asynchronous, so it arrives after the caller has added itself as a
    // listener.
    box->setSelectedId (stored + 1, juce::sendNotificationAsync);
    box->setBounds (bounds);
    parent.addAndMakeVisible (*box);
    return box;
}

std::unique_ptr<juce::Label> makeAttachedLabel (const juce::String& text, juce::Component& box)
{
    auto label = std::make_unique<juce::Label> ("label", text);
    label->setFont (juce::Font (16.0f, juce::Font::plain));
    label->setJustificationType (juce::Justification::centredLeft);
    label->setEditable (false, false, false);
    // Attaching places the label to the left of the box and makes it follow the box and its
    // parent, so it needs neither bounds nor an addAndMakeVisible call.
    label->attachToComponent (&box, true);
    return label;
}

/** The level boxes count from 0 to the hierarchy's last level, and at least to 1. */
int getMaxLevel (int numLevels)
{
    // Five levels give 4, while no level or one level gives 1, so that the slider range never
    // collapses to 0..0.
    return juce::jmax (numLevels - 1, 1);
}
} // namespace analyzers_panel_detail

AnalyzersPanel::SectionButton::SectionButton (AnalyzersPanel& owner)
    : juce::TextButton ("btn")
    , panel (owner)
{
}

// The button's enabled state doubles as the lock for both level boxes. The null checks cover calls
// that come before the constructor body has made the boxes.
void AnalyzersPanel::SectionButton::enablementChanged()
{
    juce::TextButton::enablementChanged();

    // A level change while no section analysis may run would fight the analysis' result.
    if (panel.mainLevelBox != nullptr)
        panel.mainLevelBox->setEnabled (isEnabled());
    if (panel.subLevelBox != nullptr)
        panel.subLevelBox->setEnabled (isEnabled());
}

AnalyzersPanel::AnalyzersPanel (ReanalysisFlows::Options* analysisOptions)
    : sections (analyzers_panel_detail::getContext().getDataModelStore().get<SectionsDataModel>())
    , options (analysisOptions)
    , analyzeSectionsButton (*this)
{
    using namespace analyzers_panel_detail;
    auto& context = getContext();
    settings = context.getAppSettings();
    commandManager = context.getCommandManager();
    devMode = settings != nullptr && settings->getDevMode() != 0;
    // The chords pointer is set only in developer mode. Code that can run without that mode must
    // check it; buildDeveloperControls may use it freely because it is called under the same
    // condition.
    if (devMode)
        chords = &context.getDataModelStore().get<ChordsDataModel>();

    // No vertical bar and no vertical scrolling; the horizontal bar appears when needed, and
    // horizontal scrolling works even without it.
    viewport.setScrollBarsShown (false, true, false, true);
    viewport.setScrollBarThickness (7);
    // The false leaves ownership with the panel: the content is a member, and the viewport must
    // not delete it.
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);

    setUpButton (rerunAllButton, "Re-run All Algorithms", "btn", false, content, { 0, 0, 110, 50 });

    // Chords
    chordsGroup.setName ("grp");
    chordsGroup.setText ("Chords");
    content.addAndMakeVisible (chordsGroup);
    setUpButton (analyzeChordsButton, "Analyze Chords", "btn", false, chordsGroup, { 8, 40, 209, 24 });
    setUpButton (simplifyChordsButton, "Simplify Chords...", {}, true, chordsGroup, { 8, 80, 209, 24 });
    setUpButton (tidyChordsButton, "Tidy Chords", "Text", true, chordsGroup, { 8, 110, 100, 24 });
    setUpButton (deleteChordsButton, "Delete All", "Text", true, chordsGroup, { 116, 110, 100, 24 });
    autoTidyToggle.setButtonText ("Auto Tidy When Computed");
    autoTidyToggle.setName ("tgl");
    autoTidyToggle.setWantsKeyboardFocus (false);
    autoTidyToggle.setTooltip ("Automatically tidy up chord times after they are computed");
    // Without settings the toggle starts switched on, and its clicks are stored nowhere.
    autoTidyToggle.setToggleState (settings == nullptr || settings->getAutoTidyChords(), juce::dontSendNotification);
    autoTidyToggle.onClick = [this]
    {
        if (settings != nullptr)
            settings->setAutoTidyChords (autoTidyToggle.getToggleState());
    };
    // In developer mode the toggle moves below the extra chord controls, the last of which starts
    // at 208 and is 24 high, so it ends at 232.
    autoTidyToggle.setBounds (15, devMode ? 232 : 150, 165, 20);
    chordsGroup.addAndMakeVisible (autoTidyToggle);

    // Sections
    sectionsGroup.setName ("grp");
    sectionsGroup.setText ("Sections");
    content.addAndMakeVisible (sectionsGroup);
    setUpButton (analyzeSectionsButton, "Analyze Sections", "btn", false, sectionsGroup, { 15, 40, 195, 24 });
    setUpButton (tidySectionsButton, "Tidy Markers", "Text", true, sectionsGroup, { 15, 80, 90, 24 });
    setUpButton (deleteSectionsButton, "Delete All", "Text", true, sectionsGroup, { 120, 80, 90, 24 });
    setUpLabel (mainLevelLabel, "Section Level:", sectionsGroup, { 25, 120, 100, 24 });
    setUpLabel (subLevelLabel, "Sub Level:", sectionsGroup, { 25, 150, 100, 24 });

    const auto maxLevel = getMaxLevel (sections.getHierarchy().getNumChildren());
    mainLevelBox = std::make_unique<SliderWithOnlyTextField> ("Main Level", 0, maxLevel);
    subLevelBox = std::make_unique<SliderWithOnlyTextField> ("SubLevel", 0, maxLevel);
    for (auto* box : { mainLevelBox.get(), subLevelBox.get() })
    {
        box->setTooltip ("Determines the main structural level to show");
        sectionsGroup.addAndMakeVisible (*box);
    }
    mainLevelBox->setBounds (115, 121, 80, 22);
    subLevelBox->setBounds (115, 151, 80, 22);
    // The callbacks are in place before the first values are set. As those values are sent
    // asynchronously, a value that differs from the slider's current one reaches levelChanged
    // later, just like a choice by the user.
    mainLevelBox->onValueChange = [this] { levelChanged (true); };
    subLevelBox->onValueChange = [this] { levelChanged (false); };
    mainLevelBox->setValue (sections.getMainIndex(), juce::sendNotificationAsync);
    subLevelBox->setValue (sections.getSubIndex(), juce::sendNotificationAsync);

    // Beats
    beatsGroup.setName ("grp");
    beatsGroup.setText ("Beats");
    content.addAndMakeVisible (beatsGroup);
    setUpButton (analyzeBeatsButton, "Analyze Beats", "btn", false, beatsGroup, { 15, 40, 195, 24 });
    setUpButton (shiftLeftButton, "Shift left", "Text", true, beatsGroup, { 0, 80, 100, 24 });
    setUpButton (shiftRightButton, "Shift right", "Text", true, beatsGroup, { 112, 80, 100, 24 });
    setUpButton (halveBpmButton, "Halve Bpm", "Text", true, beatsGroup, { 0, 110, 100, 24 });
    setUpButton (doubleBpmButton, "Double Bpm", "Text", true, beatsGroup, { 112, 110, 100, 24 });

    // Key
    keyGroup.setName ("grp");
    keyGroup.setText ("Key");
    content.addAndMakeVisible (keyGroup);
    setUpButton (analyzeKeyButton, "Analyze Key", "btn", false, keyGroup, { 15, 40, 155, 24 });

    // The developer controls have to exist before setSize, which triggers the first layout, and
    // before the listeners at the end.
    if (devMode)
        buildDeveloperControls();

    setSize (800, 400);

    analyzeBeatsButton.onClick = [this]
    {
        // A beat analysis started here always replaces the song's grid.
        if (options != nullptr)
            options->beatsToNewTrack = false;
    };

    // A click posts its command asynchronously, so buttonClicked and onClick have finished
    // changing the options by the time the command is carried out.
    for (auto& [button, command] : getCommandButtons())
    {
        button->addListener (this);
        if (commandManager != nullptr)
            button->setCommandToTrigger (commandManager, command, true);
    }

    if (commandManager != nullptr)
        commandManager->addListener (this);
    // Registered last because the model's callbacks use the level boxes without a null check.
    sections.addListener (this);
}

AnalyzersPanel::~AnalyzersPanel()
{
    // Detaches the content before the members go away; the false again means that it is not
    // deleted. The listeners are removed because the command manager and the sections model would
    // otherwise keep a pointer to a destroyed panel.
    viewport.setViewedComponent (nullptr, false);
    if (commandManager != nullptr)
        commandManager->removeListener (this);
    sections.removeListener (this);
}

// Picks up a change of the auto-tidy setting made elsewhere. No notification is sent, since the
// value comes from the settings and need not be stored again.
void AnalyzersPanel::applicationCommandListChanged()
{
    if (settings != nullptr)
        autoTidyToggle.setToggleState (settings->getAutoTidyChords(), juce::dontSendNotification);
}

// The one table that ties buttons to commands. A new entry gets both the click listener and the
// command from the constructor's loop.
std::vector<std::pair<juce::Button*, juce::CommandID>> AnalyzersPanel::getCommandButtons()
{
    return {
        { &rerunAllButton, Commands::rerunAllAlgorithms },
        { &analyzeSectionsButton, Commands::reanalyseSections },
        { &analyzeBeatsButton, Commands::reanalyseBeats },
        { &analyzeChordsButton, Commands::reanalyseChords },
        { &analyzeKeyButton, Commands::reanalyseKey },
        { &tidySectionsButton, Commands::tidySectionMarkers },
        { &deleteSectionsButton, Commands::deleteAllSections },
        { &tidyChordsButton, Commands::tidyChordMarkers },
        { &deleteChordsButton, Commands::deleteAllChords },
        { &simplifyChordsButton, Commands::simplifyChords },
        { &halveBpmButton, Commands::halveBpm },
        { &doubleBpmButton, Commands::doubleBpm },
        { &shiftLeftButton, Commands::shiftBeatsLeft },
        { &shiftRightButton, Commands::shiftBeatsRight },
    };
}

// The reference is valid once the constructor has finished, because the boxes are made there in
// every mode.
juce::Slider& AnalyzersPanel::getMainLevelBox() noexcept
{
    return *mainLevelBox;
}

juce::Slider& AnalyzersPanel::getSubLevelBox() noexcept
{
    return *subLevelBox;
}

// A transform does not change the component's own size, so the layout has to be run by hand. The
// scale must be above zero because resized divides by it.
void AnalyzersPanel::setUiScale (float scale)
{
    uiScale = scale;
    setTransform (juce::AffineTransform::scale (scale));
    resized();
}

void AnalyzersPanel::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, ThemeColours::surface0));
}

void AnalyzersPanel::resized()
{
    const std::vector<juce::Component*> row { &rerunAllButton, &beatsGroup, &sectionsGroup, &chordsGroup, &keyGroup };
    // The width is divided by the scale because the transform multiplies it again: a width of 800
    // at scale 2 lays out 400 units, which cover 800 on the parent.
    const juce::Rectangle<int> area (0, 0, (int) ((float) getWidth() / uiScale), 220);
    viewport.setBounds (area);
    // The widths belong to the components in the row by position, so both lists must be changed
    // together.
    layoutPanelRow (area, row, { 110, 225, 225, 225, 185 }, uiScale, 25);
    // Keeps the width from the row layout but sets the height back to 50, so the button does not
    // stretch like the groups.
    rerunAllButton.setSize (rerunAllButton.getWidth(), 50);

    int right = 0;
    for (auto* component : row)
        right = juce::jmax (right, component->getRight());
    // The content ends 2 units after the rightmost component. When that is wider than the
    // viewport, the row scrolls.
    content.setSize (right + 2, getHeight());
}

void AnalyzersPanel::buildDeveloperControls()
{
    using namespace analyzers_panel_detail;

    // Chords: the bass option stays hidden; the knobs tune the chord analysis.
    analyzeBassToggle = std::make_unique<juce::ToggleButton>();
    setUpToggle (*analyzeBassToggle, "Analyze bass with chord", chords->analyzeBassRoot.get(), chordsGroup,
                 { 20, 100, 150, 24 });
    analyzeBassToggle->setVisible (false);
    analyzeBassToggle->onClick = [this]
    { chords->analyzeBassRoot.setValue (analyzeBassToggle->getToggleState(), chords->analyzeBassRoot.getUndoManager()); };

    const juce::Rectangle<int> knobBounds[] { { 10, 154, 40, 40 },  { 50, 154, 40, 40 },  { 90, 154, 40, 40 },
                                               { 130, 154, 40, 40 }, { 170, 154, 40, 40 }, { 20, 124, 150, 40 } };
    // There are six rectangles, so the knob array must not grow beyond six without a new entry
    // here. The last one is a wide strip above the row of five.
    for (size_t i = 0; i < tuningKnobs.size(); ++i)
    {
        auto knob = std::make_unique<juce::Slider> (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        knob->setRange (0.0, 1.0, 0.01);
        // The value comes from the model, so it is set silently, and the listener is added only
        // afterwards.
        knob->setValue (chords->analysisTuningValues[i], juce::dontSendNotification);
        knob->setDoubleClickReturnValue (true, 1.0);
        knob->setPopupDisplayEnabled (true, true, nullptr, 2000);
        knob->setBounds (knobBounds[i]);
        knob->addListener (this);
        chordsGroup.addAndMakeVisible (*knob);
        tuningKnobs[i] = std::move (knob);
    }

    restrictToBeatsToggle = std::make_unique<juce::ToggleButton>();
    setUpToggle (*restrictToBeatsToggle, "Restrict chords to beats", chords->beatSync.get(), chordsGroup,
                 { 20, 184, 150, 24 });
    restrictToBeatsToggle->onClick = [this]
    { chords->beatSync.setValue (restrictToBeatsToggle->getToggleState(), chords->beatSync.getUndoManager()); };

    chordsNewTrackToggle = std::make_unique<juce::ToggleButton>();
    setUpToggle (*chordsNewTrackToggle, "new Track", false, chordsGroup, { 20, 208, 150, 24 });
    chordsNewTrackToggle->onClick = [this] { chords->analyseToNewTrack = chordsNewTrackToggle->getToggleState(); };

    // Sections
    sectionAlgorithmBox = makeAlgorithmBox ({ "Fusion", "Reindex", "Lyrevale orig" },
                                            options != nullptr ? options->sectionAlgorithm : 0, sectionsGroup,
                                            { 80, 180, 155, 24 });
    sectionAlgorithmBox->addListener (this);
    sectionAlgorithmLabel = makeAttachedLabel ("Algorithm:", *sectionAlgorithmBox);
    sectionsNewTrackToggle = std::make_unique<juce::ToggleButton>();
    setUpToggle (*sectionsNewTrackToggle, "new Track", false, sectionsGroup, { 20, 210, 150, 24 });
    sectionsNewTrackToggle->onClick = [this]
    {
        if (options != nullptr)
            options->sectionsToNewTrack = sectionsNewTrackToggle->getToggleState();
    };

    // Key
    keyAlgorithmBox = makeAlgorithmBox ({ "Lyrevale", "Algo 2" }, options != nullptr ? options->keyAlgorithm : 0,
                                        keyGroup, { 80, 82, 155, 24 });
    keyAlgorithmBox->addListener (this);
    keyAlgorithmLabel = makeAttachedLabel ("Algorithm:", *keyAlgorithmBox);
}

juce::Slider* AnalyzersPanel::getTuningKnob (int index) noexcept
{
    // Gives null for an index out of range and also outside developer mode, where the array holds
    // no knobs.
    return juce::isPositiveAndBelow (index, (int) tuningKnobs.size()) ? tuningKnobs[(size_t) index].get() : nullptr;
}

void AnalyzersPanel::buttonClicked (juce::Button* button)
{
    // The developer mode's algorithm choice is in place before the analysis command runs.
    if (options == nullptr)
        return;

    // Choosing "Reindex" gives id 2 and stores 1. Outside developer mode the boxes do not exist,
    // and the options keep the algorithm they had.
    if (button == &analyzeSectionsButton && sectionAlgorithmBox != nullptr)
        options->sectionAlgorithm = sectionAlgorithmBox->getSelectedId() - 1;
    else if (button == &analyzeKeyButton && keyAlgorithmBox != nullptr)
        options->keyAlgorithm = keyAlgorithmBox->getSelectedId() - 1;
}

void AnalyzersPanel::sliderValueChanged (juce::Slider* slider)
{
    // The knob's place in the array is also the index of its tuning value. The level boxes do not
    // come through here; they use onValueChange.
    for (size_t i = 0; i < tuningKnobs.size(); ++i)
        if (slider == tuningKnobs[i].get() && chords != nullptr)
            chords->analysisTuningValues[i] = slider->getValue();
}

void AnalyzersPanel::levelChanged (bool main)
{
    // The same lock that greys the boxes also stops asynchronous value changes that arrive while
    // section analysis is unavailable.
    if (!analyzeSectionsButton.isEnabled())
        return;

    // The shown list is swapped for another tree of the song: outside the song's undo history the
    // steps recorded before it would later be undone against the wrong trees.
    auto* song = analyzers_panel_detail::getContext().getShownSongDocument();
    auto* undo = song != nullptr ? &song->getUndoManager() : nullptr;
    // The level change gets a named undo step of its own. The unnamed transaction begun after it
    // keeps later edits from joining that step. Without a shown song the model is changed with a
    // null undo manager.
    if (undo != nullptr)
        undo->beginNewTransaction (main ? "Section Level" : "Sub Level");

    auto& box = main ? *mainLevelBox : *subLevelBox;
    if (main)
        sections.setMainIndex ((int) box.getValue(), undo);
    else
        sections.setSubIndex ((int) box.getValue(), undo);

    if (undo != nullptr)
        undo->beginNewTransaction();

    // Reads the level back so that the box shows what the model actually holds. It is set
    // silently, as a notification would call this method again.
    box.setValue (main ? sections.getMainIndex() : sections.getSubIndex(), juce::dontSendNotification);

    // A level chosen while its lane is hidden shows the lane; the lane's command is ticked while it shows.
    const auto command = main ? Commands::sectionTrack : Commands::subSectionTrack;
    if (commandManager != nullptr)
    {
        juce::ApplicationCommandInfo info (command);
        // getTargetForCommand fills in the current flags. The command is sent only when it is not
        // ticked, because invoking it for a lane already showing could hide that lane.
        if (commandManager->getTargetForCommand (command, info) != nullptr
            && (info.flags & juce::ApplicationCommandInfo::isTicked) == 0)
            commandManager->invokeDirectly (command, true);
    }
}

// A song without a level greys its box; the next song with one makes it usable again, as long
// as a section analysis may run (which the "Analyze Sections" button shows).
void AnalyzersPanel::sectionsChanged (juce::ValueTree&, juce::UndoManager*)
{
    // Set silently, since the model is the source here and a notification would write the level
    // back as a new choice. With an index of -1 the slider shows 0, its lowest value, and the next
    // line greys it.
    mainLevelBox->setValue (sections.getMainIndex(), juce::dontSendNotification);
    mainLevelBox->setEnabled (analyzeSectionsButton.isEnabled() && sections.getMainIndex() >= 0);
}

void AnalyzersPanel::subSectionsChanged (juce::ValueTree&, juce::UndoManager*)
{
    // The sub level follows the same rules with its own index, so one box can be greyed while the
    // other stays usable.
    subLevelBox->setValue (sections.getSubIndex(), juce::dontSendNotification);
    subLevelBox->setEnabled (analyzeSectionsButton.isEnabled() && sections.getSubIndex() >= 0);
}

// A new hierarchy changes only the ranges here; the chosen levels arrive through the two callbacks
// above.
void AnalyzersPanel::hierarchyChanged (juce::ValueTree& hierarchy, juce::UndoManager*)
{
    setLevelRanges (hierarchy.getNumChildren());
}

void AnalyzersPanel::setLevelRanges (int numLevels)
{
    const auto maxLevel = analyzers_panel_detail::getMaxLevel (numLevels);
    // The step of 1 keeps the values whole, so the int casts in levelChanged lose nothing. Both
    // boxes share one range: five levels give 0 to 4.
    mainLevelBox->setRange (0, maxLevel, 1);
    subLevelBox->setRange (0, maxLevel, 1);
}
