/*
 * Hands the arguments and both standard streams to the batch run.
 */
#include <iostream>

#include "app/batch/BatchRun.h"

int main(int argc, char** argv) { return dorv::batch::RunBatch(argc, argv, std::cout, std::cerr); }
