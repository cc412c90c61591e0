/*
 * Shows message boxes, file choosers and small modal dialogs through JUCE, and hands folders and
 * web addresses to the desktop's opener program. Callers reach it through getUserDialogs, which
 * picks the application context's dialogs or the one FrameworkUserDialogs object behind
 * getStandard. The UserDialogs base supplies defaults for calls that a subclass does not replace,
 * and some of these are built on other virtual calls, so replacing one can change another. The
 * asynchronous dialogs move the caller's callback into the one given to JUCE, which keeps it alive
 * until the window closes. The running openers and the installed export dialog are process-wide
 * state.
 */
#include "document/UserDialogs.h"

#include "document/DesktopOpener.h"

#include "audio/AudioExportOptions.h"
#include "document/AppContext.h"
#include "document/AudioDeviceSelectorFactory.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace detail
{
// Fills in the pure virtual calls and replaces three base fallbacks (askOkCancelAsync,
// showNoticeThen and showInformation) with versions that really wait for the box or use its own
// icon. It holds no state, so one shared object serves the whole program.
class FrameworkUserDialogs final : public UserDialogs
{
public:
    bool askOkCancel (const juce::String& title, const juce::String& message, const juce::String& affirmativeButton,
                      const juce::String& negativeButton) override
    {
        // The last two arguments are the associated component and the callback. Without a callback
        // JUCE runs a modal loop here and returns the answer itself; with one it would return at
        // once and the return value would mean nothing.
        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, title, message,
                                                   affirmativeButton, negativeButton, nullptr, nullptr);
    }

    void askOkCancelAsync (const juce::String& title, const juce::String& message,
                           const juce::String& affirmativeButton, const juce::String& negativeButton,
                           std::function<void (bool)> onAnswer) override
    {
        const auto options = juce::MessageBoxOptions()
                                 .withIconType (juce::MessageBoxIconType::WarningIcon)
                                 .withTitle (title)
                                 .withMessage (message)
                                 .withButton (affirmativeButton)
                                 .withButton (negativeButton);
        juce::AlertWindow::showAsync (options,
                                      [onAnswer = std::move (onAnswer)] (int result)
                                      {
                                          // With two buttons JUCE reports 1 for the first and 0
                                          // for the second, and also 0 when the box is dismissed,
                                          // so anything but the affirmative button arrives as
                                          // false.
                                          if (onAnswer != nullptr)
                                              onAnswer (result == 1);
                                      });
    }

    int askYesNoCancel (const juce::String& title, const juce::String& message, const juce::String& firstButton,
                        const juce::String& secondButton, const juce::String& cancelButton) override
    {
        // JUCE's numbering is passed on unchanged: 1, 2 and 0 in button order. The null callback
        // makes this call block, as in askOkCancel.
        return juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::WarningIcon, title, message,
                                                      firstButton, secondButton, cancelButton, nullptr, nullptr);
    }

    void showNotice (const juce::String& title, const juce::String& message, const juce::String& buttonText) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, buttonText);
    }

    void showNoticeThen (const juce::String& title, const juce::String& message, const juce::String& buttonText,
                         std::function<void()> onDismissed) override
    {
        // showMessageBoxAsync takes no plain function to run on closing, so the box is built from
        // options here. An empty button text is replaced by a translated "OK", since the button
        // would otherwise have no label.
        const auto options = juce::MessageBoxOptions()
                                 .withIconType (juce::MessageBoxIconType::WarningIcon)
                                 .withTitle (title)
                                 .withMessage (message)
                                 .withButton (buttonText.isNotEmpty() ? buttonText : TRANS ("OK"));
        juce::AlertWindow::showAsync (options,
                                      [onDismissed = std::move (onDismissed)] (int)
                                      {
                                          // The result is ignored: with a single button, pressing
                                          // it and dismissing the box both just mean that the
                                          // notice is gone.
                                          if (onDismissed != nullptr)
                                              onDismissed();
                                      });
    }

    void showInformation (const juce::String& title, const juce::String& message,
                          const juce::String& buttonText) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, message, buttonText);
    }

    std::optional<juce::File> chooseFileToSave (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& patterns, bool warnAboutOverwriting) override
    {
        juce::FileChooser chooser (title, initialLocation, patterns);
        // Blocks in a modal loop until the user decides. getResult holds a choice only after this
        // has returned true, so a cancel must leave before it is read.
        if (!chooser.browseForFileToSave (warnAboutOverwriting))
            return std::nullopt;
        return chooser.getResult();
    }

    std::optional<juce::File> chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& patterns) override
    {
        juce::FileChooser chooser (title, initialLocation, patterns);
        if (!chooser.browseForFileToOpen())
            return std::nullopt;
        return chooser.getResult();
    }
};

