// NumPy arrays made by numpy itself: the same PostScript as the same
// numbers in text, the native float64 columns used where they lie in the
// file's mapping (and the same bytes without it), and every bad file
// reported with its name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data.h"
#include "input/mapped.h"
#include "input/reader.h"
#include "input/reader_internal.h"
#include "support/harness.h"
#include "support/render.h"

namespace {

class Npy : public ::testing::Test {
 protected:
  vt::TempDir tmp;
  std::string path(const std::string& name) { return tmp.path() + "/" + name; }
  vt::ShellResult shell(const std::string& command) { return vt::run_in(tmp.path(), command); }
  // Python with numpy (Debian's, which has it), in the scratch folder.
  void python(const std::string& code) {
    const std::string file = tmp.write("make.py", "import numpy as np\n" + code);
    const vt::ShellResult r = shell("/usr/bin/python3 make.py");
    ASSERT_EQ(r.status, 0) << r.output;
  }
};

// Writes array a as name.npy (or into an archive) and the same numbers as
// text: rows of x and y, or one column of y for a one-dimensional array,
// "nan" where a value is not finite.
const char kHelpers[] = R"(
def text(name, a, cols=None):
    a = np.asarray(a)
    with open(name, 'w') as f:
        for i in range(a.shape[0]):
            if a.ndim == 1:
                f.write('%r\n' % float(a[i]))
            else:
                f.write(' '.join(repr(float(v)) for v in a[i]) + '\n')
)";

