// The engine's math library in one include: vectors, quaternions, matrices, colours, scalar
// helpers, curves and the random generator. Conventions are described in vector.h and quaternion.h.
#pragma once

#include "engine/math/animation_curve.h"
#include "engine/math/color.h"
#include "engine/math/mathf.h"
#include "engine/math/matrix.h"
#include "engine/math/quaternion.h"
#include "engine/math/random.h"
#include "engine/math/vector.h"