/** Runs a progress window's work on its own thread while the window's modal loop turns. */
class ProgressWindowWorker final : public juce::ThreadWithProgressWindow
{
public:
    // The two flags ask for a progress bar and for no cancel button. The user therefore cannot
    // stop the work, and it has to end by itself.
    ProgressWindowWorker (const juce::String& title, UserDialogs::ProgressWork workToRun)
        : juce::ThreadWithProgressWindow (title, true, false)
        , work (std::move (workToRun))
    {
    }

    void run() override
    {
        // Runs on the worker thread. setProgress only stores the value, which the window picks up
        // on its own timer, so the work may call it from here without touching a component. The
        // function handed over captures this object and must not be kept after the work returns.
        work ([this] (double proportion) { setProgress (proportion); });
    }

private:
    UserDialogs::ProgressWork work;
};

// Returns nullptr for an unknown name. editSongInfo uses the result directly, so the names it
// looks up must stay the same as those it gave to addTextEditor.
juce::TextEditor* findSongInfoField (juce::AlertWindow& window, const juce::String& name)
{
    return window.getTextEditor (name);
}
} // namespace detail

// A caller must not make its next step depend on the callback, because this version drops it.
void UserDialogs::showTip (const AppTip&, juce::Component*, TipCallback) {}

void UserDialogs::editSongInfo (const juce::String& windowTitle, const juce::String& title, const juce::String& album,
                                const juce::String& artist, SongInfoCallback onClose)
{
    auto* window = new juce::AlertWindow (windowTitle, {}, juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("title", title, TRANS ("Title:"));
    window->addTextEditor ("album", album, TRANS ("Album:"));
    window->addTextEditor ("artist", artist, TRANS ("Artist:"));
    window->addButton (TRANS ("Ok"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    // The first flag takes the keyboard focus, the last makes JUCE delete the window once it is
    // dismissed. That deletion comes after the modal callbacks have run, so the callback can still
    // read the text fields.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safeWindow, onClose = std::move (onClose)] (int result)
                                 {
                                     // If the window was destroyed by another route, there are no
                                     // fields left to read and onClose is not called.
                                     if (onClose == nullptr || safeWindow == nullptr)
                                         return;
                                     onClose (result, detail::findSongInfoField (*safeWindow, "title")->getText(),
                                              detail::findSongInfoField (*safeWindow, "album")->getText(),
                                              detail::findSongInfoField (*safeWindow, "artist")->getText());
                                 }),
                             true);
}

void UserDialogs::editLyricTrackInfo (const juce::String& windowTitle, const juce::String& title,
                                      const juce::String& album, const juce::String& artist,
                                      LyricTrackInfoCallback onClose)
{
    // Goes through the virtual editSongInfo, so a subclass that replaces only that dialog serves
    // this call too. Its answer is passed on with true added for the duration: a press of Ok
    // arrives as 1, the three texts, true.
    editSongInfo (windowTitle, title, album, artist,
                  [onClose = std::move (onClose)] (int result, const juce::String& t, const juce::String& al,
                                                   const juce::String& ar)
                  {
                      if (onClose != nullptr)
                          onClose (result, t, al, ar, true);
                  });
}

juce::Component* UserDialogs::showAudioDeviceSettings (const juce::String& title, juce::AudioDeviceManager& deviceManager,
                                           juce::Component* owner, std::function<void()> onDismissed)
{
    // The framework's selector sets its own height to what it lists (more with many channels or
    // MIDI inputs), so it scrolls inside a view of the dialog's fixed size.
    auto view = std::make_unique<juce::Viewport>();
    view->setSize (500, 450);
    // Only the vertical bar is allowed, so the selector gets its width from the view. The height
    // set below is just a starting value, as the selector changes it to fit its contents.
    view->setScrollBarsShown (true, false);
    auto selector = AudioDeviceSelectorFactory::create (deviceManager, 256);
    selector->setSize (view->getMaximumVisibleWidth(), 450);
    // The view takes ownership and deletes the selector with itself.
    view->setViewedComponent (selector.release(), true);

    auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    // The cast gives nullptr both for a missing owner and for one that is not a resizable window;
    // the look-and-feel's default colour then stays.
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (owner))
        background = window->getBackgroundColour();

    juce::DialogWindow::LaunchOptions options;
    // Ownership passes to the options and on to the dialog in create(), so deleting the dialog
    // frees the view and the selector as well.
    options.content.setOwned (view.release());
    options.dialogTitle = title;
    options.dialogBackgroundColour = background;
    options.componentToCentreAround = owner;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;

    // create() is used rather than launching from the options, so that the dismissal callback can
    // be attached when the modal state begins.
    auto* dialog = options.create();
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [onDismissed = std::move (onDismissed)] (int)
                                 {
                                     if (onDismissed != nullptr)
                                         onDismissed();
                                 }),
                             true);
    // The caller does not own this pointer. The window deletes itself on dismissal, so anyone who
    // keeps it needs a SafePointer.
    return dialog;
}

