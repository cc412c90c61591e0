#pragma once

class GenericMarker;

/** What part of a marker a lane point hits. */
enum class MarkerHitPart
{
    none = 0,
    boundary = 1, ///< the shared edge of two neighbouring markers (contiguous lanes only)
    startEdge = 2,
    endEdge = 3,
    body = 4
};

/** The result of hit-testing a lane point: the marker hit (may be null), the part, and for a shared
    boundary the marker on its right (`marker` is then the one on its left).
*/
struct MarkerHit
{
    GenericMarker* marker = nullptr;
    MarkerHitPart part = MarkerHitPart::none;
    GenericMarker* other = nullptr;
};