TEST_F(Npy, SamePostScriptAsTheSameNumbersInText) {
  python(std::string(kHelpers) + R"(
import os
n = 5000
t = np.arange(n) / 50.0
cases = {
  'f8': np.sin(t),
  'f8pairs': np.stack([t * 3, np.cos(t)], axis=1),
  'fortran': np.asfortranarray(np.stack([t, np.sin(t) * t], axis=1)),
  'bigendian': (np.cos(t) * 1e3).astype('>f8'),
  'f4': np.stack([t, np.sin(t), np.cos(t)], axis=1).astype('<f4'),
  'i2': (np.sin(t) * 3000).astype('<i2'),
  'beint': np.stack([np.arange(n), (np.arange(n) * 7) % 101], axis=1).astype('>i4'),
  'u1': (np.arange(n) % 256).astype('u1'),
  'i8': np.stack([np.arange(n) - 2500, (np.arange(n) - 2500) ** 2], axis=1).astype('i8'),
  'nan': np.where((np.arange(n) // 700) % 2 == 1, np.nan, np.sin(t)),
}
for name, a in cases.items():
    os.mkdir(name)
    np.save(name + '/data.npy', a)
    os.rename(name + '/data.npy', name + '/data')
    text(name + '/text', a)
os.mkdir('npz')
np.savez('npz/data.npz', a=cases['f8'], b=cases['f8pairs'])
np.savez_compressed('npz/packed.npz', b=cases['f8pairs'])
text('npz/text', cases['f8pairs'])
)");
  struct Case {
    std::string dir, file, args;
  } cases[] = {
      {"f8", "data", ""},           {"f8", "data", "-lny -lx 10,90"},
      {"f8pairs", "data", ""},      {"fortran", "data", ""},
      {"fortran", "data", "-lnx"},  {"bigendian", "data", ""},
      {"f4", "data", "-u 1:3"},     {"f4", "data", "-u 3:1,2"},
      {"f4", "data", ""},           {"i2", "data", ""},
      {"beint", "data", ""},        {"u1", "data", "-u 0:1"},
      {"i8", "data", ""},           {"nan", "data", ""},
      {"npz", "data.npz:b", ""},    {"npz", "packed.npz:b.npy", ""},
      {"npz", "packed.npz", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir + " " + c.file + " " + c.args);
    // The legend's names are the command line's, the same for both.
    const std::string run = "cd " + c.dir + " && $V -0 first -1 second -o ";
    const vt::ShellResult text = shell(run + "text.ps " + c.args + " text");
    ASSERT_EQ(text.status, 0) << text.output;
    for (const char* plain : {"", "VORLIN_PLAIN_X=1 "}) {
      SCOPED_TRACE(plain);
      const vt::ShellResult r = shell(std::string(plain) + run + "out.ps " + c.args + " " + c.file);
      EXPECT_EQ(r.status, 0) << r.output;
      // Left-out values are counted as in text.
      if (c.dir == "nan") {
        EXPECT_NE(r.output.find("points with values that are not finite"), std::string::npos);
      }
      EXPECT_TRUE(vt::read_file(path(c.dir + "/out.ps")) == vt::read_file(path(c.dir + "/text.ps")));
    }
  }
}

// A native float64 column is the run's array, in the file's mapping; a
// logarithmic axis changes the program's pages only, never the file.
TEST_F(Npy, NativeColumnsAreUsedWhereTheyLie) {
  python("np.save('y.npy', np.arange(1.0, 20001.0))\n"
         "np.save('xy.npy', np.asfortranarray(np.stack([np.arange(3.0), np.arange(3.0)], 1)))\n");
  const std::string file = path("y.npy");
  const std::string before = vt::read_file(file);
  ASSERT_GT(ReadInputFile(file.c_str()), 0);
  const PointRun* run = PlotData[0].runs;
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->count, 20000u);
  EXPECT_TRUE(is_mapped(run->y));
  EXPECT_FALSE(is_mapped(run->x));   // the index is made
  EXPECT_EQ(run->y[19999], 20000.0);
  run->y[0] = -1;   // as the logarithm's transform writes
  EXPECT_TRUE(vt::read_file(file) == before);
  const std::string xy = path("xy.npy");
  ASSERT_GT(ReadInputFile(xy.c_str()), 0);
  EXPECT_TRUE(is_mapped(PlotData[1].runs->x) && is_mapped(PlotData[1].runs->y));
  // Freed as any run is: the mappings go with their last run.
  rdReset();
  EXPECT_FALSE(is_mapped(run));
}

// Bad files end with the file's name and what is wrong, status 1.
TEST_F(Npy, BadFilesAreReportedWithTheirName) {
  python(R"(
np.save('good.npy', np.arange(1000.0))
b = open('good.npy', 'rb').read()
open('cut.npy', 'wb').write(b[:len(b) // 2])
open('header.npy', 'wb').write(b[:20])
open('garbled.npy', 'wb').write(b[:10] + b'{nothing useful here}' + b[31:])
np.save('cube.npy', np.zeros((2, 3, 4)))
np.save('rec.npy', np.zeros(3, dtype=[('a', 'f8'), ('b', 'i4')]))
np.save('obj.npy', np.array(['x', 1], dtype=object), allow_pickle=True)
np.save('text.npy', np.array(['ab', 'cd']))
np.save('c16.npy', np.zeros(3, dtype=complex))
np.savez('two.npz', a=np.arange(3.0), b=np.arange(4.0))
z = open('two.npz', 'rb').read()
open('cut.npz', 'wb').write(z[:len(z) - 30])
)");
  struct Case {
    std::string args, message;
  } cases[] = {
      {"cut.npy", "`cut.npy':\n  truncated .npy data: the header promises 1000 values of 8 bytes"},
      {"header.npy", "`header.npy':\n  truncated .npy header"},
      {"garbled.npy", "`garbled.npy':\n  malformed .npy header"},
      {"cube.npy", "`cube.npy':\n  a .npy array of 3 dimensions is not read"},
      {"rec.npy", "`rec.npy':\n  structured .npy arrays are not read"},
      {"obj.npy", "`obj.npy':\n  a .npy array of type `|O' is not read"},
      {"text.npy", "`text.npy':\n  a .npy array of type `<U2' is not read"},
      {"c16.npy", "`c16.npy':\n  a .npy array of type `<c16' is not read"},
      {"-u 1:2 good.npy", "`good.npy':\n  no column 2 (it has 1 column)"},
      {"-u t:v good.npy", "`good.npy':\n  no column named `t'"},
      {"two.npz", "`two.npz':\n  holds several arrays (a, b): name one as `two.npz:a'"},
      {"two.npz:c", "`two.npz:c':\n  no array `c' (it holds a, b)"},
      {"cut.npz", "`cut.npz':\n  malformed .npz archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const vt::ShellResult r = shell("$V -o out.ps " + c.args);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Error in file " + c.message), std::string::npos) << r.output;
  }
  // A .npy has no parts: the name is that of a missing file.
  const vt::ShellResult r = shell("$V -o out.ps good.npy:x");
  EXPECT_NE(r.output.find("cannot open file `good.npy:x'"), std::string::npos) << r.output;
}

// Standard input: read whole into memory, then as a file.
TEST_F(Npy, StandardInput) {
  python(std::string(kHelpers) + "a = np.stack([np.arange(100.0), np.arange(100.0) ** 1.5], 1)\n"
                                 "np.save('a.npy', a)\ntext('a.txt', a)\n");
  ASSERT_EQ(shell("$V -o text.ps < a.txt && cat a.npy | $V -o pipe.ps && $V -o file.ps < a.npy").status, 0);
  EXPECT_TRUE(vt::read_file(path("pipe.ps")) == vt::read_file(path("text.ps")));
  EXPECT_TRUE(vt::read_file(path("file.ps")) == vt::read_file(path("text.ps")));
}

}  // namespace
