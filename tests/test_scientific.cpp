// HDF5 and NetCDF files made by h5py and netCDF4 (Debian's python3): the
// same PostScript as the same numbers in text, a CF time variable as a
// time axis, and every bad file or name reported with the file's name.
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"
#include "support/render.h"

namespace {

// Checks the plotter end to end through the shell. Before each test, a Python script fills the
// fixture's temporary directory with binary data files and, for most of them, a text file holding
// the same numbers. One test plots both forms of a data set and compares the output files; the
// other feeds in wrong names and truncated files and looks for the message. gtest builds a new
// fixture for each test, so the script runs again each time and neither test sees the other's
// files.
class Scientific : public ::testing::Test {
 protected:
  vt::TempDir tmp;
  std::string path(const std::string& name) { return tmp.path() + "/" + name; }
  vt::ShellResult shell(const std::string& command) { return vt::run_in(tmp.path(), command); }
  void SetUp() override {
    // repr(float(v)) prints enough digits to read back the same double, so the text loses nothing,
    // even for the 4-byte z and level. Rows 5, 102, 199 and so on of level hold the fill value
    // -999, written as nan in the text. Automatic scaling is switched off before b is filled, so
    // its raw integers are stored: raw 3 stands for 3 * 0.5 + 10 = 11.5, the value in classic.txt.
    tmp.write("make.py", R"(
import numpy as np, h5py, netCDF4 as nc
def text(name, header, cols):
    with open(name, 'w') as f:
        if header: f.write(' '.join(header) + '\n')
        for row in zip(*cols):
            f.write(' '.join(repr(float(v)) for v in row) + '\n')
t = np.arange(3000) / 10.0
y, z = np.sin(t), np.cos(t).astype('f4')
table = np.stack([t * 2, np.sin(t) * t], 1)
ints = (np.arange(3000) % 71).astype('>i2')
with h5py.File('sim.h5', 'w') as f:
    g = f.create_group('run7')
    g['x'], g['y'], g['z'] = t, y, z
    g['label'] = np.array([b'a', b'b'])
    f['table'] = table
    f['ints'] = ints
    f.create_dataset('chunked', data=y, chunks=(128,), compression='gzip')
    f['cube'] = np.zeros((2, 2, 2))
    f['short'] = np.arange(5.0)
text('run7.txt', ['x', 'y', 'z'], [t, y, z])
text('table.txt', None, [table[:, 0], table[:, 1]])
text('ints.txt', None, [ints])
text('chunked.txt', None, [y])
d = nc.Dataset('ocean.nc', 'w')
d.createDimension('time', None)
tv = d.createVariable('time', 'f8', ('time',))
tv.units = 'hours since 2026-12-24 06:00:00'
lv = d.createVariable('level', 'f4', ('time',), fill_value=-999.0)
hours = np.arange(500.0)
level = np.where(np.arange(500) % 97 == 5, -999.0, np.sin(hours / 12.0) + 3).astype('f4')
tv[:], lv[:] = hours, level
d.createVariable('station', str, ('time',))
d.close()
seconds = hours * 3600 + (np.datetime64('2026-12-24T06:00:00') - np.datetime64('1970-01-01T00:00:00')).astype(float)
text('ocean.txt', ['time', 'level'], [seconds, np.where(level == -999.0, np.nan, level)])
d = nc.Dataset('classic.nc', 'w', format='NETCDF3_CLASSIC')
d.createDimension('n', 800)
a = d.createVariable('a', 'f8', ('n',))
b = d.createVariable('b', 'i2', ('n',))
b.scale_factor, b.add_offset = 0.5, 10.0
a[:] = np.arange(800.0)
b.set_auto_maskandscale(False)
b[:] = (np.arange(800) % 113).astype('i2')
d.close()
text('classic.txt', ['a', 'b'], [np.arange(800.0), (np.arange(800) % 113) * 0.5 + 10.0])
)");
    const vt::ShellResult r = shell("/usr/bin/python3 make.py");
    // A fatal failure here makes gtest skip the test body, so no test runs on missing inputs.
    ASSERT_EQ(r.status, 0) << r.output;
  }
};

TEST_F(Scientific, SamePostScriptAsTheSameNumbersInText) {
  struct Case {
    std::string input, text;
  } cases[] = {
      {"-u x:y,z sim.h5:/run7", "-u x:y,z run7.txt"},
      {"sim.h5:/table", "table.txt"},
      {"-u 2:1 sim.h5:/table", "-u 2:1 table.txt"},
      {"sim.h5:/ints", "ints.txt"},
      {"sim.h5:/chunked", "chunked.txt"},
      {"-u time:level ocean.nc", "-tx -u time:level ocean.txt"},
      {"-u a:b classic.nc", "-u a:b classic.txt"},
  };
  // Only the text form of the ocean data needs -tx: its times are bare seconds since 1970, while
  // ocean.nc carries units.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // The legend's names are the command line's: the inputs' names differ.
    const std::string names = "-0 first -1 second ";
    const vt::ShellResult text = shell("$V " + names + "-o text.ps " + c.text);
    // Without the reference plot there is nothing to compare, so this ends the whole test, not
    // just the case.
    ASSERT_EQ(text.status, 0) << text.output;
    const vt::ShellResult r = shell("$V " + names + "-o out.ps " + c.input);
    EXPECT_EQ(r.status, 0) << r.output;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both PostScript files.
    EXPECT_TRUE(vt::read_file(path("out.ps")) == vt::read_file(path("text.ps")));
  }
  // The time axis is labelled in dates.
  ASSERT_EQ(shell("$V -o t.ps -u time:level ocean.nc && grep -c 'Dec 2[5-9]' t.ps").status, 0);
}

