/*
 * Declares the SVG strings that the item factory's button table refers to.
 */
#pragma once

#include <juce_core/juce_core.h>

/** The control bar's icons: white shapes on a transparent ground as SVG text. */
namespace ControlBarIcons
{
// The extern is needed because a const pointer at namespace scope is otherwise private to its
// source file. The defining file has to include this header so that its definitions get external
// linkage.
extern const char* const save;
extern const char* const play;
extern const char* const pause;
extern const char* const playFromLast;
extern const char* const gotoBeginning;
extern const char* const previousSection;
extern const char* const nextSection;
extern const char* const previousBar;
extern const char* const nextBar;
extern const char* const countIn;
extern const char* const countInOptions;
extern const char* const loop;
extern const char* const spacePlaysFromCurrent;
extern const char* const spacePlaysFromLast;
// In the hidden and shown pairs, the first is the button's normal picture and the second its
// toggled one.
extern const char* const sidePanelHidden;
extern const char* const sidePanelShown;
extern const char* const bottomPanelHidden;
extern const char* const bottomPanelShown;
extern const char* const grid;
extern const char* const waveform;
extern const char* const mixer;
extern const char* const pitches;
extern const char* const songSheet;
extern const char* const video;
extern const char* const logo;
} // namespace ControlBarIcons
