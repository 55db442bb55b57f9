// Columns of a binary input into the sets, the points kept and broken as
// text would keep and break the same numbers.
#include "input/arrays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/data.h"
#include "input/mapped.h"
#include "input/reader_internal.h"

long array_problem(const char* filename, const std::string& why) {
  std::fprintf(stderr, "Error in file `%s':\n  %s\n", filename ? filename : "standard input",
               why.c_str());
  return -1;
}

bool numbered_columns(size_t ncols, int* x, std::vector<int>* ys, std::string* why) {
  ys->clear();
  if (!table_options.columns_given) {
    if (ncols == 1) {
      *x = 0;
      ys->push_back(1);
    } else {
      *x = 1;
      ys->push_back(2);
    }
    return true;
  }
  const ColumnChoice& c = table_options.columns;
  auto number = [&](const ColumnRef& r, int* out) {
    if (r.number < 0) {
      *why = "no column named `" + r.name + "' (its columns have numbers only: 1 to " +
             std::to_string(ncols) + ", 0 the index)";
      return false;
    }
    if (size_t(r.number) > ncols) {
      *why = "no column " + std::to_string(r.number) + " (it has " + std::to_string(ncols) +
             (ncols == 1 ? " column)" : " columns)");
      return false;
    }
    *out = r.number;
    return true;
  };
  if (!number(c.x, x)) return false;
  for (const ColumnRef& r : c.y) {
    int col = 0;
    if (!number(r, &col)) return false;
    ys->push_back(col);
  }
  return true;
}

namespace {

// Rows read at a time where a column is converted.
constexpr size_t kPiece = size_t(1) << 16;

// The whole column, read in pieces (where it is not in place); freed with
// std::free or, in place, left to the mapping.
double* whole_column(const ArrayColumn& c, size_t rows, bool index, std::string* why) {
  if (c.in_place && !index) {
    hold_mapped(c.in_place);
    return c.in_place;
  }
  auto* v = static_cast<double*>(std::malloc(std::max<size_t>(rows, 1) * sizeof(double)));
  if (!v) {
    *why = "out of memory for " + std::to_string(rows) + " points";
    return nullptr;
  }
  for (size_t from = 0; from < rows; from += kPiece) {
    const size_t n = std::min(kPiece, rows - from);
    if (index) {
      for (size_t i = 0; i < n; i++) v[from + i] = double(from + i);
    } else if (!c.read(from, n, v + from, why)) {
      std::free(v);
      return nullptr;
    }
  }
  return v;
}

// A column's values and who has them: a mapping held once here, or an
// array of its own that the first run of all its rows is given.
struct Column {
  double* v = nullptr;
  bool given = false;
  // The column's rows [from, to) for a run: in the mapping, the whole
  // array, or a copy; null without memory.
  double* take(size_t from, size_t to, size_t rows) {
    if (is_mapped(v)) {
      hold_mapped(v);
      return v + from;
    }
    if (from == 0 && to == rows && !given) {
      given = true;
      return v;
    }
    auto* copy = static_cast<double*>(std::malloc(std::max<size_t>(to - from, 1) * sizeof(double)));
    if (copy) std::memcpy(copy, v + from, (to - from) * sizeof(double));
    return copy;
  }
  void let_go() {
    if (!release_mapped(v) && !given) std::free(v);
    v = nullptr;
    given = false;
  }
};

void drop_array(double* v) {
  if (!release_mapped(v)) std::free(v);
}

}  // namespace

long read_arrays(const char* filename, ArrayInput& a) {
  InputReader in(filename, set_book().batch);
  in.start_set(filename);
  in.place.extra_reported = false;
  // Its columns are chosen here, not by the table reader.
  in.table = false;
  std::string why;
  if (a.x_is_time && XAxisShows == AxisShows::kNumbers) XAxisShows = AxisShows::kTime;
  Column x;
  x.v = whole_column(a.x, a.rows, a.x_is_index, &why);
  if (!x.v) return array_problem(filename, why);
  for (size_t j = 0; j < a.ys.size() && !in.no_memory; j++) {
    if ((j > 0 && in.fresh_set(filename) < 0) || in.place.beyond) {
      in.ignore_point();
      break;
    }
    if (!a.ys[j].name.empty() && !in.place.beyond) {
      SetName(in.place.set, a.ys[j].name.c_str());
      in.place.given = nullptr;
    }
    Column y;
    y.v = whole_column(a.ys[j], a.rows, false, &why);
    if (!y.v) {
      x.let_go();
      return array_problem(filename, why);
    }
    // Each stretch of points whose x and y are both finite is a run.
    RunCursor& c = in.place.run;
    for (size_t i = 0; i < a.rows;) {
      while (i < a.rows && !(std::isfinite(x.v[i]) && std::isfinite(y.v[i]))) {
        in.not_finite++;
        i++;
      }
      size_t end = i;
      while (end < a.rows && std::isfinite(x.v[end]) && std::isfinite(y.v[end])) end++;
      if (end == i) break;
      auto* run = static_cast<PointRun*>(std::malloc(sizeof(PointRun)));
      double* rx = run ? x.take(i, end, a.rows) : nullptr;
      double* ry = rx ? y.take(i, end, a.rows) : nullptr;
      if (!ry) {
        if (rx) drop_array(rx);
        std::free(run);
        in.no_memory = true;
        break;
      }
      *run = PointRun{end - i, end - i, rx, ry, nullptr};
      set_book().origins.emplace_back(run, filename);
      *c.spot = run;
      c.list = run;
      c.spot = &run->next;
      c.new_group = 1;
      c.limit = 0;
      in.place.empty = false;
      i = end;
    }
    y.let_go();
    // A further set reads the x column still (a run may own it now, and
    // lives on): its runs take copies, or the mapping again.
  }
  x.let_go();
  return in.finish();
}
