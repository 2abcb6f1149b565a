#pragma once
// The hazard of a sweep for Python: exceedance with its named locations, and the sensitivity.

#include <pybind11/pybind11.h>

namespace dorv::python {

void DefineHazard(pybind11::module_& m);
// Where the module is built with the report layer (Qt), its report of a sweep folder.
void DefineReport(pybind11::module_& m);

}  // namespace dorv::python
