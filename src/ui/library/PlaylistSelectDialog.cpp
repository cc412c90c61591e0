#include "ui/library/PlaylistSelectDialog.h"

#include "document/AppContext.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

namespace detail
{
/** A row of the chooser: the playlist's card, drawn over the list's selection. */
class PlaylistChooserRow : public juce::Component
{
public:
    PlaylistChooserRow()
    {
        header.setMargin (4);
        header.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (header);
        setInterceptsMouseClicks (false, false);
    }

    void show (std::shared_ptr<Playlist> playlist, bool isSelected)
    {
        selected = isSelected;
        header.setBaseColour (ThemeColours::find (*this, ThemeColours::surface2));
        header.setBackgroundColour (juce::Colours::transparentBlack);
        header.setPlaylist (std::move (playlist));
        repaint();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (ThemeColours::find (*this, ThemeColours::surface2));
        if (selected)
            g.fillAll (ThemeColours::find (*this, ThemeColours::controlPrimary).withAlpha (0.35f));
    }

    void resized() override { header.setBounds (getLocalBounds()); }

private:
    PlaylistHeader header { false };
    bool selected = false;
};
} // namespace detail

PlaylistSelectDialog::PlaylistSelectDialog (PlaylistsDataModel& modelToUse, const juce::File& folder)
    : model (modelToUse)
{
    // Only ".lvpl" in small letters, as the playlists are written.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (file.getFileExtension() == ".lvpl")
            files.add (file);
    files.sort();

    list.setModel (this);
    list.setRowHeight (60);
    list.setName ("Playlists");
    addAndMakeVisible (list);
}

PlaylistSelectDialog::~PlaylistSelectDialog()
{
    list.setModel (nullptr);
}

juce::Component* PlaylistSelectDialog::refreshComponentForRow (int row, bool isSelected, juce::Component* existing)
{
    auto* item = dynamic_cast<detail::PlaylistChooserRow*> (existing);
    if (item == nullptr)
    {
        delete existing;
        item = new detail::PlaylistChooserRow();
    }
    if (!juce::isPositiveAndBelow (row, files.size()))
    {
        item->show (nullptr, false);
        item->setVisible (false);
        return item;
    }
    item->setVisible (true);
    item->show (model.getOrLoadPlaylist (files[row]), isSelected);
    return item;
}

void PlaylistSelectDialog::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    selected = files[row];
}

void PlaylistSelectDialog::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    selected = files[row];
    if (auto* body = findParentComponentOfClass<DialogPanelWithOkClose>())
        body->getFirstButton().triggerClick();
}

juce::Component* PlaylistSelectDialog::show (PlaylistsDataModel& model, const juce::String& title,
                                             const juce::File& folder, Callback onClose)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto chooser = std::make_unique<PlaylistSelectDialog> (model, folder);
    chooser->setSize (400, 500);
    juce::Component::SafePointer<PlaylistSelectDialog> content (chooser.get());
    auto body = std::make_unique<DialogPanelWithOkClose> (std::move (chooser), 10, ThemeColours::surface1, TRANS ("Ok"),
                                                          TRANS ("Cancel"), true);

    auto* context = AppContext::getInstance();
    juce::DialogWindow::LaunchOptions launch;
    launch.dialogTitle = title;
    launch.content.setOwned (body.release());
    launch.componentToCentreAround = context != nullptr ? context->getMainWindowComponent() : nullptr;
    launch.dialogBackgroundColour =
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    launch.escapeKeyTriggersCloseButton = true;
    launch.useNativeTitleBar = true;
    launch.resizable = false;

    auto* window = launch.create();
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [content, onClose = std::move (onClose)] (int result)
                                 {
                                     if (onClose != nullptr)
                                         onClose (result,
                                                  content != nullptr ? content->getSelectedFile() : juce::File());
                                 }),
                             true);
    return window;
}
