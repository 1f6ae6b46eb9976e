#include "src/lib.h"

int main(int argc, char **argv) { return tideloom::host::run(argc, argv); }
