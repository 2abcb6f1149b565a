/*
 * Hands the arguments to RunBed and exits with its result.
 */
#include <iostream>

#include "app/bed/BedCommand.h"

int main(int argc, char** argv) { return dorv::bed::RunBed(argc, argv, std::cout, std::cerr); }
