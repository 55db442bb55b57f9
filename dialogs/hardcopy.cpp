// One hardcopy of a plot window through a device of the table: open the
// output, size the plot on paper, let the device draw it, close the output,
// and say so when any of it failed.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>

#include "core/crew.h"
#include "dialogs/dialog.h"
#include "dialogs/hardcopy.h"
#include "dialogs/hardcopy_internal.h"
#include "dialogs/waiting.h"
#include "plot/plot.h"

namespace {

std::string format_message(const char* before, const std::string& what, const char* after) {
  return std::string(before) + what + after;
}

// With the system's reason (err, an errno value; 0 for none), so that the
// user knows what to change.
std::string with_reason(std::string text, int err) {
  if (err != 0) text += std::string(": ") + std::strerror(err);
  return text + "\n";
}

std::string open_failed(const std::string& name, int err) {
  return with_reason(format_message("Unable to open file `", name, "'"), err);
}

std::string write_failed(const std::string& name, int err) {
  return with_reason(format_message("Unable to write `", name, "'"), err);
}

// Flushes and closes; false when any byte could not be written.
bool close_checked(FILE* f) {
  // The first failure's reason is the one to tell: closing a stream whose
  // writes failed may fail again for another.
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  int err = ok ? 0 : errno;
  if (std::fclose(f) != 0) {
    if (ok) err = errno;
    ok = false;
  }
  if (!ok) errno = err;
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

// Draws the plot into f, then tells drawn (when given).  On failure f is
// closed and error says why (the device's own text, or that name could not
// be written).
bool draw_to(FILE* f, const PlotWin* wi, const HardcopyJob& job, const std::string& name,
             std::string* error, const std::function<void()>& drawn) {
  const bool ok = hardcopy_draw(f, wi, job, error);
  // The failed write's reason, before anything else can change errno.
  const int err = errno;
  if (drawn) drawn();
  if (ok) return true;
  std::fclose(f);
  if (error->empty()) *error = write_failed(name, err);
  return false;
}

// A device node, a pipe or a terminal cannot be replaced by renaming a new
// file over it: such outputs are written in place.
int write_in_place(const PlotWin* wi, const HardcopyJob& job, const std::string& name,
                   std::string* error, const std::function<void()>& drawn) {
  FILE* f = std::fopen(name.c_str(), "w");
  if (!f) {
    *error = open_failed(name, errno);
    return 0;
  }
  errno = 0;
  if (!draw_to(f, wi, job, name, error, drawn)) return 0;
  if (!close_checked(f)) {
    *error = write_failed(name, errno);
    return 0;
  }
  return 1;
}

// Where a name leads: through every symbolic link to the file it names, or
// to the name a dangling link points at (which is then created).  False
// for a loop or a link that cannot be read.
bool follow_links(const std::string& name, std::string* target) {
  std::string path = name;
  for (int hops = 0; hops < 40; hops++) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = path;
      return true;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return false;
    link.resize(static_cast<std::size_t>(n));
    path = link[0] == '/' ? link : folder_of(path) + "/" + link;
  }
  errno = ELOOP;
  return false;
}

// The signals that end the program by default while a named temporary
// exists: their handler removes it, then lets the signal end the program.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile sig_atomic_t pending_folder = -1;
char pending_name[32];

void remove_pending_and_end(int sig) {
  if (pending_folder >= 0) unlinkat(pending_folder, pending_name, 0);
  // SA_RESETHAND has put the default action back.
  raise(sig);
}

// Holds the ending signals back for a few system calls that must not be
// cut in two (a link and the rename that follows it, a copy in place).
class HoldSignals {
 public:
  HoldSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~HoldSignals() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t old_;
};

// See use_unnamed_temporaries.
bool unnamed_temporaries = true;

// The file being written: unnamed (O_TMPFILE) where the file system can,
// so that nothing is left even after kill -9; else a hidden name in the
// target's folder, removed by the handlers of the ending signals that are
// at their default (an ignored SIGHUP stays ignored).  Names are used
// relative to the folder, which may be renamed meanwhile.
class Temporary {
 public:
  Temporary(int folder, mode_t mode) : folder_(folder) {
    if (unnamed_temporaries)
      fd_ = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd_ >= 0) return;
    for (int i = 0; i < 100 && fd_ < 0; i++) {
      pick_name();
      fd_ = openat(folder, name_, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) return;
    named_ = true;
    std::memcpy(pending_name, name_, sizeof name_);
    pending_folder = folder;
    for (std::size_t i = 0; i < std::size(kEndingSignals); i++) {
      struct sigaction now {};
      sigaction(kEndingSignals[i], nullptr, &now);
      if (now.sa_handler != SIG_DFL) continue;
      struct sigaction remove {};
      remove.sa_handler = remove_pending_and_end;
      remove.sa_flags = SA_RESETHAND | SA_NODEFER;
      sigemptyset(&remove.sa_mask);
      sigaction(kEndingSignals[i], &remove, &old_[i]);
      installed_[i] = true;
    }
  }
  ~Temporary() {
    if (fd_ >= 0) close(fd_);
    if (named_) unlinkat(folder_, name_, 0);
    for (std::size_t i = 0; i < std::size(kEndingSignals); i++)
      if (installed_[i]) sigaction(kEndingSignals[i], &old_[i], nullptr);
    pending_folder = -1;
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  int fd() const { return fd_; }

  // Puts the file in place of base, in one step.
  bool rename_to(const std::string& base) {
    HoldSignals hold;
    if (!named_ && !link_name()) return false;
    if (renameat(folder_, name_, folder_, base.c_str()) != 0) return false;
    named_ = false;
    return true;
  }

 private:
  void pick_name() {
    static unsigned counter = 0;
    const unsigned long mix = (static_cast<unsigned long>(getpid()) << 20) ^
                              static_cast<unsigned long>(std::time(nullptr)) ^
                              (static_cast<unsigned long>(++counter) * 2654435761u);
    std::snprintf(name_, sizeof name_, ".vorlin-%06lx", mix & 0xffffff);
  }

  // An unnamed file gets a hidden name just before the rename.
  bool link_name() {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
    for (int i = 0; i < 100; i++) {
      pick_name();
      if (linkat(AT_FDCWD, proc, folder_, name_, AT_SYMLINK_FOLLOW) == 0 ||
          linkat(fd_, "", folder_, name_, AT_EMPTY_PATH) == 0) {
        named_ = true;
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  int folder_;
  int fd_ = -1;
  bool named_ = false;
  char name_[32] = "";
  bool installed_[std::size(kEndingSignals)] = {};
  struct sigaction old_[std::size(kEndingSignals)] {};
};

// A file renamed over another is written out at the rename by file systems
// that keep such a replacement safe from a crash (ext4 starts writing all
// of it then, in the caller's time).  For a long hardcopy a helper starts
// that writing while the drawing goes on: the drawing writes through a
// stream of this object's, which wakes the helper each time a few more
// megabytes have gone to the file.
class EarlyWriteback {
 public:
  // The stream writes to write_fd and closes it; the helper starts the
  // writing through file_fd, the same open file, which stays open.
  EarlyWriteback(int file_fd, int write_fd) : file_fd_(file_fd), write_fd_(write_fd) {
    static const cookie_io_functions_t io{nullptr, write_part, nullptr, close_part};
    stream_ = fopencookie(this, "w", io);
    // Without a helper the rename starts it all, as without this.
    if (stream_) helper_.start([this] { serve(); });
  }
  ~EarlyWriteback() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
  }
  EarlyWriteback(const EarlyWriteback&) = delete;
  EarlyWriteback& operator=(const EarlyWriteback&) = delete;

  // The drawing's stream, closed by the caller before this object ends;
  // null when none could be made (write_fd is then still the caller's).
  FILE* stream() const { return stream_; }

 private:
  static constexpr off_t kStep = 4 << 20;

  static ssize_t write_part(void* cookie, const char* data, std::size_t size) {
    auto* self = static_cast<EarlyWriteback*>(cookie);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = write(self->write_fd_, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += std::size_t(n);
    }
    // The write's reason (ENOSPC) is the stream's; locking may change errno.
    const int err = errno;
    {
      std::lock_guard lock(self->mutex_);
      self->written_ += off_t(done);
      if (self->written_ - self->started_ >= kStep) self->wake_.notify_all();
    }
    errno = err;
    return done == size ? ssize_t(done) : -1;
  }
  static int close_part(void* cookie) { return close(static_cast<EarlyWriteback*>(cookie)->write_fd_); }

  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return done_ || written_ - started_ >= kStep; });
      if (done_) return;
      const off_t from = started_, to = written_;
      started_ = to;
      lock.unlock();
      // A hint: whatever it says, the file's bytes are the same.
      if (sync_file_range(file_fd_, from, to - from, SYNC_FILE_RANGE_WRITE) != 0) return;
      lock.lock();
    }
  }

