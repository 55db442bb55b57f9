// One hardcopy of a plot window through a device of the table: open the
// output, size the plot on paper, let the device draw it, close the output,
// and say so when any of it failed.
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs/dialog.h"
#include "dialogs/hardcopy.h"
#include "plot/plot.h"

namespace {

std::string format_message(const char* before, const std::string& what, const char* after) {
  return std::string(before) + what + after;
}

std::string open_failed(const std::string& name) {
  return format_message("Unable to open file `", name, "'\n");
}

std::string write_failed(const std::string& name) {
  return format_message("Unable to write `", name, "'\n");
}

// Flushes and closes; false when any byte could not be written.
bool close_checked(FILE* f) {
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Mode of a new file as fopen would create it.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A device node, a pipe or a terminal cannot be replaced by renaming a new
// file over it: such outputs are written in place.
int write_in_place(const PlotWin* wi, const HardcopyJob& job, const std::string& name,
                   std::string* error) {
  FILE* f = std::fopen(name.c_str(), "w");
  if (!f) {
    *error = open_failed(name);
    return 0;
  }
  if (!hardcopy_draw(f, wi, job, error)) {
    std::fclose(f);
    if (error->empty()) *error = write_failed(name);
    return 0;
  }
  if (!close_checked(f)) {
    *error = write_failed(name);
    return 0;
  }
  return 1;
}

int write_file(const PlotWin* wi, const HardcopyJob& job, std::string* error) {
  const std::string name = job.name;
  if (name.empty()) {
    *error = open_failed(name);
    return 0;
  }
  struct stat st {};
  const bool exists = stat(name.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    *error = open_failed(name);
    return 0;
  }
  if (exists && !S_ISREG(st.st_mode)) return write_in_place(wi, job, name, error);

  // A link keeps pointing at the file: the new one goes where it points.
  std::string target = name;
  if (exists) {
    char resolved[PATH_MAX];
    if (realpath(name.c_str(), resolved)) target = resolved;
    if (access(target.c_str(), W_OK) != 0) {
      *error = open_failed(name);
      return 0;
    }
  }

  std::string temp = folder_of(target) + "/.vorlin-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    *error = open_failed(name);
    return 0;
  }
  fchmod(fd, exists ? (st.st_mode & 07777) : new_file_mode());
  FILE* f = fdopen(fd, "w");
  if (!f) {
    close(fd);
    unlink(temp.c_str());
    *error = open_failed(name);
    return 0;
  }
  if (!hardcopy_draw(f, wi, job, error)) {
    std::fclose(f);
    unlink(temp.c_str());
    if (error->empty()) *error = write_failed(name);
    return 0;
  }
  if (!close_checked(f) || std::rename(temp.c_str(), target.c_str()) != 0) {
    unlink(temp.c_str());
    *error = write_failed(name);
    return 0;
  }
  return 1;
}

// A command that ends early must not kill us with SIGPIPE while we write;
// the failed write is reported instead.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old_);
  }
  ~IgnoreSigpipe() { sigaction(SIGPIPE, &old_, nullptr); }
  IgnoreSigpipe(const IgnoreSigpipe&) = delete;
  IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;

 private:
  struct sigaction old_ {};
};

int write_command(const PlotWin* wi, const HardcopyJob& job, std::string* error) {
  const std::string command = hardcopy_command(job.device_command, job.name);
  IgnoreSigpipe guard;
  std::fflush(nullptr);   // nothing of ours may be written twice by the child
  FILE* pipe = popen(command.c_str(), "w");
  if (!pipe) {
    *error = format_message("Unable to issue command:\n  ", command, "\n");
    return 0;
  }
  const bool drawn = hardcopy_draw(pipe, wi, job, error);
  const bool written = std::fflush(pipe) == 0 && !std::ferror(pipe);
  const int status = pclose(pipe);
  if (!drawn && !error->empty()) return 0;
  // A device that could not write everything says so with an empty text.
  if (!drawn || !written || status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = format_message("Command failed:\n  ", command, "\n");
    return 0;
  }
  return 1;
}

}  // namespace

void hardcopy_paper_size(const OutDevice& screen, double max_dimension, int* width,
                         int* height) {
  const double d = max_dimension * 10000;
  auto micrometres = [](double v) {
    // Kept inside int for any dimension a user may type.
    if (!(v > 0)) return 0;
    if (v > INT_MAX - 1) return INT_MAX - 1;
    return static_cast<int>(v + 0.5);
  };
  if (screen.area_width <= 0 || screen.area_height <= 0) {
    // No window size to follow: a square.
    *width = *height = micrometres(d);
    return;
  }
  const double r = static_cast<double>(screen.area_width) / screen.area_height;
  if (screen.area_width > screen.area_height) {
    *width = micrometres(d);
    *height = micrometres(max_dimension / r * 10000);
  } else {
    *width = micrometres(r * max_dimension * 10000);
    *height = micrometres(d);
  }
}

int hardcopy_draw(FILE* stream, const PlotWin* wi, const HardcopyJob& job, std::string* error) {
  // A dimension from a resource is not checked by the dialog.
  if (!(job.max_dimension > 0 && job.max_dimension <= kMaxDimension)) {
    char message[128];
    std::snprintf(message, sizeof message, "A maximum dimension of %g cm is not possible.\n",
                  job.max_dimension);
    *error = message;
    return 0;
  }
  // The window's own record is never changed by a hardcopy.
  PlotWin copy = *wi;
  int width = 0, height = 0;
  hardcopy_paper_size(wi->device, job.max_dimension, &width, &height);
  error->clear();
  if (!job.init(stream, job, width, height, &copy.device, error)) return 0;
  // Checked here rather than by the drawing's own error box, so that a
  // plot that cannot be laid out is reported and not written.
  const bool laid_out = LayoutPlotArea(&copy) != 0;
  if (laid_out) DrawWindow(&copy);
  // The device frees its state whatever happened.
  const bool finished = copy.device.finish(copy.device.state, error);
  if (!laid_out) {
    *error = "Drawing area is too small\n";
    return 0;
  }
  return finished ? 1 : 0;
}

int hardcopy_write(const PlotWin* wi, const HardcopyJob& job, std::string* error) {
  error->clear();
  if (job.device_command) return write_command(wi, job, error);
  return write_file(wi, job, error);
}

std::string hardcopy_command(const char* device_command, const char* name) {
  // Inside single quotes only the quote itself has a meaning to the shell.
  std::string word = "'";
  for (const char* p = name; *p; p++) {
    if (*p == '\'')
      word += "'\\''";
    else
      word += *p;
  }
  word += "'";
  std::string command = device_command;
  const std::size_t at = command.find("%s");
  if (at == std::string::npos) return command + " " + word;
  return command.replace(at, 2, word);
}

void do_hardcopy(PlotWin* wi, const HardcopyJob& job) {
  const std::string file = job.device_command ? std::string(job.name) : tildeExpand(job.name);
  HardcopyJob expanded = job;
  expanded.name = file.c_str();
  std::string error;
  if (!hardcopy_write(wi, expanded, &error)) do_error(error.c_str());
}

std::string tildeExpand(const char* name) {
  const char* p = name;
  while (*p == ' ' || *p == '\t') p++;
  std::string out;
  if (*p == '~') {
    p++;
    const char* end = std::strchr(p, '/');
    if (!end) end = p + std::strlen(p);
    const std::string user(p, end);
    const passwd* pw = user.empty() ? getpwuid(getuid()) : getpwnam(user.c_str());
    if (pw && pw->pw_dir) out = pw->pw_dir;
    p = end;
  }
  out += p;
  return out;
}
