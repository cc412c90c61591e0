/*
 * Plays a song's video in a desktop window above a bar that steers the song. A refresh reaches the
 * picture through tick, which hands the play clock to the player, reads back its state and
 * repaints when the player doesn't present natively. User input goes the other way: controls call
 * the window's callbacks, and the resulting state returns through updateTransport. The panel
 * refers to the window's callbacks member, so the content is built after it and dropped before it.
 */
#include "video/VideoPlayerWindow.h"

#include "ui/lookandfeel/ThemeColours.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace video
{
namespace
{
// The transport icons: 24 x 24 view boxes, shapes filled white (recoloured when shown).
const char* const playSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#ffffff" d="M7 4.5v15l12.5-7.5z"/></svg>)";
const char* const pauseSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#ffffff" d="M6 4.5h4v15H6zM14 4.5h4v15h-4z"/></svg>)";
const char* const beginSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#ffffff" d="M5 5h2.5v14H5zM19 5v14L8.5 12z"/></svg>)";
const char* const previousSectionSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#ffffff" d="M4 5h2v14H4zM13 5v14L6.5 12zM20.5 5v14L14 12z"/></svg>)";
const char* const nextSectionSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#ffffff" d="M18 5h2v14h-2zM11 5v14l6.5-7zM3.5 5v14l6.5-7z"/></svg>)";
const char* const previousBarSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#ffffff" d="M6 6h2v12H6zM18 6v12l-8.5-6z"/></svg>)";
const char* const nextBarSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#ffffff" d="M16 6h2v12h-2zM6 6v12l8.5-6z"/></svg>)";

/** An icon button of the video window's transport bar, drawn in the theme's "On ControlBar" colour. */
class TransportIconButton : public juce::DrawableButton
{
public:
    // The SVG pointers are kept, not copies of the text, because the icons are parsed again at a
    // theme change; pass string literals or other text that outlives the button.
    TransportIconButton (const juce::String& name, const juce::String& tooltip, const char* iconToUse,
                         const char* onIconToUse = nullptr)
        : juce::DrawableButton (name, juce::DrawableButton::ImageFitted)
        , icon (iconToUse)
        , onIcon (onIconToUse)
    {
        setTooltip (tooltip);
        // The pause icon says that it plays; the button keeps the bar's colour when toggled on.
        setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
        buildImages();
    }

    // The theme colour is baked into the drawables when they are built, so a new look needs new
    // drawables, not just a repaint.
    void lookAndFeelChanged() override
    {
        juce::DrawableButton::lookAndFeelChanged();
        buildImages();
    }

private:
    // Swaps exact white for the theme colour, so a shape with another fill would keep its own.
    // Gives null without SVG text or when parsing fails.
    std::unique_ptr<juce::Drawable> makeDrawable (const char* svg) const
    {
        if (svg == nullptr)
            return nullptr;
        auto drawable = juce::Drawable::createFromImageData (svg, std::strlen (svg));
        if (drawable != nullptr)
            drawable->replaceColour (juce::Colours::white, ThemeColours::find (*this, ThemeColours::onControlBar));
        return drawable;
    }

    void buildImages()
    {
        const auto normal = makeDrawable (icon);
        const auto normalOn = makeDrawable (onIcon);
        // The button makes its own copies, so the local drawables may go at the end of this
        // method. Without a second icon the toggled-on image is null and the normal one is shown.
        setImages (normal.get(), nullptr, nullptr, nullptr, normalOn.get());
    }

    const char* icon;
    const char* onIcon;
};

void keepFocusAway (juce::Component& component)
{
    component.setWantsKeyboardFocus (false);
    component.setMouseClickGrabsKeyboardFocus (false);
}
} // namespace

//==============================================================================
VideoPlaybackComponent::VideoPlaybackComponent (NativeVideoBackend backend, bool allowNativePresentation)
    : VideoPlaybackComponent (createNativeVideoPlayer (backend), allowNativePresentation)
{
}

VideoPlaybackComponent::VideoPlaybackComponent (std::unique_ptr<NativeVideoPlayer> playerToUse,
                                                bool allowNativePresentation)
    : player (std::move (playerToUse))
{
    jassert (player != nullptr);
    player->setNativePresentationEnabled (allowNativePresentation);
    nativeComponent = player->getNativeComponent();
    if (nativeComponent != nullptr)
        addAndMakeVisible (nativeComponent);
    keepFocusAway (*this);
    setOpaque (true);
}

// The native component leaves the child list while the player that supplied it still exists; then
// playback stops before the file is closed.
VideoPlaybackComponent::~VideoPlaybackComponent()
{
    if (nativeComponent != nullptr)
        removeChildComponent (nativeComponent);
    player->setActive (false);
    player->close();
}

// Steps of 64 keep the size handed to the player the same through small resizes: widths from 897
// to 960 give 960, and a height of 596 gives 640.
int VideoPlaybackComponent::viewportDimension (int size) noexcept
{
    if (size <= 0)
        return 0;
    // The largest multiple of 64 an int can hold. Below it, adding 63 can't overflow; from it on,
    // the size is returned as it is.
    constexpr int unrounded = std::numeric_limits<int>::max() - 63; // 2,147,483,584
    if (size >= unrounded)
        return size;
    return (size + 63) / 64 * 64;
}

// The smaller of the two ratios lets the whole picture fit. A 1920 x 1080 picture in 960 x 596 has
// ratios 0.5 and about 0.55, so it becomes 960 x 540 with 28 pixels free above and below.
juce::Rectangle<int> VideoPlaybackComponent::fitDisplay (juce::Rectangle<int> bounds, double displayWidth,
                                                         double displayHeight)
{
    if (!(std::isfinite (displayWidth) && std::isfinite (displayHeight) && displayWidth > 0.0 && displayHeight > 0.0))
        return bounds;

    const auto scale = juce::jmin (bounds.getWidth() / displayWidth, bounds.getHeight() / displayHeight);
    // The limits start at 1, so the bounds must not be empty; layoutNativeComponent checks that
    // before it calls.
    const auto width = juce::jlimit (1, bounds.getWidth(), juce::roundToInt (displayWidth * scale));
    const auto height = juce::jlimit (1, bounds.getHeight(), juce::roundToInt (displayHeight * scale));
    return bounds.withSizeKeepingCentre (width, height);
}

void VideoPlaybackComponent::applyViewportSize()
{
    player->setViewportSize (viewportDimension (getWidth()), viewportDimension (getHeight()));
}

// Runs at each tick as well as on resize, so a display size that changes in the player is picked
// up without a resize of this component.
void VideoPlaybackComponent::layoutNativeComponent()
{
    if (nativeComponent == nullptr || getLocalBounds().isEmpty())
        return;
    const auto [width, height] = player->getDisplaySize();
    const auto bounds = fitDisplay (getLocalBounds(), width, height);
    if (nativeComponent->getBounds() != bounds)
        nativeComponent->setBounds (bounds);
}

// isShowing also depends on the parents, and hiding the window does not call visibilityChanged
// here, so tick repeats this to catch such changes.
void VideoPlaybackComponent::passActivityOn()
{
    player->setActive (enabled && isShowing());
}

// Success means only that opening has begun; a later tick moves the state on to ready or failed.
// The viewport size goes first so that the player has it while it opens the file.
juce::Result VideoPlaybackComponent::open (const juce::File& file)
{
    applyViewportSize();
    const auto result = player->open (file);
    state = result.wasOk() ? opening : failed;
    layoutNativeComponent();
    passActivityOn();
    repaint();
    return result;
}

void VideoPlaybackComponent::close()
{
    player->setActive (false);
    player->close();
    state = noVideo;
    repaint();
}

// The clock is set before update so that the player works with this refresh's time. The state is
// read afterwards, so a change found by update shows in the same refresh; with neither failure nor
// readiness it stays as it was.
void VideoPlaybackComponent::tick (const VideoPlaybackClock& clock)
{
    layoutNativeComponent();
    passActivityOn();
    player->attachNativeSurface();
    applyViewportSize();
    player->setPlaybackClock (clock);
    player->update();
    if (player->hasFailed())
        state = failed;
    else if (player->isReady())
        state = ready;
    // While the player presents natively nothing is repainted here and the gate's last picture
    // goes stale; forgetting it makes the first refresh after a return to painting repaint.
    if (player->isPresentingNatively())
        repaintGate.forget();
    else if (repaintGate.needsRepaint (getPicture()))
        repaint();
}

VideoRepaintGate::Picture VideoPlaybackComponent::getPicture() const
{
    VideoRepaintGate::Picture picture;
    picture.serial = player->getPictureSerial();
    picture.state = getState();
    picture.ready = player->isReady();
    picture.active = enabled && isShowing();
    // The text is painted only while the player isn't ready; left empty otherwise, it can't cause
    // a repaint.
    if (!picture.ready)
        picture.statusText = player->getStatusText();
    return picture;
}

void VideoPlaybackComponent::setPlaybackEnabled (bool shouldPlay)
{
    enabled = shouldPlay;
    passActivityOn();
}

void VideoPlaybackComponent::visibilityChanged()
{
    passActivityOn();
}

void VideoPlaybackComponent::resized()
{
    applyViewportSize();
    layoutNativeComponent();
}

void VideoPlaybackComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    g.fillAll (juce::Colours::black);
    player->paint (g, bounds);

    if (!player->isReady())
    {
        juce::String text;
        switch (getState())
        {
            case noVideo:
                text = "No video loaded";
                break;
            case opening:
                text = "Opening video...";
                break;
            case failed:
            {
                text = "Unable to display this video";
                const auto status = player->getStatusText();
                if (status.isNotEmpty())
                    text << "\n" << status;
                break;
            }
            default:
                break;
        }
        if (text.isNotEmpty())
        {
            g.setColour (juce::Colours::white.withAlpha (0.75f));
            g.setFont (18.0f);
            g.drawFittedText (text, bounds.reduced (30), juce::Justification::centred, 4);
        }
    }

    g.setColour (juce::Colour (0xff808080).withAlpha (0.7f));
    g.drawRect (bounds, 1);
}