  int file_fd_, write_fd_;
  FILE* stream_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  off_t written_ = 0, started_ = 0;   // bytes written; bytes whose writing was started
  bool done_ = false;
  TaskGroup helper_;   // last: joined before the rest goes
};

// The new bytes into the old file, for a file with other names that must
// keep seeing it: the drawing went to the temporary first, so a failed
// drawing leaves the old file as it was.
bool copy_in_place(int from, const std::string& target) {
  HoldSignals hold;
  const int to = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (to < 0) return false;
  // The new bytes are the writer's, not the program the set-id bits were
  // given to: the bits go before the first byte is written (a write by
  // root would keep them).
  struct stat st {};
  bool ok = fstat(to, &st) == 0;
  if (ok && (st.st_mode & (S_ISUID | S_ISGID)))
    ok = fchmod(to, st.st_mode & 07777 & ~mode_t(S_ISUID | S_ISGID)) == 0;
  if (ok) ok = lseek(from, 0, SEEK_SET) == 0;
  off_t length = 0;
  char block[1 << 16];
  while (ok) {
    const ssize_t n = read(from, block, sizeof block);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = pwrite(to, block + done, static_cast<std::size_t>(n - done),
                               length + done);
      ok = w > 0;
      if (ok) done += w;
    }
    length += n;
  }
  if (ok) ok = ftruncate(to, length) == 0;
  if (close(to) != 0) ok = false;
  return ok;
}