void UserDialogs::runWithProgressWindow (const juce::String& title, ProgressWork work)
{
    // The worker can live on the stack because runThread returns only after the thread has ended.
    // For the same reason the work may refer to local variables of the caller.
    detail::ProgressWindowWorker worker (title, std::move (work));
    worker.runThread();
}

namespace detail
{
// The framework's message boxes cannot be closed by their caller, so the box that showAsync has
// just made modal is held by a safe pointer and closed with result 0 once the question is closed.
class FrameworkOpenQuestion final : public UserDialogs::OpenQuestion
{
public:
    explicit FrameworkOpenQuestion (std::shared_ptr<bool> closedFlag) : closed (std::move (closedFlag)) {}
    // Dropping the handle closes the question, so a caller that ignores the return value of
    // askQuestionAsync takes its own box down at once.
    ~FrameworkOpenQuestion() override { close(); }

    void close() override
    {
        *closed = true;
        // The flag is set before this because leaving the modal state still triggers the box's
        // callback, which must already find the question closed. After an answer the box is
        // deleted and the safe pointer is empty, so nothing happens here.
        if (auto* box = window.getComponent())
            box->exitModalState (0);
        // Makes a second close harmless, such as the destructor running after an explicit close().
        window = nullptr;
    }

    // Public because askQuestionAsync can fill it in only after the box has been shown.
    juce::Component::SafePointer<juce::Component> window;

private:
    // Shared with the callback of the box, which JUCE may run after this handle has been
    // destroyed.
    std::shared_ptr<bool> closed;
};
} // namespace detail

std::unique_ptr<UserDialogs::OpenQuestion> UserDialogs::askQuestionAsync (const juce::String& title,
                                                                          const juce::String& message,
                                                                          const juce::String& firstButton,
                                                                          const juce::String& secondButton,
                                                                          juce::Component* associated,
                                                                          std::function<void (int)> onAnswer)
{
    auto closed = std::make_shared<bool> (false);
    auto question = std::make_unique<detail::FrameworkOpenQuestion> (closed);
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::QuestionIcon)
                             .withTitle (title)
                             .withMessage (message)
                             .withButton (firstButton)
                             .withButton (secondButton)
                             .withAssociatedComponent (associated);
    juce::AlertWindow::showAsync (options,
                                  [closed, onAnswer = std::move (onAnswer)] (int result)
                                  {
                                      // A box taken down by close() also ends with 0, the same as
                                      // the second button. The flag is what tells the two apart
                                      // and keeps the callback silent.
                                      if (!*closed && onAnswer != nullptr)
                                          onAnswer (result);
                                  });

    // showAsync returns no window, so the box is looked up as the component that is modal now;
    // this has to follow the call directly. The type and title checks avoid taking hold of some
    // other modal window. If they fail, the pointer stays empty and close() only suppresses the
    // answer.
    if (auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
        if (box->getName() == title)
            question->window = box;
    return question;
}

