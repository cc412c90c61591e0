/*
 * Turns a command ID into a change of the shown song, a stored setting or a model. The way in is
 * perform, which filters with handles and isAvailable and then acts in its switch or through a
 * private method. Models, settings and the shown song are fetched anew for each command and tested
 * for null, so no pointer to them is kept between commands. Chord simplification spans several
 * turns of the message loop: the host's dialog delivers a choice, applySimplifyChordsChoiceFor
 * stores it, and a finer level leads to a question and then a further command. Weak references
 * carry the song across those waits.
 */
#include "app/EditingCommands.h"

#include "app/CommandIDs.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/SectionsDataModel.h"
#include "document/SongInfoDataModel.h"
#include "document/SongDocument.h"
#include "document/TransportModel.h"
#include "document/UserDialogs.h"
#include "models/ChordsDataModel.h"
#include "models/PianoBarDataModel.h"
#include "settings/AppSettings.h"

// Both references are stored as references, so the host and the context have to outlive this
// object.
EditingCommands::EditingCommands (Host& commandHost, AppContext& appContext)
    : host (commandHost)
    , context (appContext)
{
}

EditingCommands::~EditingCommands() = default;

// This list and the switch in perform have to agree. An ID listed here without a case there would
// be reported as carried out while nothing happens; an ID with a case only there is turned away
// before the switch.
bool EditingCommands::handles (juce::CommandID id)
{
    using ID = CommandIDs;

    switch (id)
    {
        case ID::undo:
        case ID::redo:
        case ID::del:
        case ID::cut:
        case ID::copy:
        case ID::paste:
        case ID::selectAll:
        case ID::deleteAllSections:
        case ID::deleteAllSubSections:
        case ID::deleteAllChords:
        case ID::simplifyChords:
        case ID::traditionalNotation:
        case ID::romanNotation:
        case ID::nashvilleNotation:
        case ID::playChordWhenClicked:
        case ID::autoPlayChords:
        case ID::autoTidyChords:
        case ID::asdKeysNavigateNotes:
        case ID::spacebarAction:
        case ID::songInfo:
            return true;
        default:
            return false;
    }
}

bool EditingCommands::isAvailable (juce::CommandID id)
{
    using ID = CommandIDs;

    if (!handles (id))
        return false;

    if (id == ID::playChordWhenClicked || id == ID::autoPlayChords || id == ID::autoTidyChords)
        return host.hasWorkspace();

    if (id == ID::simplifyChords)
        return host.canShowSimplifyChordsDialog();

    // True is no promise of an effect: undo counts as available without a shown song, and
    // undoOrRedo then returns early.
    return true;
}

bool EditingCommands::perform (juce::CommandID id, std::optional<bool> explicitState)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using ID = CommandIDs;

    if (!handles (id))
        return false;

    // A command that cannot act now still counts as handled, so the caller gets true although
    // nothing changed. False means only that handles turned the ID away.
    if (!isAvailable (id))
        return true;

    auto& store = context.getDataModelStore();

    switch (id)
    {
        case ID::undo:
        case ID::redo:
            undoOrRedo (id == ID::undo);
            break;

        case ID::del:
        case ID::cut:
        case ID::copy:
        case ID::paste:
        case ID::selectAll:
            // Only transaction boundaries are set for these five commands; this class touches
            // neither a selection nor the clipboard.
            startTwoTransactions();
            break;

        case ID::deleteAllSections:
        case ID::deleteAllSubSections:
            deleteAllSections (id == ID::deleteAllSections);
            break;

        case ID::deleteAllChords:
            deleteAllChords();
            break;

        case ID::simplifyChords:
            showSimplifyChordsDialog();
            break;

        case ID::traditionalNotation:
        case ID::romanNotation:
        case ID::nashvilleNotation:
            // The model takes the notation as a number: traditional is 0, Nashville 1 and Roman 2.
            // For romanNotation the first test fails, the second holds, and 2 is sent.
            if (auto* chords = store.tryGet<ChordsDataModel>())
                chords->setNotationFormat (id == ID::traditionalNotation ? 0 : (id == ID::romanNotation ? 2 : 1));
            break;

        case ID::playChordWhenClicked:
        case ID::autoPlayChords:
        case ID::autoTidyChords:
            setChordOption (id, explicitState);
            break;

        case ID::asdKeysNavigateNotes:
            // The main content follows the setting, so storing it switches the navigation.
            if (auto* settings = context.getAppSettings())
                settings->setKeysControlNotes (!host.doAsdKeysControlNotes());
            break;

        case ID::spacebarAction:
            // An explicit state is stored as given, so repeating the command changes nothing more.
            // Without one the present value is flipped.
            if (auto* transport = store.tryGet<TransportModel>())
                transport->setSpacebarPlaysFromLast (explicitState.value_or (!transport->spacebarPlaysFromLast));
            break;

        case ID::songInfo:
            SongInfoDataModel::ShowSongInfoDialog (nullptr);
            break;

        default:
            break;
    }

    return true;
}

