#pragma once

// LinearCurve2d is an instance of the LinearCurve template.
#include "geom/LinearCurve.h"