void UserDialogs::chooseFileToOpenAsync (const juce::String& title, const juce::File& initialLocation,
                                         const juce::String& patterns, juce::Component* parent,
                                         std::function<void (std::optional<juce::File>)> onChosen)
{
    // The chooser must outlive this function, as destroying it would end the dialog. The callback
    // therefore holds a reference to it, and JUCE lets go of the callback when the chooser
    // finishes, which frees both.
    auto chooser = std::make_shared<juce::FileChooser> (title, initialLocation, patterns, true, false, parent);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [chooser, onChosen = std::move (onChosen)] (const juce::FileChooser& chosen)
                          {
                              const auto file = chosen.getResult();
                              // After a cancel getResult gives an empty File, which is turned into
                              // nullopt so that callers need not know that convention.
                              if (onChosen != nullptr)
                                  onChosen (file == juce::File() ? std::nullopt : std::optional<juce::File> (file));
                          });
}

void UserDialogs::askOkCancelAsync (const juce::String& title, const juce::String& message,
                                    const juce::String& affirmativeButton, const juce::String& negativeButton,
                                    std::function<void (bool)> onAnswer)
{
    // Asks through the virtual askOkCancel, so a subclass that answers only the blocking question
    // answers this one the same way.
    const auto answer = askOkCancel (title, message, affirmativeButton, negativeButton);
    if (onAnswer != nullptr)
        onAnswer (answer);
}

void UserDialogs::showNoticeThen (const juce::String& title, const juce::String& message,
                                  const juce::String& buttonText, std::function<void()> onDismissed)
{
    // showNotice does not report its closing, so the callback follows directly and a waiting
    // caller still goes on.
    showNotice (title, message, buttonText);
    if (onDismissed != nullptr)
        onDismissed();
}

void UserDialogs::showInformation (const juce::String& title, const juce::String& message,
                                   const juce::String& buttonText)
{
    showNotice (title, message, buttonText);
}

