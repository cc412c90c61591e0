/*
 * Holds the control bar's pictures as SVG text, put together at compile time by a macro that wraps
 * path data in an svg element. The item factory's table refers to these strings, and they are
 * parsed into drawables when a button is made. Some buttons have a second picture for their
 * toggled state, drawn to match the first.
 */
#include "app/ControlBarIcons.h"

// Every icon is drawn in pure white (#FFFFFF); the button items recolour that white to the theme.
#define LV_SVG(w, h, body) \
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" #w "\" height=\"" #h "\" viewBox=\"0 0 " #w " " #h "\">" body "</svg>"

namespace ControlBarIcons
{
// The size given to the macro is also the view box, so this path is drawn in units of 0 to 48.
// Even-odd filling turns the two inner shapes into holes.
const char* const save = LV_SVG (48, 48,
    "<path fill=\"#FFFFFF\" d=\"M8 6h26l8 8v28H8z M14 10v10h18V10z M14 28v12h20V28z\" fill-rule=\"evenodd\"/>");
const char* const play = LV_SVG (24, 24, "<path fill=\"#FFFFFF\" d=\"M7 4l13 8-13 8z\"/>");
// The toggled picture of the play button, in the same 24 unit box so that the symbol keeps its
// scale when the two swap.
const char* const pause = LV_SVG (24, 24, "<path fill=\"#FFFFFF\" d=\"M6 4h4v16H6z M14 4h4v16h-4z\"/>");
const char* const playFromLast = LV_SVG (24, 24,
    "<path fill=\"#FFFFFF\" d=\"M3 4h3v16H3z M9 4l12 8-12 8z\"/>");
const char* const gotoBeginning = LV_SVG (24, 24,
    "<path fill=\"#FFFFFF\" d=\"M4 4h3v16H4z M20 4v16L8 12z\"/>");
const char* const previousSection = LV_SVG (24, 24,
    "<path fill=\"#FFFFFF\" d=\"M12 4v16L2 12z M22 4v16L12 12z\"/>");
const char* const nextSection = LV_SVG (24, 24,
    "<path fill=\"#FFFFFF\" d=\"M2 4l10 8-10 8z M12 4l10 8-10 8z\"/>");
const char* const previousBar = LV_SVG (24, 24,
    "<path fill=\"#FFFFFF\" d=\"M18 4v16L8 12z M5 4h2v16H5z\"/>");
// The exact mirror of previousBar: its triangle from 8 to 18 becomes 6 to 16, and its line from 5
// to 7 becomes 17 to 19.
const char* const nextBar = LV_SVG (24, 24,
    "<path fill=\"#FFFFFF\" d=\"M6 4l10 8-10 8z M17 4h2v16h-2z\"/>");
const char* const countIn = LV_SVG (32, 34,
    "<path fill=\"#FFFFFF\" d=\"M9 6h13l2 3v6l-3 2 3 2v7l-2 3H9v-5h10v-5h-7v-4h7V11H9z\"/>");
const char* const countInOptions = LV_SVG (32, 34,
    "<path fill=\"#FFFFFF\" d=\"M10 14h12l-6 8z\"/>");
const char* const loop = LV_SVG (48, 48,
    "<path fill=\"#FFFFFF\" d=\"M10 22a10 10 0 0 1 10-10h14V6l10 9-10 9v-6H20a4 4 0 0 0-4 4z "
    "M38 26a10 10 0 0 1-10 10H14v6L4 33l10-9v6h14a4 4 0 0 0 4-4z\"/>");
const char* const spacePlaysFromCurrent = LV_SVG (49, 48,
    "<path fill=\"#FFFFFF\" d=\"M4 32h41v8H4z M18 8l16 10-16 10z\"/>");
// Adds a line in front of the triangle, as playFromLast does, to tell it from
// spacePlaysFromCurrent.
const char* const spacePlaysFromLast = LV_SVG (49, 48,
    "<path fill=\"#FFFFFF\" d=\"M4 32h41v8H4z M12 8h4v20h-4z M20 8l16 10-16 10z\"/>");
const char* const sidePanelHidden = LV_SVG (49, 48,
    "<path fill=\"#FFFFFF\" fill-rule=\"evenodd\" d=\"M4 8h41v32H4z M8 12v24h33V12z\"/>");
// The hole ends at x 28, so the frame is solid from there to 44 and reads as an open panel on the
// right.
const char* const sidePanelShown = LV_SVG (48, 48,
    "<path fill=\"#FFFFFF\" fill-rule=\"evenodd\" d=\"M4 8h40v32H4z M8 12v24h20V12z\"/>");
const char* const bottomPanelHidden = LV_SVG (48, 48,
    "<path fill=\"#FFFFFF\" fill-rule=\"evenodd\" d=\"M4 8h40v32H4z M8 12v24h32V12z\"/>");
// The hole is 14 high instead of 24, which leaves the area below y 26 solid as the open panel.
const char* const bottomPanelShown = LV_SVG (48, 48,
    "<path fill=\"#FFFFFF\" fill-rule=\"evenodd\" d=\"M4 8h40v32H4z M8 12v14h32V12z\"/>");
const char* const grid = LV_SVG (64, 64,
    "<path fill=\"#FFFFFF\" d=\"M8 8h48v3H8z M8 23h48v3H8z M8 38h48v3H8z M8 53h48v3H8z "
    "M8 8h3v48H8z M23 8h3v48h-3z M38 8h3v48h-3z M53 8h3v48h-3z\"/>");
// Each bar is centred on y 23, half the height of 46.
const char* const waveform = LV_SVG (43, 46,
    "<path fill=\"#FFFFFF\" d=\"M3 21h3v4H3z M9 14h3v18H9z M15 6h3v34h-3z M21 12h3v22h-3z M27 4h3v38h-3z "
    "M33 16h3v14h-3z M39 20h2v6h-2z\"/>");
const char* const mixer = LV_SVG (58, 62,
    "<path fill=\"#FFFFFF\" d=\"M11 6h3v50h-3z M27 6h3v50h-3z M43 6h3v50h-3z M5 36h15v8H5z M21 16h15v8H21z "
    "M37 28h15v8H37z\"/>");
const char* const pitches = LV_SVG (32, 34,
    "<path fill=\"#FFFFFF\" d=\"M3 6h10v4H3z M9 13h12v4H9z M15 20h8v4h-8z M20 27h9v4h-9z\"/>");
const char* const songSheet = LV_SVG (32, 34,
    "<path fill=\"#FFFFFF\" d=\"M5 4h22v3H5z M5 11h18v3H5z M5 18h22v3H5z M5 25h14v3H5z\"/>");
// With even-odd filling the screen is a hole in the frame, and the triangle inside that hole is
// solid again.
const char* const video = LV_SVG (32, 34,
    "<path fill=\"#FFFFFF\" fill-rule=\"evenodd\" d=\"M2 6h28v22H2z M5 9v16h22V9z M13 12l7 5-7 5z\"/>");
// The black shape lies on top of the white disc. The factory makes the logo without setting an
// image colour.
const char* const logo = LV_SVG (32, 32,
    "<circle fill=\"#FFFFFF\" cx=\"16\" cy=\"16\" r=\"14\"/>"
    "<path fill=\"#000000\" d=\"M11 8h3v13h8v3H11z\"/>");
} // namespace ControlBarIcons

#undef LV_SVG
