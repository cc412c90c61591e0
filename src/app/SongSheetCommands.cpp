/*
 * Routes song sheet commands to the data model, the viewer or an exporter. The handles test goes
 * by the id alone, canCarryOut adds what must exist at the moment, and perform looks up model and
 * viewer again before it acts, so it can be called without asking first. Text and MusicXML export
 * need only the model, while options, sections and zoom need the viewer as well.
 */
#include "app/SongSheetCommands.h"

#include "app/CommandIDs.h"
#include "app/CommandTable.h"
#include "app/FileCommands.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "settings/AppSettings.h"
#include "songsheet/SongSheetExports.h"
#include "songsheet/SongSheetMusicXmlExport.h"
#include "songsheet/SongSheetOptionsDialog.h"
#include "songsheet/SongSheetViewer.h"
#include "ui/workspace/WorkspaceComponent.h"

namespace SongSheetCommands
{
namespace
{
// Null when there is no workspace, no song sheet panel, or a panel of another type, so callers
// must check the result.
SongSheetViewer* findViewer (WorkspaceComponent* workspace)
{
    return workspace != nullptr ? dynamic_cast<SongSheetViewer*> (workspace->getMainPanels().getSongSheetViewer())
                                : nullptr;
}
} // namespace

bool handles (juce::CommandID id)
{
    using ID = CommandIDs;
    return id == ID::songSheetOptions || id == ID::expandAllSections || id == ID::collapseAllSections
           || id == ID::exportSongSheetPdf || id == ID::exportSongText || id == ID::exportMusicXml
           || (id >= ID::firstSongSheetZoom && id <= ID::lastSongSheetZoom);
}

bool canCarryOut (AppContext& context, WorkspaceComponent* workspace, juce::CommandID id)
{
    using ID = CommandIDs;
    // The id is tested first, so a foreign command is refused without a look into the store.
    if (!handles (id) || context.getDataModelStore().tryGet<SongSheetDataModel>() == nullptr)
        return false;
    // Without the viewer the PDF command explains where its layout comes from.
    return id == ID::exportSongText || id == ID::exportSongSheetPdf || id == ID::exportMusicXml
           || findViewer (workspace) != nullptr;
}

bool perform (AppContext& context, WorkspaceComponent* workspace, juce::CommandID id)
{
    using ID = CommandIDs;
    auto* model = context.getDataModelStore().tryGet<SongSheetDataModel>();
    auto* viewer = findViewer (workspace);
    if (model == nullptr || !handles (id))
        return false;

    if (id == ID::exportSongText)
        return SongSheetExports::exportSongToTextShowOptionsDialog (*model, {});

    if (id == ID::exportMusicXml)
        return SongSheetMusicXmlExport::exportSongToMusicXml (*model);

    if (id == ID::exportSongSheetPdf)
    {
        // The PDF is made from the viewer's sheet, so with a missing or hidden viewer the id goes
        // on to the file commands, and their answer is returned.
        if (viewer == nullptr || !viewer->isShowing())
            return FileCommands (context).perform (id);
        SongSheetExports::exportToPdf (*model, viewer->getSheet());
        return true;
    }

    if (viewer == nullptr)
        return false;

    // The handles test above leaves only the options, expand, collapse and zoom ids at this point,
    // which is why the last branch may treat its id as a zoom level. An id added to handles needs
    // its own branch before that one.
    if (id == ID::songSheetOptions)
    {
        auto* settings = context.getAppSettings();
        // The callback holds a bare pointer to the model, so the model must still exist when the
        // dialog delivers its options.
        SongSheetOptionsDialog::ShowDialog (*model, &viewer->getSheet(), model->getOptions(),
                                            settings != nullptr ? settings->windowPos : juce::ValueTree(),
                                            [model] (int, const SongSheetOptions& options) { model->setOptions (options, true); });
    }
    else if (id == ID::expandAllSections)
        model->expandAllSections();
    else if (id == ID::collapseAllSections)
        model->collapseAllSections();
    else
        model->setZoomLevel (CommandTable::getSongSheetZoomPercent (id));

    return true;
}
} // namespace SongSheetCommands
