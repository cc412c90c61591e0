/*
 * Places an export panel and the row of instrument groups in a sideways scrolling viewport and
 * covers the page while background jobs run. Jobs arrive through taskAdded() and leave through
 * taskRemoved(); the loading of stems is also reported through stemLoadStateChanged(). The dark
 * overlay counts its requests and disappears with the last one, so showBlanking() and
 * releaseBlanking() have to be paired. Gauges are stored by job name, but the page shows one at a
 * time, which resized() positions.
 */
#include "ui/pitchviewer/panels/PitchesViewPanel.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "ui/controls/PanelRowLayout.h"
#include "ui/lookandfeel/ThemeColours.h"

namespace PitchesViewPanelDetail
{
/** The tasks the page watches, compared as prefixes of a task's name; the first match wins. */
const char* const taskPatterns[] = { "Loading Stem", "Saving Stems", "Computing Spectrogram", "Separate Tracks",
                                     "Extracting notes" };

// Starting rfind() at position 0 allows a match at the beginning only, so the rest of the name is
// not searched.
bool startsWith (const std::string& name, const char* prefix)
{
    return name.rfind (prefix, 0) == 0;
}

/** Note extraction and spectrogram jobs only darken the page. */
bool onlyDarkens (const std::string& name)
{
    return startsWith (name, "Extracting notes") || startsWith (name, "Computing Spectrogram");
}

template <typename Model>
Model& findModel()
{
    auto* context = AppContext::getInstance();
    if (context == nullptr)
        throw DataModelNotFound ("DataModelStore::Get: data model name was not found.");
    return *context->getDataModelStore().Get<Model> (Model::storeName);
}

ProgressMonitoredThreadPool* findPool()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getJobPool() : nullptr;
}
} // namespace PitchesViewPanelDetail

PitchesViewPanel::BlankingWindow::BlankingWindow()
{
    setName ("blanking");
    // Takes the mouse clicks itself, so the controls beneath cannot be used while the page is
    // dark.
    setInterceptsMouseClicks (true, true);
}

void PitchesViewPanel::BlankingWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.3f));
}

PitchesViewPanel::PitchesViewPanel (std::unique_ptr<juce::Component> exportPanelToUse)
    : PitchesViewPanel (PitchesViewPanelDetail::findModel<PitchDataModel>(),
                        PitchesViewPanelDetail::findModel<StemsDataModel>(),
                        PitchesViewPanelDetail::findModel<DspDataModel>(), PitchesViewPanelDetail::findPool(),
                        std::move (exportPanelToUse))
{
}

PitchesViewPanel::PitchesViewPanel (PitchDataModel& pitch, StemsDataModel& stems, DspDataModel& dsp,
                                    ProgressMonitoredThreadPool* jobPool,
                                    std::unique_ptr<juce::Component> exportPanelToUse)
    : ProgressMonitorSite ("Separate Tracks", "Separating Tracks", this, jobPool)
    , pitchModel (pitch)
    , stemsModel (stems)
    , exportPanel (std::move (exportPanelToUse))
    , groups (pitch, stems, dsp)
{
    setName ("Pitches");
    // An empty component stands in for a missing export panel, because the layout code uses the
    // pointer without testing it.
    if (exportPanel == nullptr)
        exportPanel = std::make_unique<juce::Component>();
    content.addAndMakeVisible (*exportPanel);
    content.addAndMakeVisible (groups);
    // False leaves the ownership with this class; content is a member and must not be deleted by
    // the viewport.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (false, true);
    viewport.setScrollBarThickness (7);
    addAndMakeVisible (viewport);

    pitchModel.addListener (this);
    stemsModel.addListener (this);
    groups.rebuildGroups();

    // The page starts hidden; visibilityChanged() lays it out again once it is shown.
    setVisible (false);
    setSize (800, 400);
}

