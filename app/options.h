// Command-line options.
#pragma once
#include <string>
#include <vector>

constexpr int MAXFILES = 64;

extern char* inFileNames[MAXFILES];
extern int numFiles;

// The argument of the first -display option, found with the rules ParseArgs
// walks by (an option's argument is never an option); null when there is none.
const char* DisplayArg(int argc, char** argv);

// The file of "-o": the plot is written there and no window is made.  Null
// for the interactive program.
extern const char* outputFile;
// The format of "-T" (a name of hard_formats), which overrides the "Device"
// setting and the file's suffix; null when not given.
extern const char* outputFormat;

// -f, --follow: the inputs are followed after the window opens (app/follow).
extern bool followInput;
// -last N: only the last N units of x are shown, and kept from pipes; 0 for
// all of them.
extern double followLast;

// Runs before the display is opened: answers -h, --help and --version (and
// exits), and finds "-o" so that batch output can go on without a display.
// Walks the arguments as ParseArgs does, so an option's argument is never
// taken for an option.
void ScanEarlyOptions(int argc, char** argv);

// Pass 0 checks the command line and collects file names; pass 1 applies.
void ParseArgs(int argc, char** argv, int pass);
// Prints the error in one line, and where the options are told, to
// standard error; exits with status 1.
[[noreturn]] void argerror(const char* msg, const char* arg);

// Every option of the table, and the text of -h, for the test that each
// option is told there.
std::vector<std::string> OptionNames();
std::string UsageText();
