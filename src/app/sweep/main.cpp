/*
 * Hands the command line and the standard streams to RunSweep, whose result becomes the exit
 * status.
 */
#include <iostream>

#include "app/sweep/SweepCommand.h"

int main(int argc, char** argv) { return dorv::sweep::RunSweep(argc, argv, std::cout, std::cerr); }