//==============================================================================
VideoControlPanel::VideoControlPanel (VideoPlayerWindowCallbacks& callbacksToUse, const VideoTimelineModels& models)
    : callbacks (callbacksToUse)
    , scrubSlider (models.sections, models.transport, models.beats, models.phraseTrainer, models.keyTrainer,
                   [this]
                   {
                       if (callbacks.onStateChanged != nullptr)
                           callbacks.onStateChanged();
                   })
{
    setOpaque (true);

    playButton = std::make_unique<TransportIconButton> ("Play or pause", "Play or pause (Space)", playSvg, pauseSvg);
    beginButton = std::make_unique<TransportIconButton> ("Begin", "Rewind to the beginning of the track", beginSvg);
    previousSectionButton = std::make_unique<TransportIconButton> ("Previous section", "Go to the previous section",
                                                                   previousSectionSvg);
    nextSectionButton =
        std::make_unique<TransportIconButton> ("Next section", "Go to the next section", nextSectionSvg);
    previousBarButton = std::make_unique<TransportIconButton> ("Previous bar", "Go to the previous bar", previousBarSvg);
    nextBarButton = std::make_unique<TransportIconButton> ("Next bar", "Go to the next bar", nextBarSvg);
    previousSectionButton->setConnectedEdges (juce::Button::ConnectedOnRight);
    previousBarButton->setConnectedEdges (juce::Button::ConnectedOnRight);
    nextSectionButton->setConnectedEdges (juce::Button::ConnectedOnLeft);
    nextBarButton->setConnectedEdges (juce::Button::ConnectedOnLeft);

    scrubSlider.setTooltip ("Drag the section lane to seek; Shift-drag for one-frame-per-pixel fine scrubbing; "
                            "drag loop markers to adjust the loop");
    scrubSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 90, 24);
    scrubSlider.setTextValueSuffix (" s");
    scrubSlider.setRange (0.0, 1.0);
    scrubSlider.setNumDecimalPlacesToDisplay (3);
    scrubSlider.setEnabled (false);
    scrubSlider.setFrameInterval (callbacks.getFrameInterval);
    // Remembers the play state before pausing, since an update during the drag could report the
    // pause and overwrite playingShown. A drag begun while playing thus resumes at its end; one
    // begun while paused stays paused.
    scrubSlider.onDragStart = [this]
    {
        wasPlayingBeforeScrub = playingShown;
        if (callbacks.setPlaying != nullptr)
            callbacks.setPlaying (false);
        if (callbacks.setScrubbing != nullptr)
            callbacks.setScrubbing (true);
    };
    // Seeks live during the drag. update moves the thumb without notification, and the button
    // check keeps out other changes made with no mouse button held.
    scrubSlider.onValueChange = [this]
    {
        if (scrubSlider.isMouseButtonDown() && callbacks.seek != nullptr)
            callbacks.seek (scrubSlider.getValue());
    };
    // The last position is sent first, then scrubbing ends, and only then does the earlier play
    // state return, so that playback resumes from where the thumb was released.
    scrubSlider.onDragEnd = [this]
    {
        if (callbacks.seek != nullptr)
            callbacks.seek (scrubSlider.getValue());
        if (callbacks.setScrubbing != nullptr)
            callbacks.setScrubbing (false);
        if (callbacks.setPlaying != nullptr)
            callbacks.setPlaying (wasPlayingBeforeScrub);
    };
    addAndMakeVisible (scrubSlider);

    // Calling an empty std::function throws, so an unset callback is skipped. The buttons below
    // look their callback up at the click, so one set later still works.
    const auto call = [] (const std::function<void()>& f)
    {
        if (f != nullptr)
            f();
    };
    playButton->onClick = [this]
    {
        playingShown = !playingShown;
        playingSet = true;
        if (callbacks.setPlaying != nullptr)
            callbacks.setPlaying (playingShown);
    };
    beginButton->onClick = [this, call] { call (callbacks.goToStart); };
    previousSectionButton->onClick = [this, call] { call (callbacks.previousSection); };
    nextSectionButton->onClick = [this, call] { call (callbacks.nextSection); };
    previousBarButton->onClick = [this, call] { call (callbacks.previousBar); };
    nextBarButton->onClick = [this, call] { call (callbacks.nextBar); };
    for (auto* button : { playButton.get(), beginButton.get(), previousSectionButton.get(), nextSectionButton.get(),
                          previousBarButton.get(), nextBarButton.get() })
    {
        button->setEnabled (false);
        addAndMakeVisible (button);
    }

    previousFrameButton.setTooltip ("Pause and display the previous video frame");
    nextFrameButton.setTooltip ("Pause and display the next video frame");
    previousFrameButton.onClick = [this]
    {
        if (callbacks.stepFrames != nullptr)
            callbacks.stepFrames (-1);
    };
    nextFrameButton.onClick = [this]
    {
        if (callbacks.stepFrames != nullptr)
            callbacks.stepFrames (1);
    };
    for (auto* button : { &previousFrameButton, &nextFrameButton })
    {
        button->setEnabled (false);
        addAndMakeVisible (button);
    }

    speedLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (speedLabel);
    speedSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    speedSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 52, 24);
    speedSlider.setRange (0.1, 2.0, 0.01);
    speedSlider.setNumDecimalPlacesToDisplay (2);
    speedSlider.setTextValueSuffix ("x");
    speedSlider.setValue (1.0, juce::dontSendNotification);
    speedSlider.setDoubleClickReturnValue (true, 1.0);
    speedSlider.setTooltip ("Playback speed from 0.1x to 2.0x; double-click to reset");
    speedSlider.onValueChange = [this]
    {
        if (callbacks.setSpeed != nullptr)
            callbacks.setSpeed (speedSlider.getValue());
    };
    addAndMakeVisible (speedSlider);

    fullScreenButton.setTooltip ("Fill the current display and hide window decorations");
    fullScreenButton.onClick = [this]
    {
        if (onToggleFullScreen != nullptr)
            onToggleFullScreen();
    };
    addAndMakeVisible (fullScreenButton);

    // Walks the list of children, so it has to come after the last addAndMakeVisible; a control
    // added below it would be missed.
    for (auto* child : getChildren())
        keepFocusAway (*child);
    keepFocusAway (*this);
}

