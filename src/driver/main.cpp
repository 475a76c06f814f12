#include "driver/zef_darez.hpp"

int main(int argc, char** argv) { return zef::ZEF_DAREZ(argc, argv); }
