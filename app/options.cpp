#include "app/options.h"
#include <cstdlib>
char* inFileNames[MAXFILES];
int numFiles = 0;
void ParseArgs(int, char**, int) {}
void argerror(const char*, const char*) { exit(1); }
