#pragma once

#include "document/Identifiers.h"
#include "document/MarkerLabelSet.h"
#include "document/ViewAreaDataModel.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/markers/MarkerTrack.h"

#include <memory>

namespace lyrevale::test
{
/** A plain marker lane over a list of markers 10 s long each, with its own undo manager, laid out
    800 px wide over the first 100 s. The lane kind decides the menu; kind names follow it.
*/
struct MarkerLaneRig
{
    explicit MarkerLaneRig (std::initializer_list<const char*> texts, int laneKind = 1, bool contiguous = true)
    {
        viewArea.totalRange = juce::Range<double> (0.0, 200.0);
        viewArea.setVisibleRange ({ 0.0, 100.0 });

        float start = 0.0f;
        for (const auto* text : texts)
        {
            list.appendChild (juce::ValueTree (IDs::Marker)
                                  .setProperty (IDs::startTime, start, nullptr)
                                  .setProperty (IDs::endTime, start + 10.0f, nullptr)
                                  .setProperty (IDs::markerText, juce::String::fromUTF8 (text), nullptr)
                                  .setProperty (IDs::markerColor, "ff3366cc", nullptr),
                              nullptr);
            start += 10.0f;
        }

        static const char* const kindNames[] = { "Time Signature", "Section", "Chord", "Note",
                                                  "Controller Message", "Sub-section", "Lyrics" };
        lane = std::make_unique<MarkerTrack> (list, "Structure", &viewArea, nullptr,
                                              MarkerTrack::makeGenericMarkerFactory(),
                                              AppLookAndFeel::sectionLaneColourIds, kindNames[laneKind], contiguous);
        lane->setLaneKind (laneKind);
        lane->setMarkersTree (list, &undo);
        lane->rebuildFromTree();
        lane->setSize (800, 40);
    }

    std::vector<GenericMarker*> only (int index) { return { lane->getMarker (index) }; }

    juce::String textOf (int index) const { return list.getChild (index)[IDs::markerText].toString(); }
    juce::String colourOf (int index) const { return list.getChild (index)[IDs::markerColor].toString(); }

    juce::UndoManager undo;
    ViewAreaDataModel viewArea;
    juce::ValueTree list { "SectionTimings" };
    std::unique_ptr<MarkerTrack> lane;
};
} // namespace lyrevale::test