namespace detail
{
// The desktop's opener. The framework's own way to open a document or a web page hands a command
// line to the shell, where a folder or an address holding "$(...)", backquotes or ';' would run
// commands; the opener is started here with the path or address as one argument of its own.
constexpr const char* desktopOpener = "xdg-open";

juce::File findProgramOnPath (const juce::String& name)
{
    auto folders = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});
    for (const auto& folder : folders)
    {
        // Skips empty and relative entries, so the result never depends on the current directory.
        // With a PATH of "bin::/usr/bin", both "bin" and the empty entry are passed over and only
        // /usr/bin is searched.
        if (!juce::File::isAbsolutePath (folder))
            continue;
        const auto candidate = juce::File (folder).getChildFile (name);
        // A folder of the same name or a file without execute permission does not end the search;
        // the next entry is tried.
        if (candidate.existsAsFile() && candidate.hasReadAccess() &&
            ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Openers still running; a finished one is reaped (so that it leaves no zombie) when the next starts.
std::vector<std::unique_ptr<juce::ChildProcess>>& runningOpeners()
{
    // Use this list only while holding the lock in startDesktopOpener.
    static std::vector<std::unique_ptr<juce::ChildProcess>> openers;
    return openers;
}

// Returns true once the process has been started; its exit code is not looked at, so true does not
// say that anything was opened.
bool startDesktopOpener (const juce::String& target)
{
    // An argument that starts with '-' would be read as an option.
    if (target.isEmpty() || target.startsWithChar ('-'))
        return false;

    const auto program = findProgramOnPath (desktopOpener);
    if (program == juce::File())
    {
        juce::Logger::writeToLog ("Cannot open \"" + target + "\": " + juce::String (desktopOpener) +
                                  " was not found.");
        return false;
    }

    static std::mutex openersLock;
    const std::scoped_lock lock (openersLock);
    auto& openers = runningOpeners();
    // isRunning() is also what collects the exit status of a finished child, so this one pass both
    // reaps and removes.
    std::erase_if (openers, [] (const auto& process) { return !process->isRunning(); });

    auto process = std::make_unique<juce::ChildProcess>();
    // The array form keeps each entry as one argument, where a single command string would be
    // split at spaces and break a folder called "My Songs". The flags of 0 ask for no output, so
    // no pipe has to be read.
    if (!process->start (juce::StringArray { program.getFullPathName(), target }, 0))
        return false;
    // The object is kept because it knows the process to be reaped later. Destroying it would not
    // stop the opener.
    openers.push_back (std::move (process));
    return true;
}
} // namespace detail

bool DesktopOpener::open (const juce::String& target)
{
    // No scheme check is made here, since the target may be a plain path as well as an address.
    return detail::startDesktopOpener (target);
}

bool UserDialogs::openInBrowser (const juce::URL& url)
{
    const auto address = url.toString (true);
    // Lower case lets "HTTP:" match. Text without a colon comes back whole, so a bare host name is
    // refused like an unlisted scheme such as "ftp".
    const auto scheme = address.upToFirstOccurrenceOf (":", false, false).toLowerCase();
    if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "file")
        return false;
    return detail::startDesktopOpener (address);
}

std::optional<juce::File> UserDialogs::chooseFolder (const juce::String& title, const juce::File& initialLocation)
{
    juce::FileChooser chooser (title, initialLocation);
    if (!chooser.browseForDirectory())
        return std::nullopt;
    return chooser.getResult();
}

void UserDialogs::revealInFileManager (const juce::File& file)
{
    // The folder itself, or the folder that holds the file.
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    // A file that does not exist still opens the folder it would be in. If that folder is missing
    // too, nothing happens and the caller is not told.
    if (folder.isDirectory())
        detail::startDesktopOpener (folder.getFullPathName());
}

void UserDialogs::launchThreadWithProgressWindow (juce::ThreadWithProgressWindow& thread)
{
    // Returns while the thread is still running, so the caller must keep the object alive until
    // threadComplete.
    thread.launchThread();
}

namespace detail
{
UserDialogs::ExportAudioDialogFunction& installedExportAudioDialog()
{
    // A local static exists from the first use on, whatever the order in which other globals are
    // set up. Access is not locked.
    static UserDialogs::ExportAudioDialogFunction dialog = nullptr;
    return dialog;
}
} // namespace detail

void UserDialogs::setExportAudioDialog (ExportAudioDialogFunction dialog) noexcept
{
    // Passing nullptr removes the dialog and brings back the "cancelled" answer of
    // showExportAudioDialog.
    detail::installedExportAudioDialog() = dialog;
}

void UserDialogs::showExportAudioDialog (const juce::String& defaultPath, const AudioExportOptions& options,
                                         ExportAudioCallback onClose)
{
    if (auto* dialog = detail::installedExportAudioDialog())
    {
        dialog (defaultPath, options, std::move (onClose));
        return;
    }

    // With no dialog installed the callback runs before this function returns, with result 0, an
    // empty path and the caller's options unchanged.
    if (onClose != nullptr)
        onClose (0, {}, options);
}

UserDialogs& UserDialogs::getStandard()
{
    // Created at the first call and kept until the program ends, so the reference can be held.
    static detail::FrameworkUserDialogs dialogs;
    return dialogs;
}

UserDialogs& getUserDialogs()
{
    // The context is asked on each call, so a reference kept from before one was installed would
    // go on using the standard dialogs.
    if (auto* context = AppContext::getInstance())
        return context->getUserDialogs();
    return UserDialogs::getStandard();
}
