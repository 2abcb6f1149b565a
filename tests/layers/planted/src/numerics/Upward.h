#pragma once
// A numerics header that reaches up into the run layer: the check must refuse it.
#include "run/Driver.h"
