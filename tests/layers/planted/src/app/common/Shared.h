#pragma once
// What the commands share, reaching into one of them: the check must refuse it.
#include "app/batch/Batch.h"