VideoControlPanel::~VideoControlPanel() = default;

void VideoControlPanel::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, ThemeColours::surface2));
}

// Sizes are clamped at zero so that a tiny panel gives empty controls, not negative sizes. At the
// preferred height of 86 the scrub slider spans 8 to 42 and the button row 48 to 78, leaving 8
// below.
void VideoControlPanel::resized()
{
    const auto area = getLocalBounds();
    const auto sliderHeight = juce::jmax (0, juce::jmin (34, area.getHeight() - 16));
    scrubSlider.setBounds (area.getX() + 8, area.getY() + 8, juce::jmax (0, area.getWidth() - 16), sliderHeight);

    const auto rowTop = scrubSlider.getBottom() + juce::jmin (6, juce::jmax (0, area.getBottom() - scrubSlider.getBottom()));
    const auto rowHeight = juce::jmax (0, juce::jmin (30, area.getBottom() - rowTop));
    auto row = juce::Rectangle<int> (area.getX() + 8, rowTop, juce::jmax (0, area.getWidth() - 16), rowHeight);

    const auto take = [&row] (juce::Component& component, int width)
    { component.setBounds (row.removeFromLeft (juce::jmin (width, row.getWidth()))); };
    const auto gap = [&row] (int width) { row.removeFromLeft (juce::jmin (width, row.getWidth())); };

    auto right = row;
    take (*playButton, 34);
    gap (12);
    take (*beginButton, 34);
    gap (12);
    take (*previousSectionButton, 34);
    take (*nextSectionButton, 34);
    gap (12);
    take (*previousBarButton, 34);
    take (*nextBarButton, 34);
    gap (8);
    take (previousFrameButton, 68);
    gap (4);
    take (nextFrameButton, 68);

    // The controls on the left use 388 pixels. A panel 960 wide has a row of 944, so 556 remain:
    // 112 for the button, a gap of 8, 50 for the label and 220 for the slider. At 720 wide, 316
    // remain and the slider shrinks to 146.
    right = right.withLeft (row.getX());
    fullScreenButton.setBounds (right.removeFromRight (juce::jmin (112, right.getWidth())));
    right.removeFromRight (juce::jmin (8, right.getWidth()));
    speedLabel.setBounds (right.removeFromLeft (juce::jmin (50, right.getWidth())));
    speedSlider.setBounds (right.removeFromLeft (juce::jmin (220, right.getWidth())));
}