void EditingCommands::undoOrRedo (bool undo)
{
    auto* song = context.getShownSongDocument();

    if (song == nullptr)
        return;

    // Undo and redo step over whole transactions, so the one in progress ends first; the song's
    // views hear of the change at once rather than on the next message.
    song->beginNewTransaction();

    if (undo)
        song->getUndoManager().undo();
    else
        song->getUndoManager().redo();

    song->dispatchPendingMessages();
    // Whatever is edited next starts an undo step of its own.
    song->beginNewTransaction();
}

void EditingCommands::startTwoTransactions()
{
    if (auto* song = context.getShownSongDocument())
    {
        song->beginNewTransaction();
        song->beginNewTransaction();
    }
}

void EditingCommands::deleteAllSections (bool main)
{
    auto* song = context.getShownSongDocument();
    auto* sections = context.getDataModelStore().tryGet<SectionsDataModel>();

    // Both pointers are tested before the transaction begins, so a missing model does not leave a
    // named transaction with nothing in it.
    if (song == nullptr || sections == nullptr)
        return;

    // The transaction has to begin before the change. Edits recorded by the undo manager join the
    // current transaction, so without this line the deletion would share an undo step with the
    // edit before it.
    song->beginNewTransaction (main ? deleteAllSectionsTransaction : deleteAllSubSectionsTransaction);
    sections->createTimingsTree (main, &song->getUndoManager());
}

void EditingCommands::deleteAllChords()
{
    auto* song = context.getShownSongDocument();
    auto* chords = context.getDataModelStore().tryGet<ChordsDataModel>();

    if (song == nullptr || chords == nullptr)
        return;

    song->beginNewTransaction (deleteAllChordsTransaction);
    chords->deleteAllChords (&song->getUndoManager());
}

void EditingCommands::setChordOption (juce::CommandID id, std::optional<bool> explicitState)
{
    // All three options are kept in the settings, so without settings there is neither a value to
    // flip nor a place to store one.
    auto* settings = context.getAppSettings();

    if (settings == nullptr)
        return;

    if (id == CommandIDs::playChordWhenClicked)
    {
        settings->setClickPlaysChords (explicitState.value_or (!settings->getClickPlaysChords()));
    }
    else if (id == CommandIDs::autoTidyChords)
    {
        settings->setAutoTidyChords (explicitState.value_or (!settings->getAutoTidyChords()));
    }
    else if (id == CommandIDs::autoPlayChords)
    {
        // The new state is worked out once and kept, as it is needed again after the store.
        // Evaluating the expression a second time would flip the value just stored.
        const auto play = explicitState.value_or (!settings->getAutoPlayChords());
        settings->setAutoPlayChords (play);

        // A chord that sounds when chord playing stops is ended.
        if (!play)
            if (auto* pianoBar = context.getDataModelStore().tryGet<PianoBarDataModel>())
                pianoBar->playChord ({}, 0, false, 0.0);
    }
}

void EditingCommands::showSimplifyChordsDialog()
{
    // The dialog's starting values come from two places, the level from the chord model and the
    // bass display from the settings, so both are required.
    auto* chords = context.getDataModelStore().tryGet<ChordsDataModel>();
    auto* settings = context.getAppSettings();

    if (chords == nullptr || settings == nullptr)
        return;

    // The choice is made for the song shown as the dialog opens; the song may change while it is open.
    host.showSimplifyChordsDialog (
        chords->simplifyTo.get(), settings->getSimplifyChordsShowBass(),
        [weakThis = juce::WeakReference<EditingCommands> (this),
         song = juce::WeakReference<SongDocument> (context.getShownSongDocument())] (int action, int level,
                                                                                      bool showBass)
        {
            // The dialog can outlast this object; weakThis is then null and the choice is dropped.
            // A song deleted meanwhile makes song.get() null, which the called method treats like
            // a change of song.
            if (weakThis != nullptr)
                weakThis->applySimplifyChordsChoiceFor (song.get(), action, level, showBass);
        });
}

