#pragma once
// One command taking another's header: the check must refuse it.
#include "app/batch/Batch.h"