// Values are set without notification, because a notified change would come back through the
// callbacks as if the user had made it.
void VideoControlPanel::update (const VideoTransportState& newState)
{
    state = newState;
    const auto duration = std::isfinite (state.duration) && state.duration > 0.0 ? state.duration : 0.0;
    // The slider's range must not be empty, so it spans at least one second: a duration of 0.4
    // gives a range of 0 to 1, while setDuration still receives 0.4. A negative or non-finite
    // duration has become 0 above.
    const auto maximum = juce::jmax (duration, 1.0);
    if (scrubSlider.getMaximum() != maximum || scrubSlider.getMinimum() != 0.0)
        scrubSlider.setRange (0.0, maximum);
    scrubSlider.setDuration (duration);
    // During a drag the reported position would pull the thumb away from the mouse.
    if (!scrubSlider.isMouseButtonDown())
    {
        const auto position = std::isfinite (state.position) ? juce::jlimit (0.0, maximum, state.position) : 0.0;
        scrubSlider.setValue (position, juce::dontSendNotification);
    }

    if (!playingSet || playingShown != state.isPlaying)
    {
        playingShown = state.isPlaying;
        playingSet = true;
        playButton->setToggleState (playingShown, juce::dontSendNotification);
    }

    for (auto* component : std::initializer_list<juce::Component*> { playButton.get(), beginButton.get(),
                                                                     previousSectionButton.get(), nextSectionButton.get(),
                                                                     previousBarButton.get(), nextBarButton.get(),
                                                                     &scrubSlider })
        component->setEnabled (state.transportEnabled);
    previousFrameButton.setEnabled (state.frameStepEnabled);
    nextFrameButton.setEnabled (state.frameStepEnabled);
    speedSlider.setEnabled (state.speedEnabled);
    if (std::isfinite (state.speed) && !speedSlider.isMouseButtonDown())
        speedSlider.setValue (state.speed, juce::dontSendNotification);
}

