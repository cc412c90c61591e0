/*
 * Builds one page of live JUCE controls and hand-painted samples, and reads pixels back from it.
 * The constructor works from top to bottom: an addSection call reserves the next strip and grows
 * the page, then controls are placed in that strip's own coordinates. Painter lambdas run when the
 * page is painted, so they see the members as the finished constructor left them, whereas alerts
 * and windows are drawn into images during construction. A caller takes a strip's picture with
 * renderSection and hands it to pixelOf to look up a point of a control.
 */
#include "ControlGallery.h"

namespace lyrevale::test
{
namespace detail
{
// With a margin on both sides, a section is 820 - 2 * 12 = 796 wide. Children are clipped to their
// section, so the x positions below are chosen against 796, not 820.
constexpr int galleryWidth = 820;
constexpr int margin = 12;

std::unique_ptr<juce::Drawable> galleryIcon()
{
    juce::Path triangle;
    // Points right: the corners are (0, 0), (0, 20) and the tip at (17, 10).
    triangle.addTriangle (0.0f, 0.0f, 0.0f, 20.0f, 17.0f, 10.0f);
    auto icon = std::make_unique<juce::DrawablePath>();
    icon->setPath (triangle);
    icon->setFill (juce::Colours::white);
    return icon;
}

// The parent does not take ownership; children are members of the gallery. Bounds are relative to
// the parent, so moving a section moves its controls with it.
void place (juce::Component& parent, juce::Component& child, juce::Rectangle<int> bounds)
{
    parent.addAndMakeVisible (child);
    child.setBounds (bounds);
}

juce::Image snapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}
} // namespace detail

