#pragma once
// Planted: the module takes what it shares with a program from the program itself.
#include "app/sweep/Sweep.h"
