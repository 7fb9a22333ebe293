#pragma once

// Line is an instance of the InfiniteLine template.
#include "geom/InfiniteLine.h"