// The replacement keeps the old file's permissions, without the set-id
// bits (the new file is the writer's), and its owner and group when the
// writer may give them (root; a group the writer is in).
void keep_identity(int fd, const struct stat& old) {
  // Either may be refused; then the new file stays the writer's.
  auto refused_is_fine = [](int) {};
  if (fchown(fd, old.st_uid, old.st_gid) != 0)
    refused_is_fine(fchown(fd, static_cast<uid_t>(-1), old.st_gid));
  fchmod(fd, old.st_mode & 0777);
}

int write_file(const PlotWin* wi, const HardcopyJob& job, std::string* error,
               const std::function<void()>& drawn) {
  const std::string name = job.name;
  std::string target;
  errno = 0;
  if (name.empty() || !follow_links(name, &target)) {
    *error = open_failed(name, name.empty() ? ENOENT : errno);
    return 0;
  }
  struct stat st {};
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    *error = open_failed(name, EISDIR);
    return 0;
  }
  if (const char* input = exists ? hardcopy_protected(name.c_str()) : nullptr) {
    *error = format_message("Unable to write `", name, "': it is the input `") + input +
             "', which the plot would replace\n";
    return 0;
  }
  if (exists && !S_ISREG(st.st_mode)) return write_in_place(wi, job, name, error, drawn);
  if (exists && access(target.c_str(), W_OK) != 0) {
    *error = open_failed(name, errno);
    return 0;
  }
  const std::size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const int folder = open(folder_of(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (base.empty() || folder < 0) {
    const int err = folder < 0 ? errno : EISDIR;
    if (folder >= 0) close(folder);
    *error = open_failed(name, err);
    return 0;
  }
  const int result = [&] {
    Temporary temp(folder, exists ? (st.st_mode & 0777) : new_file_mode());
    if (temp.fd() < 0) {
      *error = open_failed(name, errno);
      return 0;
    }
    if (exists)
      keep_identity(temp.fd(), st);
    else
      fchmod(temp.fd(), new_file_mode());
    const bool renamed_over = exists && st.st_nlink <= 1;
    const int drawing_fd = dup(temp.fd());
    std::optional<EarlyWriteback> early;
    if (renamed_over && drawing_fd >= 0) early.emplace(temp.fd(), drawing_fd);
    FILE* f = early && early->stream() ? early->stream()
              : drawing_fd >= 0        ? fdopen(drawing_fd, "w")
                                       : nullptr;
    if (!f) {
      const int err = errno;
      if (drawing_fd >= 0) close(drawing_fd);
      *error = open_failed(name, err);
      return 0;
    }
    errno = 0;
    if (!draw_to(f, wi, job, name, error, drawn)) return 0;
    const bool written = close_checked(f);
    const int write_errno = errno;
    early.reset();
    errno = 0;
    const bool placed =
        written && (renamed_over || !exists ? temp.rename_to(base) : copy_in_place(temp.fd(), target));
    if (!placed) {
      *error = write_failed(name, written ? errno : write_errno);
      return 0;
    }
    return 1;
  }();
  close(folder);
  return result;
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

// What the command said on standard error: kept for the message when it
// fails, passed on to ours when it succeeds.  At most a few lines of it.
std::string shell_message(FILE* captured) {
  std::string text;
  std::rewind(captured);
  char buf[512];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, captured)) > 0 && text.size() < 2000)
    text.append(buf, n);
  return text;
}