// Does not install lnf on any component: the painters call it directly, but live controls use the
// look-and-feel they inherit. Both agree only if lnf is already in force for those controls, and
// for the parentless windows whose snapshots are taken in here.
ControlGallery::ControlGallery (AppLookAndFeel& lnf) : lookAndFeel (lnf)
{
    using detail::place;
    // The height is provisional; addSection replaces it with the real one as sections are added.
    setSize (detail::galleryWidth, 10);

    //==============================================================================
    addSection (buttons, "Buttons", 130);
    // The text is set separately because setButtonText changes the caption but not the component
    // name. outlinedToggleOn, for example, shows "Count on" and still carries the name "xOutlined"
    // from its declaration.
    const std::pair<juce::TextButton*, const char*> captions[] = {
        { &plainButton, "Play" },        { &outlinedButton, "Outlined" },    { &textButton, "Text" },
        { &toggleOn, "Loop on" },        { &toggleOff, "Loop off" },         { &outlinedToggleOn, "Count on" },
        { &outlinedToggleOff, "Count off" }, { &disabledButton, "Disabled" }, { &keepCaseButton, "Keep case" },
        { &dialogButton, "Dialog" },
    };
    int x = 0;
    for (auto [button, text] : captions)
    {
        button->setButtonText (text);
        place (buttons, *button, { x, 0, 76, 30 });
        // Ten buttons at a pitch of 80 put the last at x = 720, and its 76 pixels end at 796,
        // exactly the section's width. An eleventh would be clipped away.
        x += 80;
    }
    toggleOn.setToggleState (true, juce::dontSendNotification);
    outlinedToggleOn.setToggleState (true, juce::dontSendNotification);
    disabledButton.setEnabled (false);

    leftOfGroup.setButtonText ("Bars");
    middleOfGroup.setButtonText ("Beats");
    rightOfGroup.setButtonText ("Time");
    // Each shared edge is declared on both neighbours, and the bounds below touch (0-70, 70-140,
    // 140-210), so the three can be drawn as one joined strip.
    leftOfGroup.setConnectedEdges (juce::Button::ConnectedOnRight);
    middleOfGroup.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    rightOfGroup.setConnectedEdges (juce::Button::ConnectedOnLeft);
    middleOfGroup.setToggleState (true, juce::dontSendNotification);
    place (buttons, leftOfGroup, { 0, 40, 70, 30 });
    place (buttons, middleOfGroup, { 70, 40, 70, 30 });
    place (buttons, rightOfGroup, { 140, 40, 70, 30 });

    // Takes ownership of the icon. With no second image, the same icon serves the toggled state as
    // well.
    toolbarButton = std::make_unique<juce::ToolbarButton> (1, "Loop", detail::galleryIcon(), nullptr);
    // This button is never added to a parent. It only carries the size, toggle state and
    // properties that the drawing calls below receive, so its size matches the 48 by 32 passed to
    // them.
    toolbarButton->setSize (48, 32);
    toolbarButtons = std::make_unique<Painter> (
        [this] (juce::Graphics& g)
        {
            // Idle, under the mouse, pressed, toggled with a darkened icon
            const std::tuple<bool, bool, bool, float> states[] = {
                { false, false, false, 0.0f }, { true, false, false, 0.0f }, { false, true, false, 0.0f },
                { false, false, true, 0.5f }
            };
            g.fillAll (lookAndFeel.findColour (ThemeColours::controlBarSurface));
            int left = 0;
            for (auto [over, down, on, darkening] : states)
            {
                // Restores the origin after each sample, so left is measured from the painter's
                // edge. Without it the offsets would add up: 0, 52, 156 instead of 0, 52, 104.
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (left, 0);
                // One button stands in for all four samples, so both the toggle state and the
                // darkening are written on every pass; otherwise the last sample's values would
                // still be there at the next repaint.
                toolbarButton->setToggleState (on, juce::dontSendNotification);
                toolbarButton->getProperties().set (AppLookAndFeel::iconDarkeningProperty, darkening);
                lookAndFeel.paintToolbarButtonBackground (g, 48, 32, over, down, *toolbarButton);
                // The label takes the 14 pixels under the 32-pixel background and ends at 46,
                // inside the painter's height of 48. Across, four samples at a pitch of 52 give
                // its width of 208.
                lookAndFeel.paintToolbarButtonLabel (g, 0, 32, 48, 14, "Loop", *toolbarButton);
                left += 52;
            }
        });
    place (buttons, *toolbarButtons, { 240, 40, 208, 48 });

    //==============================================================================
    addSection (toggles, "Check boxes and radio buttons", 40);
    // A shared non-zero id makes the two exclusive among siblings in the same parent, so turning
    // radioOff on would turn radioOn off.
    radioOn.setRadioGroupId (1);
    radioOff.setRadioGroupId (1);
    checkOn.setToggleState (true, juce::dontSendNotification);
    radioOn.setToggleState (true, juce::dontSendNotification);
    disabledCheck.setToggleState (true, juce::dontSendNotification);
    disabledCheck.setEnabled (false);
    bareCheck.setToggleState (true, juce::dontSendNotification);
    x = 0;
    for (auto* toggle : { &checkOn, &checkOff, &radioOn, &radioOff, &disabledCheck })
    {
        place (toggles, *toggle, { x, 0, 130, 26 });
        x += 140;
    }
    place (toggles, bareCheck, { x, 0, 26, 26 });

    //==============================================================================
    addSection (fields, "Labels, text fields and combo boxes", 80);
    place (fields, caption, { 0, 0, 150, 24 });
    disabledCaption.setEnabled (false);
    place (fields, disabledCaption, { 160, 0, 150, 24 });
    tempoBox.setJustificationType (juce::Justification::centred);
    // The colour is looked up once and stored in the label, so a later theme change would not
    // reach this outline.
    tempoBox.setColour (juce::Label::outlineColourId, lookAndFeel.findColour (juce::Slider::thumbColourId));
    place (fields, tempoBox, { 320, 0, 80, 24 });
    tallEditor.setText ("Blue in Green");
    shortEditor.setText ("120");
    readOnlyEditor.setText ("Read only");
    readOnlyEditor.setReadOnly (true);
    // The 32-pixel editor starts at y = 40 and the 24-pixel ones at 44, which puts all three on
    // the same centre line, y = 56.
    place (fields, tallEditor, { 0, 40, 180, 32 });
    place (fields, shortEditor, { 190, 44, 80, 24 });
    place (fields, readOnlyEditor, { 280, 44, 110, 24 });
    // The cast is needed because a braced list must hold a single pointer type for auto* to be
    // deduced.
    for (auto* box : { &combo, &disabledCombo, static_cast<juce::ComboBox*> (&snapCombo) })
    {
        box->addItemList ({ "Major", "Minor", "1/8", "1/16" }, 1);
        // Ids count from 1 in list order, so 3 selects "1/8" for snapCombo and 1 selects "Major"
        // for the other two.
        box->setSelectedId (box == &snapCombo ? 3 : 1, juce::dontSendNotification);
    }
    disabledCombo.setEnabled (false);
    place (fields, combo, { 400, 44, 140, 28 });
    place (fields, disabledCombo, { 550, 44, 140, 28 });
    place (fields, snapCombo, { 700, 44, 60, 28 });

    //==============================================================================
    addSection (tabsAndGroups, "Tabs and groups", 152);
    for (auto* name : { "General", "Audio", "Themes", "Keys" })
        tabs.addTab (name, juce::Colours::transparentBlack, -1);
    tabs.setCurrentTabIndex (1, false);
    place (tabsAndGroups, tabs, { 0, 0, 400, 30 });
    // Both bars are created with TabsAtTop, so apart from captions and bounds this name is what
    // distinguishes the second one.
    bottomTabs.setName ("BottomPanelContentTabs");
    for (auto* name : { "Mixer", "Tools", "Chords", "Notes" })
        bottomTabs.addTab (name, juce::Colours::transparentBlack, -1);
    bottomTabs.setCurrentTabIndex (2, false);
    place (tabsAndGroups, bottomTabs, { 410, 0, 400, 22 });
    place (tabsAndGroups, panelGroup, { 0, 40, 260, 110 });
    place (tabsAndGroups, shortGroup, { 270, 40, 260, 60 });
    borderGroup.setTextLabelPosition (juce::Justification::centredLeft);
    place (tabsAndGroups, borderGroup, { 540, 40, 270, 110 });
    shortGroup.setEnabled (false);

    //==============================================================================
    addSection (properties, "Property rows", 110);
    juce::Array<juce::PropertyComponent*> rows;
    // The rows are created with plain new because addProperties hands them to the panel, which
    // deletes them. Each row shares its juce::Value with the gallery's member, so an edit in the
    // row changes the member too.
    rows.add (new juce::TextPropertyComponent (nameValue, "Song title", 100, false));
    rows.add (new juce::BooleanPropertyComponent (flagValue, "Show tips at start-up", "Yes"));
    // The second list gives the value behind each choice, so choiceValue = 2 shows as "G".
    rows.add (new juce::ChoicePropertyComponent (choiceValue, "Key", { "C", "G", "D" }, { 1, 2, 3 }));
    rows.add (new juce::SliderPropertyComponent (levelValue, "Level", 0.0, 1.0, 0.01));
    propertyPanel.addProperties (rows);
    place (properties, propertyPanel, { 0, 0, 500, 110 });

    //==============================================================================
    addSection (sliders, "Sliders", 120);
    for (auto* slider : { &linear, &vertical, &bar, &range, &disabledLinear })
    {
        slider->setRange (0.0, 1.0);
        // Runs while every slider still has a single-value style. JUCE asserts on setValue for a
        // two-value slider, so range must change style after this loop, not before it.
        slider->setValue (0.6, juce::dontSendNotification);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    }
    vertical.setSliderStyle (juce::Slider::LinearVertical);
    bar.setSliderStyle (juce::Slider::LinearBar);
    range.setSliderStyle (juce::Slider::TwoValueHorizontal);
    // Needs the two-value style set on the line above, as JUCE asserts on this call for other
    // styles. It replaces the 0.6 from the loop with thumbs at 0.2 and 0.7.
    range.setMinAndMaxValues (0.2, 0.7, juce::dontSendNotification);
    disabledLinear.setEnabled (false);
    place (sliders, linear, { 0, 0, 200, 24 });
    place (sliders, bar, { 0, 30, 200, 20 });
    place (sliders, range, { 0, 56, 200, 24 });
    place (sliders, disabledLinear, { 0, 86, 200, 24 });
    place (sliders, vertical, { 210, 0, 24, 110 });
    tempo.setRange (0.5, 1.5, 0.01);
    tempo.setValue (1.1, juce::dontSendNotification);
    tempo.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 22);
    place (sliders, tempo, { 250, 20, 300, 44 });
    int knobX = 560;
    for (auto [knob, value] : { std::pair { &knobLow, 0.0 }, std::pair { &knobMid, 0.5 }, std::pair { &knobHigh, 1.0 },
                                std::pair { &knobDisabled, 0.7 } })
    {
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setRange (0.0, 1.0);
        knob->setValue (value, juce::dontSendNotification);
        place (sliders, *knob, { knobX, 0, 56, 56 });
        // Four knobs at a pitch of 58 start at 560, 618, 676 and 734; the last ends at 790, just
        // inside the section.
        knobX += 58;
    }
    knobDisabled.setEnabled (false);

    //==============================================================================
    addSection (bars, "Scroll bars, resizer bars and progress bars", 90);
    for (auto* scroll : { &horizontalScroll, &verticalScroll })
    {
        scroll->setRangeLimits (0.0, 100.0, juce::dontSendNotification);
        // The arguments are start and size, so the thumb covers 30 to 55 out of 100.
        scroll->setCurrentRange (30.0, 25.0, juce::dontSendNotification);
        scroll->setAutoHide (false);
    }
    place (bars, horizontalScroll, { 0, 0, 200, 8 });
    place (bars, verticalScroll, { 210, 0, 8, 80 });
    resizers = std::make_unique<Painter> (
        [this] (juce::Graphics& g)
        {
            // Each entry is vertical, mouse over, dragging. The flag also swaps the size: 8 by 80
            // for a vertical bar, 60 by 8 for a horizontal one.
            const std::tuple<bool, bool, bool> states[] = { { true, false, false }, { true, true, false },
                                                            { false, false, false }, { false, false, true } };
            int left = 0;
            for (auto [verticalBar, over, dragging] : states)
            {
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (left, 0);
                lookAndFeel.drawStretchableLayoutResizerBar (g, verticalBar ? 8 : 60, verticalBar ? 80 : 8, verticalBar,
                                                             over, dragging);
                // Bars start at 0, 20, 40 and 110, and the last ends at 170, within the painter's
                // width of 200.
                left += verticalBar ? 20 : 70;
            }
        });
    place (bars, *resizers, { 230, 0, 200, 80 });
    // A set text takes the place of the percentage. The bar holds a reference to halfDone rather
    // than a copy, so the member must outlive it.
    progressHalf.setTextToDisplay ("Analysing");
    place (bars, progressHalf, { 440, 0, 300, 20 });
    progressFull.setPercentageDisplay (false);
    place (bars, progressFull, { 440, 30, 300, 20 });

    //==============================================================================
    addSection (popups, "Menus, tooltips, bubbles, call-outs and alerts", 560);
    menu = std::make_unique<Painter> (
        [this] (juce::Graphics& g)
        {
            {
                // The inner block ends this clip to the top 24 pixels before the open menu is
                // drawn below the bar.
                juce::Graphics::ScopedSaveState bar (g);
                g.reduceClipRegion (0, 0, 200, 24);
                lookAndFeel.drawMenuBarBackground (g, 200, 24, false, menuBar);
            }
            int left = 0;
            for (auto [text, open] : { std::pair { "File", false }, std::pair { "Edit", true }, std::pair { "View", false } })
            {
                const int width = lookAndFeel.getMenuBarItemWidth (menuBar, 0, text);
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (left, 0);
                g.reduceClipRegion (0, 0, width, 24);
                // "Edit" is the open entry; its flag is passed both as the menu being open and as
                // the mouse being over the bar, while mouse over the item stays false.
                lookAndFeel.drawMenuBarItem (g, width, 24, 0, text, false, open, open, menuBar);
                left += width;
            }

            juce::Graphics::ScopedSaveState state (g);
            // Puts the pop-up right under the 24-pixel bar. It ends at y = 128 and x = 210, inside
            // the painter's 220 by 130.
            g.setOrigin (30, 24);
            g.reduceClipRegion (0, 0, 180, 104);
            lookAndFeel.drawPopupMenuBackground (g, 180, 104);
            const std::tuple<const char*, bool, bool, bool> items[] = { { "Undo", false, false, false },
                                                                        { "Redo", true, false, false },
                                                                        { "", false, false, true },
                                                                        { "Snap to beats", false, true, false } };
            int top = 4;
            for (auto [text, highlighted, ticked, separator] : items)
            {
                // Item tops come out at 4, 32, 60 and 68: the separator takes 8 pixels instead of
                // 28, and the last item ends at 96 of the 104-pixel background.
                const int height = separator ? 8 : 28;
                lookAndFeel.drawPopupMenuItem (g, { 2, top, 176, height }, separator, true, highlighted, ticked, false,
                                               text, highlighted ? "Ctrl+Y" : "", nullptr, nullptr);
                top += height;
            }
        });
    // menuBar is never shown, only passed to the drawing calls, which may read its size. Setting
    // it after the lambda is created is early enough, because the lambda first runs at paint time.
    menuBar.setSize (200, 24);
    place (popups, *menu, { 0, 0, 220, 130 });

    tooltip = std::make_unique<Painter> (
        [this] (juce::Graphics& g)
        {
            // Only the size is used; the position worked out for the given screen area is dropped
            // and the tooltip is drawn at the painter's origin.
            const auto size = lookAndFeel.getTooltipBounds ("Loop the selected bars", { 0, 0 }, { 0, 0, 800, 600 });
            lookAndFeel.drawTooltip (g, "Loop the selected bars", size.getWidth(), size.getHeight());
        });
    place (popups, *tooltip, { 240, 0, 240, 40 });

    bubble = std::make_unique<Painter> (
        [this] (juce::Graphics& g)
        {
            const juce::Rectangle<float> body (1.0f, 14.0f, 150.0f, 40.0f);
            // The tip at y = 1 lies above the body, which starts at y = 14, so the arrow points
            // up. The text is drawn afterwards so that the bubble does not cover it.
            lookAndFeel.drawBubble (g, bubbleComponent, { 40.0f, 1.0f }, body);
            g.setColour (lookAndFeel.findColour (ThemeColours::onTooltip));
            g.setFont (15.0f);
            g.drawText ("Bar 12, beat 3", body, juce::Justification::centred);
        });
    place (popups, *bubble, { 240, 50, 160, 60 });

    // The size must be set before the call-out box is built, since the box sizes itself around its
    // content. callOutHolder likewise needs its bounds first, because the box positions itself
    // within them.
    callOutContent.setSize (110, 40);
    callOutContent.setJustificationType (juce::Justification::centred);
    place (popups, callOutHolder, { 500, 0, 220, 130 });
    callOut = std::make_unique<juce::CallOutBox> (callOutContent, juce::Rectangle<int> (100, 0, 20, 10), &callOutHolder);

    {
        // createAlertWindow returns a window the caller owns. It lives only until the end of this
        // block; the gallery keeps just its picture.
        std::unique_ptr<juce::AlertWindow> alert (lookAndFeel.createAlertWindow (
            "Could not open the song",
            "The file \"Blue in Green.song\" could not be read because it is damaged or was written by a newer version.",
            "OK", {}, {}, juce::MessageBoxIconType::WarningIcon, 1, nullptr));
        warningAlert = detail::snapshotOf (*alert);
        std::unique_ptr<juce::AlertWindow> plain (
            lookAndFeel.createAlertWindow ("Save changes?", "The song has changes that are not saved.", "Save",
                                           "Discard", {}, juce::MessageBoxIconType::NoIcon, 2, nullptr));
        plainAlert = detail::snapshotOf (*plain);
    }
    alertPictures = std::make_unique<Painter> (
        [this] (juce::Graphics& g)
        {
            g.drawImageAt (warningAlert, 0, 0);
            g.drawImageAt (plainAlert, 0, warningAlert.getHeight() + 10);
        });
    // The painter's size is derived from the two pictures, so both must exist by now. The extra 10
    // is the gap left between them in the lambda.
    place (popups, *alertPictures,
           { 0, 140, juce::jmax (warningAlert.getWidth(), plainAlert.getWidth()),
             warningAlert.getHeight() + plainAlert.getHeight() + 10 });

    //==============================================================================
    addSection (windows, "Window title bars", 3 * 80);
    const auto makeWindow = [] (const juce::String& title, bool main, bool maximised)
    {
        auto window = std::make_unique<juce::DocumentWindow> (title, juce::Colours::transparentBlack,
                                                              juce::DocumentWindow::allButtons, false);
        // The constructor stores its background argument as the window's own colour. Removing it
        // lets the look-and-feel's background colour apply instead.
        window->removeColour (juce::ResizableWindow::backgroundColourId);
        window->setUsingNativeTitleBar (false);
        window->setResizable (true, false);
        window->setTitleBarHeight (26);
        if (main)
            AppLookAndFeel::markAsMainWindow (*window);
        window->setBounds (0, 0, 420, 70);
        // Shows the maximised state without resizing the window. This has to follow setBounds,
        // because DocumentWindow resets the button from its real full-screen state whenever it is
        // resized.
        if (maximised)
            window->getMaximiseButton()->setToggleState (true, juce::dontSendNotification);
        return window;
    };
    dialog = makeWindow ("Song info", false, false);
    main = makeWindow ("Lyrevale Pro - Blue in Green", true, false);
    maximised = makeWindow ("Settings", false, true);
    // The pictures are copies made now, so changing a window later does not alter the gallery,
    // even though the windows stay alive as members.
    dialogWindow = detail::snapshotOf (*dialog);
    mainWindow = detail::snapshotOf (*main);
    maximisedDialog = detail::snapshotOf (*maximised);
    windowPictures = std::make_unique<Painter> (
        [this] (juce::Graphics& g)
        {
            g.drawImageAt (dialogWindow, 0, 0);
            // The windows are 70 high and stacked at a pitch of 80, so the third ends at 230, the
            // painter's height.
            g.drawImageAt (mainWindow, 0, 80);
            g.drawImageAt (maximisedDialog, 0, 160);
        });
    place (windows, *windowPictures, { 0, 0, 420, 230 });

    //==============================================================================
    addSection (files, "File rows", 6 * 26 + 10);
    fileRows = std::make_unique<Painter> (
        [this] (juce::Graphics& g)
        {
            // Only used to build paths. getChildFile does not look at the disk, so the named files
            // need not exist.
            const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
            const std::tuple<const char*, bool, bool> entries[] = { { "Blue in Green.song", false, true },
                                                                    { "Take one.wav", false, false },
                                                                    { "Concert.mp4", false, false },
                                                                    { "Notes.txt", false, false },
                                                                    { "Songs", true, false } };
            int top = 0;
            for (auto [name, directory, selected] : entries)
            {
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (0, top);
                // Limits the fill below to this row; at a pitch of 26, two pixels of window
                // background remain between rows.
                g.reduceClipRegion (0, 0, 800, 24);
                g.fillAll (lookAndFeel.findColour (juce::ListBox::backgroundColourId));
                lookAndFeel.drawFileListRow (g, 520, 24, folder.getChildFile (name), name, nullptr,
                                             directory ? "" : "4.2 MB", "14 Dec 2026 18:20", directory, selected, 0,
                                             fileList);
                // Relative to the row's origin, so the second version of the same entry is drawn
                // beside the first: 0 to 520, then 530 to 800.
                g.setOrigin (530, 0);
                g.reduceClipRegion (0, 0, 270, 24);
                lookAndFeel.drawFileBrowserRow (g, 270, 24, folder.getChildFile (name), name, nullptr, "4.2 MB",
                                                "14 Dec 2026", directory, selected, 0, fileList);
                top += 26;
            }
        });
    place (files, *fileRows, { 0, 0, 800, 6 * 26 });
}

