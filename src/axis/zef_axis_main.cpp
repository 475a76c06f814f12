/*
 * Hands the command line to zef_axis_main and returns its exit code.
 */
#include "axis/program.hpp"

int main(int argc, char** argv) { return zef::axis::zef_axis_main(argc, argv); }
