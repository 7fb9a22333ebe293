#pragma once

// SegmentedCurve3d is an instance of the SegmentedCurve template.
#include "geom/SegmentedCurve.h"