// Unregisters first so that no model callback meets a page being taken apart, then frees the
// viewport from the content before the members are destroyed.
PitchesViewPanel::~PitchesViewPanel()
{
    stemsModel.removeListener (this);
    pitchModel.removeListener (this);
    viewport.setViewedComponent (nullptr, false);
    taskGauges.clear();
    stemLoadingGauge.reset();
}

void PitchesViewPanel::setScaleFactor (float factor)
{
    // Zero, negative and NaN factors all fail the comparison and become 1, which keeps the
    // divisions in resized() valid.
    scaleFactor = factor > 0.0f ? factor : 1.0f;
    setTransform (juce::AffineTransform::scale (scaleFactor));
    resized();
}

void PitchesViewPanel::showBlanking()
{
    // Only the first request adds the overlay. Adding it puts it above the other children, so a
    // gauge already on the page has to be raised again.
    if (blanking.requests++ == 0)
    {
        addAndMakeVisible (blanking);
        blanking.setBounds (getLocalBounds());
        if (gauge != nullptr && gauge->getParentComponent() == this)
            gauge->toFront (false);
    }
}

void PitchesViewPanel::releaseBlanking()
{
    // A surplus release is ignored. A negative count would make the next showBlanking() miss its
    // test for 0.
    if (blanking.requests <= 0)
        return;
    if (--blanking.requests == 0)
        removeChildComponent (&blanking);
}

void PitchesViewPanel::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, ThemeColours::surface0));
}

void PitchesViewPanel::resized()
{
    // The scale is divided out because the transform multiplies it back in: a width of 800 at
    // scale 2 gives an area 400 wide.
    const juce::Rectangle<int> area (0, 0, (int) ((float) getWidth() / scaleFactor), 220);
    viewport.setBounds (area);
    layoutPanelRow (area, { exportPanel.get(), &groups }, { exportPanelWidth, groups.getPreferredWidth() }, scaleFactor,
                    35);
    // Must follow layoutPanelRow(), since the content's width is taken from where the group row
    // ends.
    content.setSize (groups.getRight() + 2, getHeight());

    if (blanking.requests > 0)
        blanking.setBounds (getLocalBounds());

    if (gauge != nullptr && gauge->getParentComponent() == this)
    {
        blanking.setBounds (getLocalBounds());
        const auto w = juce::jmin (400, getWidth()), h = juce::jmin (30, getHeight());
        auto bounds = getLocalBounds().withSizeKeepingCentre (w, h);
        // At scale 2 on a page of 800 x 400, the centred gauge of 400 x 30 lies at (200, 185) and
        // moves to x = 200 / 2 - 40 = 60 and y = 155 / 2 = 77.
        if (scaleFactor != 1.0f)
            bounds.setPosition ((int) ((float) bounds.getX() / scaleFactor) - 40,
                                (int) ((float) (bounds.getY() - 30) / scaleFactor));
        gauge->setBounds (bounds);
    }
}

void PitchesViewPanel::visibilityChanged()
{
    if (isShowing() || isVisible())
    {
        // Runs before the layout, so changes the callback makes to the panels are included in it.
        if (isVisible() && onShown)
            onShown();
        resized();
    }
}

void PitchesViewPanel::pitchGroupsRebuilt()
{
    // A hidden page can skip this, as becoming visible triggers the layout.
    if (isVisible())
        resized();
}

void PitchesViewPanel::updateContentVisibility()
{
    resized();
}