void VideoControlPanel::setFullScreenState (bool isFullScreen)
{
    // updateTransport calls this each time, so text and tooltip are touched only on a change.
    // fullScreenSet lets the first call through even though fullScreenShown starts as false.
    if (fullScreenSet && fullScreenShown == isFullScreen)
        return;
    fullScreenSet = true;
    fullScreenShown = isFullScreen;
    fullScreenButton.setButtonText (isFullScreen ? "Exit full screen" : "Full screen");
    fullScreenButton.setTooltip (isFullScreen ? "Return to the previous window size and position (Esc)"
                                              : "Fill the current display and hide window decorations");
}

//==============================================================================
class VideoPlayerWindow::Content : public juce::Component
{
public:
    Content (NativeVideoBackend backend, bool allowNativePresentation, VideoPlayerWindowCallbacks& callbacks,
             const VideoTimelineModels& models)
        : playback (backend, allowNativePresentation)
        , controls (callbacks, models)
    {
        addAndMakeVisible (playback);
        addAndMakeVisible (controls);
        setSize (960, 682);
    }

    void resized() override
    {
        auto area = getLocalBounds();
        // Hidden controls give up their strip to the picture. In a low window the bar keeps its
        // height at the picture's expense.
        if (controls.isVisible())
            controls.setBounds (area.removeFromBottom (juce::jmin (VideoControlPanel::preferredHeight, area.getHeight())));
        playback.setBounds (area);
    }