std::string command_failed(const std::string& command, const std::string& said) {
  std::string message = format_message("Command failed:\n  ", command, "\n");
  // A few lines of what the shell said, as many as a box can show.
  int lines = 0;
  for (std::size_t at = 0; at < said.size() && lines < 5; lines++) {
    std::size_t end = said.find('\n', at);
    if (end == std::string::npos) end = said.size();
    message += said.substr(at, std::min<std::size_t>(end - at, 200)) + "\n";
    at = end + 1;
  }
  return message;
}

// Copies what body holds into the command's pipe without blocking: a
// spooler that stops reading leaves the windows redrawn, and the user may
// cancel.  False when a write failed or the user cancelled (watch says
// which).
bool feed_command(FILE* body, int pipe_fd, StallWatch* watch) {
  fcntl(pipe_fd, F_SETFL, fcntl(pipe_fd, F_GETFL) | O_NONBLOCK);
  std::rewind(body);
  char block[1 << 16];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, body)) > 0) {
    for (std::size_t done = 0; done < n;) {
      const ssize_t w = write(pipe_fd, block + done, n - done);
      if (w > 0) {
        done += static_cast<std::size_t>(w);
        continue;
      }
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (!watch->wait(pipe_fd, POLLOUT, -1)) return false;
    }
  }
  return !std::ferror(body);
}

// Ends a cancelled command and all it started: asked to end, then, a
// second later, made to.
void end_command(pid_t pid) {
  kill(-pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100; i++) {
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    usleep(10000);
  }
  kill(-pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The command's end, waited for as the feed is.  False when the user
// cancelled meanwhile.
bool wait_command(pid_t pid, int* status, StallWatch* watch) {
  for (;;) {
    const pid_t got = waitpid(pid, status, WNOHANG);
    if (got == pid || (got < 0 && errno != EINTR)) return true;
    if (got == 0 && !watch->wait(-1, 0, 20)) return false;
  }
}

// Runs the command through the shell with the hardcopy on its standard
// input, like popen, but with its standard error kept for the message.
// The hardcopy is drawn first, so that a failed drawing prints nothing and
// the spooler's pace never holds up the drawing.
int write_command(const PlotWin* wi, const HardcopyJob& job, std::string* error,
                  const std::function<void()>& after_drawing) {
  const std::string command = hardcopy_command(job.device_command, job.name);
  FILE* body = std::tmpfile();
  if (!body) {
    *error = format_message("Unable to issue command:\n  ", command, "\n");
    return 0;
  }
  const bool drawn = hardcopy_draw(body, wi, job, error) && std::fflush(body) == 0;
  if (after_drawing) after_drawing();
  if (!drawn) {
    std::fclose(body);
    // A device that could not write everything says so with an empty text.
    if (error->empty()) *error = format_message("Unable to issue command:\n  ", command, "\n");
    return 0;
  }
  IgnoreSigpipe guard;
  std::fflush(nullptr);   // nothing of ours may be written twice by the child
  int in[2];
  FILE* said = std::tmpfile();
  if (!said || pipe2(in, O_CLOEXEC) != 0) {
    if (said) std::fclose(said);
    std::fclose(body);
    *error = format_message("Unable to issue command:\n  ", command, "\n");
    return 0;
  }
  const int said_fd = fileno(said);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only calls that are safe between fork and exec.  A group of its own,
    // so that a cancel ends what the shell started too.
    setpgid(0, 0);
    dup2(in[0], 0);
    dup2(said_fd, 2);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  if (pid > 0) setpgid(pid, pid);   // as the child does, whichever runs first
  if (pid < 0) {
    close(in[1]);
    std::fclose(said);
    std::fclose(body);
    *error = format_message("Unable to issue command:\n  ", command, "\n");
    return 0;
  }
  StallWatch watch("Waiting for the command to take the hardcopy:\n  " + command);
  const bool written = feed_command(body, in[1], &watch);
  std::fclose(body);
  close(in[1]);
  int status = 0;
  if (watch.cancelled() || !wait_command(pid, &status, &watch)) {
    end_command(pid);
    std::fclose(said);
    error->clear();   // the user asked for it: no box
    return 0;
  }
  const std::string message = shell_message(said);
  std::fclose(said);
  if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = command_failed(command, message);
    return 0;
  }
  std::fputs(message.c_str(), stderr);
  return 1;
}

struct ProtectedInput {
  dev_t dev;
  ino_t ino;
  std::string name;
};
std::vector<ProtectedInput> protected_inputs;

}  // namespace

