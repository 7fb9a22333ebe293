#pragma once

// Line2d is an instance of the InfiniteLine template.
#include "geom/InfiniteLine.h"
