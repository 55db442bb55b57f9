// Compressed text, made by the formats' own tools: read as the same text
// plain (the PostScript byte for byte), under any name and on standard
// input; corrupt and truncated data end with a message naming the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data.h"
#include "input/reader.h"
#include "input/reader_internal.h"
#include "support/harness.h"
#include "support/render.h"

namespace {

struct Tool {
  const char* name;      // as the messages call it
  const char* command;   // compresses standard input to standard output
};
const Tool kTools[] = {
    {"gzip", "gzip -c"}, {"zstd", "zstd -q -c"}, {"xz", "xz -1 -c"}, {"bzip2", "bzip2 -c"}};

class Compressed : public ::testing::Test {
 protected:
  vt::TempDir tmp;
  std::string path(const std::string& name) { return tmp.path() + "/" + name; }
  vt::ShellResult shell(const std::string& command) { return vt::run_in(tmp.path(), command); }
};

// Sets, set names, moves, parameter lines, blank lines and comments, past
// several of the reader's blocks; and a file large enough to be read on
// threads when plain, which the compressed one never is.  Named (in a
// folder of its own, so that the legend says "data" for both), on standard
// input from the file, and through a pipe.
TEST_F(Compressed, SamePostScriptAsThePlainText) {
  ASSERT_EQ(shell("mkdir plain && awk 'BEGIN { print \"TitleText: packed\"; "
                  "for (s = 0; s < 3; s++) { printf \"\\\"wave %d\\n\", s; "
                  "for (i = 0; i < 40000; i++) { if (i % 9000 == 0) printf \"move \"; "
                  "printf \"%d %.6f\\n\", i, sin(i / 900.0) * (s + 1) } "
                  "print \"# end of set\"; print \"\" } }' > plain/data && "
                  "seq 1 450000 | awk '{ print $1, $1 % 977 }' > plain/big && cd plain && "
                  "$V -o data.ps data && $V -o big.ps big && "
                  "$V -o stdin.ps < data && $V -o bigstdin.ps < big")
                .status,
            0);
  const std::string plain = vt::read_file(path("plain/data.ps"));
  ASSERT_NE(plain.find("packed"), std::string::npos);
  for (const Tool& t : kTools) {
    SCOPED_TRACE(t.name);
    const std::string dir = t.name;
    ASSERT_EQ(shell("mkdir " + dir + " && " + t.command + " < plain/data > " + dir + "/data && " +
                    t.command + " < plain/big > " + dir + "/big")
                  .status,
              0);
    struct Way {
      const char* what;
      std::string command, same_as;
    } ways[] = {
        {"named", "$V -o out.ps data", "data.ps"},
        {"large", "$V -o out.ps big", "big.ps"},
        {"standard input from the file", "$V -o out.ps < data", "stdin.ps"},
        {"through a pipe", "cat big | $V -o out.ps", "bigstdin.ps"},
    };
    for (const Way& w : ways) {
      SCOPED_TRACE(w.what);
      const vt::ShellResult r = shell("cd " + dir + " && " + w.command);
      EXPECT_EQ(r.status, 0) << r.output;
      const std::string got = vt::read_file(path(dir + "/out.ps"));
      const std::string expected = vt::read_file(path("plain/" + w.same_as));
      EXPECT_FALSE(got.empty());
      EXPECT_TRUE(got == expected) << "differs from plain/" << w.same_as;
    }
  }
}

// Members, frames and streams one after another read as one input, as
// their own tools decode them.
TEST_F(Compressed, ConcatenatedStreamsAreOneInput) {
  for (const Tool& t : kTools) {
    SCOPED_TRACE(t.name);
    const std::string dir = t.name;
    const vt::ShellResult r =
        shell("mkdir " + dir + " && cd " + dir + " && (printf '1 1\\n2 4\\n' | " + t.command +
              "; printf '3 9\\n4 16\\n' | " + t.command + ") > data && printf '1 1\\n2 4\\n3 9\\n4 16\\n'" +
              " > plain && $V -o out.ps data && mkdir p && mv plain p/data && cd p && "
              "$V -o out.ps data");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(vt::read_file(path(dir + "/out.ps")) == vt::read_file(path(dir + "/p/out.ps")));
  }
}

// Cut short or damaged: what was read stands, and the read ends with the
// file's name and the cause, status 1, never a crash.
TEST_F(Compressed, CorruptOrTruncatedDataIsReported) {
  ASSERT_EQ(shell("seq 1 200000 | awk '{ print $1, $1 * 2 }' > text").status, 0);
  for (const Tool& t : kTools) {
    SCOPED_TRACE(t.name);
    const std::string name = t.name;
    // Damage: bytes past the header changed; a cut: half the file.
    ASSERT_EQ(shell(std::string(t.command) + " < text > " + name + ".full && " +
                    "size=$(stat -c %s " + name + ".full) && head -c $((size / 2)) " + name +
                    ".full > cut-" + name + " && { head -c 40 " + name +
                    ".full; head -c 64 /dev/zero | tr '\\0' '\\125'; tail -c +105 " + name +
                    ".full; } > bad-" + name)
                  .status,
              0);
    struct Case {
      std::string file, cause;
    } cases[] = {
        {"cut-" + name, "truncated " + name + " data"},
        {"bad-" + name, "corrupt " + name + " data"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.file);
      for (const std::string& how : {c.file, "< " + c.file}) {
        SCOPED_TRACE(how);
        const vt::ShellResult r = shell("$V -o out.ps " + how);
        EXPECT_EQ(r.status, 1) << r.output;
        const std::string named = how[0] == '<' ? "standard input" : c.file;
        EXPECT_NE(r.output.find("Error in file `" + named + "' at line "), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find(":\n  " + c.cause + "\nProblems found with input data.\n"),
                  std::string::npos)
            << r.output;
      }
    }
  }
}

// Every point of every set, in order.
std::vector<double> all_points() {
  std::vector<double> v;
  for (int s = 0; s < rdSetCount(); s++)
    for (const PointRun* r = PlotData[s].runs; r; r = r->next) {
      v.push_back(-1);   // where a run starts
      for (size_t i = 0; i < r->count; i++) v.insert(v.end(), {r->x[i], r->y[i]});
    }
  return v;
}

// A followed input is decoded as it arrives, a few bytes at a time, and
// gives what the whole file gives; cut short, it says so at its end.
TEST_F(Compressed, FollowedInputIsDecodedAsItArrives) {
  ASSERT_EQ(shell("seq 1 30000 | awk '{ print $1, $1 % 17; if ($1 % 7000 == 0) print \"\" }' "
                  "| zstd -q -c > data.zst && head -c 2000 data.zst > cut.zst")
                .status,
            0);
  const std::string file = path("data.zst");
  ASSERT_GT(ReadInputFile(file.c_str()), 0);
  const std::vector<double> whole = all_points();
  rdReset();
  const std::string bytes = vt::read_file(file);
  LiveInput* live = rdOpen(file.c_str());
  for (size_t at = 0; at < bytes.size(); at += 7)
    rdFeed(live, bytes.data() + at, std::min<size_t>(7, bytes.size() - at));
  EXPECT_GT(rdClose(live), 0);
  EXPECT_TRUE(all_points() == whole);

  rdReset();
  const std::string cut = vt::read_file(path("cut.zst"));
  live = rdOpen("cut.zst");
  rdFeed(live, cut.data(), cut.size());
  testing::internal::CaptureStderr();
  EXPECT_EQ(rdClose(live), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("truncated zstd data"), std::string::npos);
}

}  // namespace