void use_unnamed_temporaries(bool on) { unnamed_temporaries = on; }

void hardcopy_protect(const char* name, int fd) {
  struct stat st {};
  if ((fd >= 0 ? fstat(fd, &st) : stat(name, &st)) != 0 || !S_ISREG(st.st_mode)) return;
  protected_inputs.push_back({st.st_dev, st.st_ino, name});
}

const char* hardcopy_protected(const char* file) {
  struct stat st {};
  if (stat(file, &st) != 0) return nullptr;
  for (const ProtectedInput& p : protected_inputs)
    if (p.dev == st.st_dev && p.ino == st.st_ino) return p.name.c_str();
  return nullptr;
}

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
  // Paper has no buttons to keep clear of; a PNG is the window's picture,
  // with the window's button row in its own pixels, so that the title and
  // the unit text stand where the window shows them.
  const OutDevice& win = wi->device;
  const bool picture = (copy.device.flags & DEVICE_WINDOW_PICTURE) != 0;
  copy.button_right = picture && win.area_width > 0
                          ? static_cast<int>(static_cast<long long>(wi->button_right) *
                                             copy.device.area_width / win.area_width)
                          : 0;
  copy.button_bottom = picture && win.area_height > 0
                           ? static_cast<int>(static_cast<long long>(wi->button_bottom) *
                                              copy.device.area_height / win.area_height)
                           : 0;
  // Checked here rather than by the drawing's own error box, so that a
  // plot that cannot be laid out is reported and not written.
  const bool laid_out = LayoutPlotArea(&copy) != 0;
  if (laid_out) {
    copy.device.start_picture(copy.device.state, 0);
    DrawWindow(&copy);
  }
  // The device frees its state whatever happened.
  const bool finished = copy.device.finish(copy.device.state, error);
  if (!laid_out) {
    *error = "Drawing area is too small\n";
    return 0;
  }
  return finished ? 1 : 0;
}

int hardcopy_write(const PlotWin* wi, const HardcopyJob& job, std::string* error,
                   const std::function<void()>& drawn) {
  error->clear();
  if (job.device_command) return write_command(wi, job, error, drawn);
  return write_file(wi, job, error, drawn);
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

std::string hardcopy_destination(const HardcopyJob& job) {
  if (job.device_command) return "Sent to " + hardcopy_command(job.device_command, job.name);
  std::string path = job.name;
  if (path != "-" && path.rfind('/', 0) != 0) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + (cwd[1] ? "/" : "") + path;
  }
  return "Wrote " + path;
}

bool do_hardcopy(PlotWin* wi, const HardcopyJob& job, std::string* where) {
  const std::string file = job.device_command ? std::string(job.name) : tildeExpand(job.name);
  HardcopyJob expanded = job;
  expanded.name = file.c_str();
  std::string error;
  if (!hardcopy_write(wi, expanded, &error)) {
    // A print the user cancelled needs no word.
    if (!error.empty()) do_error(error.c_str());
    return false;
  }
  if (where) *where = hardcopy_destination(expanded);
  return true;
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
