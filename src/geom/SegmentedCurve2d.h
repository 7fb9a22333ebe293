#pragma once

// SegmentedCurve2d is an instance of the SegmentedCurve template.
#include "geom/SegmentedCurve.h"
