// Command-line options.
#pragma once
#include <string>
#include <vector>

#include <vector>

constexpr int MAXFILES = 64;

// What the command line asks for besides the settings it sets, found by
// ParseArgs's first pass (and -o already by ScanEarlyOptions).
struct CommandLine {
  std::vector<const char*> files;   // the data files, in order (at most MAXFILES)
  // The file of "-o": the plot is written there and no window is made.
  // Null for the interactive program.
  const char* output_file = nullptr;
  // The format of "-T" (one that hard_format knows), which overrides the
  // "Device" setting and the file's suffix; null when not given.
  const char* output_format = nullptr;
  // -f, --follow: the inputs are followed after the window opens (app/follow).
  bool follow = false;
  // -last N: only the last N units of x are shown, and kept from pipes; 0
  // for all of them.
  double follow_last = 0;
  // -every S: with -f, queries are asked again for new rows every S seconds.
  double follow_every = 1;
};
const CommandLine& command_line();

// The argument of the first -display option, found with the rules ParseArgs
// walks by (an option's argument is never an option); null when there is none.
const char* DisplayArg(int argc, char** argv);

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
