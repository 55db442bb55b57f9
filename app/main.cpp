/*
 * Hands the command line to vorlin_main and returns its exit status.
 */
#include "app/vorlin.h"

int main(int argc, char** argv) { return vorlin_main(argc, argv); }
