// Command-line options.
#pragma once

constexpr int MAXFILES = 64;

extern char* inFileNames[MAXFILES];
extern int numFiles;

// Pass 0 checks the command line and collects file names; pass 1 applies.
void ParseArgs(int argc, char** argv, int pass);
// Prints the error and the usage text to standard error, exits with status 1.
[[noreturn]] void argerror(const char* msg, const char* arg);