    VideoPlaybackComponent playback;
    VideoControlPanel controls;
};

VideoPlayerWindow::VideoPlayerWindow (NativeVideoBackend backend, bool allowNativePresentation,
                                      VideoPlayerWindowCallbacks callbacksToUse, const VideoTimelineModels& models)
    : juce::DocumentWindow ("Video", juce::Colour (backgroundColour), juce::DocumentWindow::allButtons, true)
    , callbacks (std::move (callbacksToUse))
{
    // Passes the member, not the parameter, which has been moved from and ends with the
    // constructor; the panel keeps the reference.
    content = std::make_unique<Content> (backend, allowNativePresentation, callbacks, models);
    content->controls.onToggleFullScreen = [this] { toggleFullScreen(); };
    setUsingNativeTitleBar (true);
    setWantsKeyboardFocus (true);
    setContentNonOwned (content.get(), true);
    setResizable (true, true);
    setResizeLimits (720, 320, 7680, 4320);
    centreWithSize (960, 682);
}

// The order matters: setFullScreen still uses the content, and the desktop must let go of the
// window before it is destroyed. The video is then closed and the content detached, so that the
// base class holds no pointer to it when it is deleted.
VideoPlayerWindow::~VideoPlayerWindow()
{
    setFullScreen (false);
    content->playback.close();
    clearContentComponent();
    content.reset();
}

