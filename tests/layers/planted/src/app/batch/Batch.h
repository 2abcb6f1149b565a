#pragma once
#include "app/common/Shared.h"
