#pragma once
// The hazard of a sweep for Python: exceedance with its named locations, and the sensitivity.

#include <pybind11/pybind11.h>

namespace dorv::python {

void DefineHazard(pybind11::module_& m);

}  // namespace dorv::python
