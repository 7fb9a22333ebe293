#pragma once

// LinearCurve3d is an instance of the LinearCurve template.
#include "geom/LinearCurve.h"
