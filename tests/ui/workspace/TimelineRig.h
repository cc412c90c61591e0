#pragma once

// The timeline rig is shared with the marker lane tests.
#include "support/TimelineRig.h"