juce::Result VideoPlayerWindow::open (const juce::File& file)
{
    return content->playback.open (file);
}

// Enabling comes first but doesn't start the player of a hidden window: isShowing is still false,
// so the next tick after setVisible activates it.
void VideoPlayerWindow::show()
{
    content->playback.setPlaybackEnabled (true);
    setVisible (true);
    toFront (true);
    grabKeyboardFocus();
}

// Leaving full screen first restores the window's bounds for the next show. Disabling playback
// deactivates the player at once instead of at the next tick; the file stays open.
void VideoPlayerWindow::hide()
{
    setFullScreen (false);
    content->playback.setPlaybackEnabled (false);
    setVisible (false);
}

// The window is only hidden, so show can bring it back. onWindowClosed is called here and not in
// hide, so it reports the user's closing, not a hide by the program.
void VideoPlayerWindow::closeButtonPressed()
{
    hide();
    if (callbacks.onWindowClosed != nullptr)
        callbacks.onWindowClosed();
}

// The desktop holds the full-screen state; the window stores no flag that could disagree with it.
bool VideoPlayerWindow::isFullScreen() const
{
    return juce::Desktop::getInstance().getKioskModeComponent() == this;
}

void VideoPlayerWindow::setFullScreen (bool shouldBeFullScreen)
{
    // Besides saving work, this keeps a repeated request from overwriting the saved bounds with
    // the full-screen ones.
    if (shouldBeFullScreen == isFullScreen())
        return;

    auto& desktop = juce::Desktop::getInstance();
    if (shouldBeFullScreen)
    {
        boundsBeforeFullScreen = getBounds();
        desktop.setKioskModeComponent (this, false);
    }
    else
    {
        desktop.setKioskModeComponent (nullptr, true);
        if (boundsBeforeFullScreen.getWidth() > 0 && boundsBeforeFullScreen.getHeight() > 0)
            setBounds (boundsBeforeFullScreen);
    }
    content->controls.setFullScreenState (isFullScreen());
}

void VideoPlayerWindow::setControlsVisible (bool shouldBeVisible)
{
    content->controls.setVisible (shouldBeVisible);
    // Changing a child's visibility doesn't trigger the parent's resized, so the layout is run by
    // hand.
    content->resized();
}

void VideoPlayerWindow::updateTransport (const VideoTransportState& state)
{
    content->controls.update (state);
    content->controls.setFullScreenState (isFullScreen());
}

VideoPlaybackComponent& VideoPlayerWindow::getPlaybackComponent()
{
    return content->playback;
}

VideoControlPanel& VideoPlayerWindow::getControlPanel()
{
    return content->controls;
}

bool VideoPlayerWindow::keyPressed (const juce::KeyPress& key)
{
    // Escape is taken here in full screen alone; in a normal window it goes on to the callback
    // like other keys.
    if (key == juce::KeyPress::escapeKey && isFullScreen())
    {
        setFullScreen (false);
        return true;
    }
    return callbacks.onKeyPressed != nullptr && callbacks.onKeyPressed (key);
}

bool VideoPlayerWindow::isInterestedInFileDrag (const juce::StringArray&)
{
    return callbacks.onFilesDropped != nullptr;
}

void VideoPlayerWindow::filesDropped (const juce::StringArray& files, int x, int y)
{
    if (callbacks.onFilesDropped != nullptr)
        callbacks.onFilesDropped (files, x, y);
}
} // namespace video
