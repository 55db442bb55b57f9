// Real interpreters for hardcopy outputs: Ghostscript for PostScript, hp2xx
// for HP-GL, and the size of the PNG they render.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/harness.h"

namespace vt {

struct ShellResult {
  int status = -1;
  std::string output;   // standard output and standard error together
};

inline ShellResult run_shell(const std::string& command) {
  ShellResult r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

inline std::string sh_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A shell command run in the folder dir without a display, with $V the
// built program: for tests that make their inputs with other programs'
// own writers and run vorlin on them as a user would.
inline ShellResult run_in(const std::string& dir, const std::string& command) {
  return run_shell("cd " + sh_quote(dir) + " && export DISPLAY= V=" + sh_quote(VORLIN_BIN) +
                   " && " + command);
}

// Renders PostScript to PNG at 72 dpi, from the product's own bytes.  paper
// is a Ghostscript paper name ("letter", "a4"), or empty for a document-mode
// file rendered at its bounding box (-dEPSCrop).
inline ShellResult gs_render(const std::string& ps, const std::string& png,
                             const std::string& paper) {
  std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 ";
  cmd += paper.empty() ? "-dEPSCrop " : "-sPAPERSIZE=" + paper + " ";
  cmd += "-sOutputFile=" + sh_quote(png) + " " + sh_quote(ps) + " </dev/null";
  return run_shell(cmd);
}

// Renders HP-GL to PNG with hp2xx, from the product's own bytes.
inline ShellResult hp2xx_render(const std::string& hpgl_path, const std::string& png) {
  return run_shell("hp2xx -q -m png -f " + sh_quote(png) + " " + sh_quote(hpgl_path));
}

// Width and height from a PNG header; false when it is not a PNG.
inline bool png_size(const std::string& path, int* width, int* height) {
  const std::string d = read_file(path);
  if (d.size() < 24 || d.compare(1, 3, "PNG") != 0) return false;
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(d[at]) << 24) | (static_cast<unsigned char>(d[at + 1]) << 16) |
           (static_cast<unsigned char>(d[at + 2]) << 8) | static_cast<unsigned char>(d[at + 3]);
  };
  *width = be32(16);
  *height = be32(20);
  return true;
}

}  // namespace vt
