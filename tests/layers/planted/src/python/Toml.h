#pragma once
// Planted: the module parses a sweep file itself.
#include <toml++/toml.h>