//==============================================================================
void PitchesViewPanel::taskAdded (std::shared_ptr<ProgressMonitorTask> task)
{
    using namespace PitchesViewPanelDetail;
    if (!enabled || task == nullptr)
        return;
    const auto& name = task->getName();
    // These jobs get no gauge, and each of them holds its own request until taskRemoved() gives it
    // back.
    if (onlyDarkens (name))
    {
        showBlanking();
        return;
    }

    juce::String gaugeTitle;
    for (auto* pattern : taskPatterns)
        if (startsWith (name, pattern))
        {
            gaugeTitle = pattern;
            break;
        }
    if (gaugeTitle.isEmpty())
        return;
    if (gaugeTitle == "Loading Stem")
        gaugeTitle = "Loading Stems";
    else if (gaugeTitle == "Separate Tracks")
        gaugeTitle = "Separating Tracks";

    const auto separating = gaugeTitle == "Separating Tracks";
    auto newGauge = std::make_shared<ProgressGaugeGuiAttachment> (TRANS (gaugeTitle), task, separating, false);
    // Separation alone shows real progress; the other jobs run with an indeterminate bar.
    if (!separating)
        newGauge->setIndeterminate (true);

    // One gauge per job name, showing the newest job of that name: the one of the song left can
    // still be ending when the next song's starts. The page stays dark for the name as before.
    if (const auto old = taskGauges.find (name); old != taskGauges.end())
    {
        // The same task announced twice keeps its gauge and adds no second request.
        if (old->second->getTask() == task)
            return;
        const auto replaced = old->second;
        old->second = newGauge;
        detachGauge (replaced);
        attachGauge (newGauge);
        return;
    }
    taskGauges.emplace (name, newGauge);
    attachGauge (newGauge);
    showBlanking();
}

void PitchesViewPanel::taskRemoved (std::shared_ptr<ProgressMonitorTask> task)
{
    if (task == nullptr)
        return;
    const auto& name = task->getName();
    if (PitchesViewPanelDetail::onlyDarkens (name))
    {
        releaseBlanking();
        return;
    }
    // Only the gauge's own task takes it away: an older job of the same name that ends late leaves
    // the newer one's gauge and the page dark.
    const auto found = taskGauges.find (name);
    if (found == taskGauges.end() || found->second->getTask() != task)
        return;
    // The copy keeps the gauge alive, since erasing the entry drops the map's own reference.
    auto taskGauge = found->second;
    taskGauges.erase (found);
    detachGauge (taskGauge);
    releaseBlanking();
}

void PitchesViewPanel::attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> newGauge)
{
    if (newGauge == nullptr)
        return;
    const auto* task = newGauge->getTask().get();
    // Only separation and gauges without a task are put on the page. "Loading Stem" and "Saving
    // Stems" jobs stay in taskGauges and darken the page without showing theirs.
    const auto shown = task == nullptr || task->getName() == "Separate Tracks"
                       || PitchesViewPanelDetail::onlyDarkens (task->getName());
    if (!shown)
        return;

    if (gauge != nullptr)
        removeChildComponent (gauge.get());
    gauge = std::move (newGauge);
    addAndMakeVisible (*gauge);
    gauge->setIndeterminate (task == nullptr || task->getName() != "Separate Tracks");
    gauge->setSize (150, 15);
    // Gives the gauge its final bounds, which replace the size set just above.
    resized();
}

void PitchesViewPanel::detachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> oldGauge)
{
    // A gauge that another has already replaced on the page is not the current one, so detaching
    // it leaves the newer one in place.
    if (oldGauge != nullptr && oldGauge == gauge)
    {
        removeChildComponent (gauge.get());
        gauge.reset();
    }
    if (oldGauge != nullptr && oldGauge == stemLoadingGauge)
        stemLoadingGauge.reset();
}

void PitchesViewPanel::stemLoadStateChanged (int state)
{
    // State 0 opens the gauge and 1 or 2 closes it; other values do nothing. The gauge has no
    // task, so it is kept outside taskGauges, and it makes no blanking request.
    if (state == 0)
    {
        stemLoadingGauge = std::make_shared<ProgressGaugeGuiAttachment> (TRANS ("Loading Stems"), nullptr, false, false);
        attachGauge (stemLoadingGauge);
    }
    else if ((state == 1 || state == 2) && stemLoadingGauge != nullptr)
    {
        detachGauge (stemLoadingGauge);
    }
}