void EditingCommands::applySimplifyChordsChoice (int action, int level, bool showBass)
{
    // The choice is bound to the song shown at this moment, so the check for another song can fail
    // here only when no song is shown.
    applySimplifyChordsChoiceFor (context.getShownSongDocument(), action, level, showBass);
}

// Being static and given the context, this can also be called from the later answer to the
// analysis question, which holds no EditingCommands object.
void EditingCommands::sayChordsLeftForOtherSong (AppContext& appContext)
{
    appContext.getUserDialogs().showNotice (
        juce::translate ("Simplify Chords"),
        juce::translate ("The chords were left as they were: the song they were chosen for is no longer the one "
                         "shown."),
        juce::translate ("OK"));
}

// Works in three stages: drop a choice made for another song, store the level and bass display,
// then, for an action above 0, either convert the chords or ask before a new analysis.
void EditingCommands::applySimplifyChordsChoiceFor (SongDocument* song, int action, int level, bool showBass)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* settings = context.getAppSettings();

    if (settings == nullptr)
        return;

    // Another song may be shown by the time the dialog closes (playlist playback moves on when a
    // song ends): a choice made for one song's chords changes nothing of another's.
    if (song == nullptr || context.getShownSongDocument() != song)
    {
        // Only a request to change the chords is answered with a notice; any other choice for a
        // song no longer shown is dropped silently.
        if (action > 0)
            sayChordsLeftForOtherSong (context);
        return;
    }

    // The old values have to be read before the new ones are stored. Read afterwards they would
    // equal the choice, and needsAnalysis would find no difference.
    const auto oldLevel = settings->getSimplifyChords();
    const auto oldShowBass = settings->getSimplifyChordsShowBass();
    settings->setSimplifyChords (level);
    settings->setSimplifyChordsShowBass (showBass);

    if (auto* chords = context.getDataModelStore().tryGet<ChordsDataModel>())
        chords->setSimplifyTo (level);

    // Past this point the chords themselves are to change. Going from level 1 to 3 needs an
    // analysis, since 3 is above 1; going from 3 to 1 with the bass display unchanged does not. An
    // old level of 7 is limited to 3 first, so choosing 3 is not finer. Switching the bass display
    // on needs an analysis even at a lower level.
    if (action <= 0)
        return;

    // Simplified chords cannot be made richer again, and the bass notes were never kept: both need
    // a new analysis, which replaces the user's chord edits.
    const auto needsAnalysis = level > juce::jlimit (0, 3, oldLevel) || (showBass && !oldShowBass);

    // A simpler vocabulary is made from the present chords, in place, by the work area's chord lane.
    if (!needsAnalysis)
    {
        // Passing true posts the command instead of running it here, so it is carried out after
        // this method has returned, with the new level already stored.
        if (auto* manager = context.getCommandManager())
            manager->invoke (juce::ApplicationCommandTarget::InvocationInfo (CommandIDs::simplifyAllChords), true);
        return;
    }

    // The call does not wait for the answer. The lambda captures a weak reference to the song and
    // nothing of this object, so the answer may arrive after the object is gone.
    context.getUserDialogs().askOkCancelAsync (
        juce::translate ("Simplify Chords"),
        juce::translate ("By continuing this action any changes you made to chords will be lost.\n\nContinue?"),
        juce::translate ("OK"), juce::translate ("Cancel"),
        [asked = juce::WeakReference<SongDocument> (song)] (bool agreed)
        {
            // The context is looked up again because it may no longer exist when the answer comes.
            // A null context gives a null manager, so the one test below covers both.
            auto* appContext = AppContext::getInstance();
            auto* manager = appContext != nullptr ? appContext->getCommandManager() : nullptr;

            if (!agreed || manager == nullptr)
                return;

            // The question was about the chords of the song shown when it was asked.
            if (asked == nullptr || appContext->getShownSongDocument() != asked.get())
            {
                sayChordsLeftForOtherSong (*appContext);
                return;
            }

            // The command is inactive while an analysis (or a count-in) runs.
            if (!manager->invoke (juce::ApplicationCommandTarget::InvocationInfo (CommandIDs::reanalyseChords), true))
                appContext->getUserDialogs().showNotice (
                    juce::translate ("Simplify Chords"),
                    juce::translate ("The chords cannot be analysed again while an analysis or a count-in runs; "
                                     "they were left as they were."),
                    juce::translate ("OK"));
        });
}