ControlGallery::~ControlGallery()
{
    // The box is a child of callOutHolder and refers to callOutContent, so it must go before
    // either. Resetting it here keeps that true whatever order the members are declared in.
    callOut.reset();
}

// Call order sets the order on the page. The first call, with height 130, puts the title at y = 8
// and the section from 32 to 162, leaves nextSectionY at 170 and makes the gallery 178 high. The
// height must cover everything placed in the section, as children are clipped to it.
void ControlGallery::addSection (juce::Component& section, const juce::String& title, int height)
{
    auto label = std::make_unique<juce::Label> (juce::String(), title);
    label->setFont (juce::Font (15.0f, juce::Font::bold));
    label->setBounds (detail::margin, nextSectionY + 8, detail::galleryWidth - 2 * detail::margin, 20);
    addAndMakeVisible (*label);
    // addAndMakeVisible does not take ownership, so titles keeps the label alive. Moving the
    // pointer leaves the label at the same address, so the parent's link to it stays valid.
    titles.push_back (std::move (label));

    section.setBounds (detail::margin, nextSectionY + 32, detail::galleryWidth - 2 * detail::margin, height);
    addAndMakeVisible (section);
    nextSectionY = section.getBottom() + 8;
    setSize (detail::galleryWidth, nextSectionY + 8);
}

void ControlGallery::paint (juce::Graphics& g)
{
    g.fillAll (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId));
}

// Takes the picture from the gallery, not from the section, so that the background painted here is
// included. The section must be a direct child of the gallery for its bounds to be in the right
// coordinates. The title lies above those bounds and is left out.
juce::Image ControlGallery::renderSection (juce::Component& section)
{
    return createComponentSnapshot (section.getBoundsInParent(), true, 1.0f);
}

juce::Colour ControlGallery::pixelOf (const juce::Image& sectionImage, juce::Component& section,
                                      juce::Component& control, int x, int y)
{
    // Converts through any parents between control and section, so nested controls work too. With
    // tempoBox placed at (320, 0), its point (2, 5) becomes (322, 5). The result serves directly
    // as a pixel position because renderSection uses a scale of 1.0 and starts at the section's
    // corner.
    const auto point = section.getLocalPoint (&control, juce::Point<int> (x, y));
    return sectionImage.getPixelAt (point.x, point.y);
}
} // namespace lyrevale::test
