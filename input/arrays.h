// Binary inputs as columns of numbers (NumPy, HDF5, NetCDF): each format
// says how many rows it has and how to read a stretch of a column as
// doubles, or where a column's doubles already lie; one function puts
// them into the sets as the text reader would put the same numbers.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "input/table.h"

struct ArrayColumn {
  std::string name;   // the set's name, when the input has several
  // Rows [from, from + n) as doubles into out; false with why.
  std::function<bool(size_t from, size_t n, double* out, std::string* why)> read;
  // Or the rows themselves where they lie (in a mapped file, see
  // input/mapped.h), used as the run's array.
  double* in_place = nullptr;
};

struct ArrayInput {
  size_t rows = 0;
  bool x_is_index = true;   // x is the row's index (from 0)
  ArrayColumn x;
  std::vector<ArrayColumn> ys;   // one set each
  bool x_is_time = false;        // x holds seconds since 1970
};

// Puts the columns into the sets: each y column a set (the first takes the
// current one while it is empty), its points those whose x and y are both
// finite, the run broken where they are not, as in text.  Returns what
// ReadData returns; a failed read is reported with the file's name.
long read_arrays(const char* filename, ArrayInput& input);

// A binary input's failure: "Error in file `name':\n  why", and -1.
long array_problem(const char* filename, const std::string& why);

// Which columns of an input of ncols numbered columns (1 the first) -u
// chooses, or the first two (the only one against the index): x as 0 for
// the index; false with why for names or columns it does not have.
bool numbered_columns(size_t ncols, int* x, std::vector<int>* ys, std::string* why);