TEST_F(Scientific, BadFilesAndNamesAreReportedWithTheFileName) {
  // Each cut file keeps the start of a good one, so it exists and can be read but ends early.
  ASSERT_EQ(shell("head -c 3000 sim.h5 > cut.h5 && head -c 100 classic.nc > cut.nc").status, 0);
  // HDF5 names are expected in alphabetical order, NetCDF names in the order the script created
  // them. In the root group, x must not be found although run7 has one.
  struct Case {
    std::string args, message;
  } cases[] = {
      {"-u x:label sim.h5:/run7", "`sim.h5:/run7':\n  dataset `label' is not numeric (text)"},
      {"-u x:w sim.h5:/run7", "`sim.h5:/run7':\n  no dataset `w' in group `/run7' (it holds label, x, y, z)"},
      {"sim.h5:/run7", "`sim.h5:/run7':\n  name the datasets of group `/run7' with -u x:y"},
      {"sim.h5:/run8", "`sim.h5:/run8':\n  no group or dataset `/run8'"},
      {"sim.h5:/cube", "`sim.h5:/cube':\n  dataset `/cube' has 3 dimensions"},
      {"-u 1:3 sim.h5:/table", "`sim.h5:/table':\n  no column 3 (it has 2 columns)"},
      {"-u 0:x,short sim.h5:/", "`sim.h5:/':\n  no dataset `x' in group `/'"},
      {"-u time:depth ocean.nc", "`ocean.nc':\n  no variable `depth' (it holds time, level, station)"},
      {"-u time:station ocean.nc", "`ocean.nc':\n  variable `station' is not numeric"},
      {"ocean.nc", "`ocean.nc':\n  name its variables with -u x:y (it holds time, level, station)"},
      {"cut.h5:/run7", "`cut.h5:/run7':\n  not an HDF5 file the library can open"},
      {"-u a:b cut.nc", "`cut.nc':\n  not a NetCDF file the library can open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const vt::ShellResult r = shell("$V -o out.ps " + c.args);
    EXPECT_EQ(r.status, 1) << r.output;
    // A substring search, so an expected message may stop early, as the one for the cube does.
    EXPECT_NE(r.output.find("Error in file " + c.message), std::string::npos) << r.output;
  }
}

}  // namespace
