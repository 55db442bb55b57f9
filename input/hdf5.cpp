// HDF5 through its library: a group's datasets named by -u (x:y,...), or
// one dataset of one or two dimensions (columns by number, as a .npy's).
// Values are read in hyperslabs and converted to double by the library.
#include "input/scientific.h"


#include <memory>
#include <string>
#include <vector>

#include "input/arrays.h"
#include "input/science_libs.h"

namespace {

// Set by the read before anything below is called.
const Hdf5Lib* lib = nullptr;

// An identifier closed at the end of its scope.
struct Hid {
  hid_t id = -1;
  herr_t (*close)(hid_t) = nullptr;
  Hid(hid_t i, herr_t (*c)(hid_t)) : id(i), close(c) {}
  // A negative identifier is a failed open and is not closed, so a Hid can be made first and its
  // id checked afterwards.
  ~Hid() {
    if (id >= 0 && close) close(id);
  }
  // A copy would close the same identifier twice; sharing goes through a shared_ptr, as in
  // Dataset.
  Hid(const Hid&) = delete;
  Hid& operator=(const Hid&) = delete;
};

const char* class_name(H5T_class_t c) {
  switch (c) {
    case H5T_STRING: return "text";
    case H5T_COMPOUND: return "compound";
    case H5T_ENUM: return "enumeration";
    case H5T_REFERENCE: return "references";
    case H5T_OPAQUE: return "opaque";
    case H5T_ARRAY: return "array";
    case H5T_VLEN: return "variable-length";
    case H5T_BITFIELD: return "bit field";
    case H5T_TIME: return "time";
    default: return "not numbers";
  }
}

// One open dataset: its rows and columns, checked to be numbers.
struct Dataset {
  // Shared with the readers that column() makes: the dataset stays open until the last of them is
  // gone.
  std::shared_ptr<Hid> set;
  size_t rows = 0, cols = 1;
  int rank = 1;
};

// Fills *d only on success; on failure *why says what is wrong. The name is looked up from where,
// which may be the file or a group.
bool open_dataset(hid_t where, const std::string& name, Dataset* d, std::string* why) {
  auto set = std::make_shared<Hid>(lib->Dopen2(where, name.c_str(), H5P_DEFAULT), lib->Dclose);
  if (set->id < 0) {
    *why = "no dataset `" + name + "'";
    return false;
  }
  Hid type(lib->Dget_type(set->id), lib->Tclose);
  const H5T_class_t c = lib->Tget_class(type.id);
  if (c != H5T_INTEGER && c != H5T_FLOAT) {
    *why = "dataset `" + name + "' is not numeric (" + class_name(c) + ")";
    return false;
  }
  Hid space(lib->Dget_space(set->id), lib->Sclose);
  const int rank = lib->Sget_simple_extent_ndims(space.id);
  hsize_t dims[2] = {0, 0};
  // Besides refusing scalars (rank 0) and a failed call (negative), this bounds the next call,
  // which writes one size per dimension into the two places of dims.
  if (rank < 1 || rank > 2) {
    *why = "dataset `" + name + "' has " + std::to_string(rank) +
           " dimensions (one or two: y, or columns)";
    return false;
  }
  lib->Sget_simple_extent_dims(space.id, dims, nullptr);
  d->set = set;
  d->rank = rank;
  d->rows = size_t(dims[0]);
  // Sizes {1000, 3} give 1000 rows of 3 columns; {1000} gives 1000 rows of one.
  d->cols = rank == 2 ? size_t(dims[1]) : 1;
  return true;
}

// A reader of column c of the dataset, one hyperslab per piece.
ArrayColumn column(const Dataset& d, size_t c) {
  ArrayColumn col;
  // The dataset is captured by value, so the reader may outlive the Dataset it was made from. The
  // library pointer is not captured: lib must still be set when it runs.
  col.read = [d, c](size_t from, size_t n, double* out, std::string* why) {
    Hid file(lib->Dget_space(d.set->id), lib->Sclose);
    // With c = 2, from = 4096 and n = 1024 this picks rows 4096 to 5119 of the third column. A
    // dataset of one dimension uses only the first entry of each array, so c must be 0 there.
    const hsize_t start[2] = {from, c}, count[2] = {n, 1};
    const hsize_t mem_n = n;
    // In memory the piece is a plain run of n doubles, whatever the shape in the file.
    Hid mem(lib->Screate_simple(1, &mem_n, nullptr), lib->Sclose);
    if (lib->Sselect_hyperslab(file.id, H5S_SELECT_SET, start, nullptr, count, nullptr) < 0 ||
        lib->Dread(d.set->id, lib->native_double, mem.id, file.id, H5P_DEFAULT, out) < 0) {
      *why = "the dataset could not be read";
      return false;
    }
    return true;
  };
  return col;
}

std::string member_names(hid_t group) {
  std::string names;
  lib->Literate(group, H5_INDEX_NAME, H5_ITER_INC, nullptr,
             [](hid_t, const char* name, const H5L_info_t*, void* data) -> herr_t {
               auto* s = static_cast<std::string*>(data);
               *s += (s->empty() ? "" : ", ") + std::string(name);
               // Zero tells the library to go on to the next member.
               return 0;
             },
             &names);
  return names.empty() ? "nothing" : names;
}

}  // namespace

long read_hdf5(const char* shown, const char* file, const char* path) {
  std::string loading;
  lib = hdf5_lib(&loading);
  if (!lib) return array_problem(shown, "HDF5 cannot be read: " + loading);
  // The library's own error stack is not for the user: each failure is
  // said here, once, with the file's name.
  lib->Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  Hid f(lib->Fopen(file, 0x0000u, H5P_DEFAULT), lib->Fclose);
  if (f.id < 0) return array_problem(shown, "not an HDF5 file the library can open");
  // No path, or an empty one, means the root group.
  const std::string where = path && *path ? path : "/";
  Hid obj(lib->Oopen(f.id, where.c_str(), H5P_DEFAULT), lib->Oclose);
  if (obj.id < 0) return array_problem(shown, "no group or dataset `" + where + "'");
  // Declared after the file's identifier and so destroyed before it: the readers let go of their
  // datasets while the file is still open.
  ArrayInput a;
  std::string why;
  std::vector<Dataset> keep;
  if (lib->Iget_type(obj.id) == H5I_DATASET) {
    Dataset d;
    if (!open_dataset(f.id, where, &d, &why)) return array_problem(shown, why);
    int x = 0;
    std::vector<int> ys;
    if (!numbered_columns(d.cols, &x, &ys, &why)) return array_problem(shown, why);
    a.rows = d.rows;
    // Column numbers count from 1, with 0 for the row index as x; hence the c - 1 below. With x =
    // 1 and ys = {2, 3} the readers get columns 0, 1 and 2.
    a.x_is_index = x == 0;
    if (x > 0) a.x = column(d, size_t(x - 1));
    for (int c : ys) {
      a.ys.push_back(column(d, size_t(c - 1)));
      if (table_options.columns_given) a.ys.back().name = std::string(shown) + ":" + std::to_string(c);
    }
    return read_arrays(shown, a);
  }
  // A group: its datasets by name.
  if (!table_options.columns_given)
    return array_problem(shown, "name the datasets of group `" + where + "' with -u x:y (it holds " +
                                    member_names(obj.id) + ")");
  const ColumnChoice& choice = table_options.columns;
  auto one = [&](const ColumnRef& r, ArrayColumn* col, bool* index) {
    if (r.number == 0) {
      *index = true;
      return true;
    }
    // In a group a positive number is a name like any other: 1:2 asks for the datasets called "1"
    // and "2".
    const std::string name = r.number > 0 ? std::to_string(r.number) : r.name;
    Dataset d;
    if (!open_dataset(obj.id, name, &d, &why)) {
      // Only a name that was not found gets the list of members; the other refusals already say
      // what is wrong. The test depends on how open_dataset begins that message.
      if (why.rfind("no dataset", 0) == 0) why += " in group `" + where + "' (it holds " + member_names(obj.id) + ")";
      return false;
    }
    // A dataset of n rows by 1 column passes as well. For a wider `pos' in group /run7 of sim.h5
    // the message offers sim.h5:/run7/pos.
    if (d.cols != 1) {
      why = "dataset `" + name + "' has " + std::to_string(d.cols) + " columns: name it as `" +
            std::string(file) + ":" + where + (where == "/" ? "" : "/") + name + "' to choose them";
      return false;
    }
    // The first dataset opened sets the length, and later ones must match it. An index as x opens
    // none, so then the first y sets it.
    if (!keep.empty() && d.rows != a.rows) {
      why = "datasets of different lengths: `" + name + "' has " + std::to_string(d.rows) + ", the one before " + std::to_string(a.rows);
      return false;
    }
    a.rows = d.rows;
    keep.push_back(d);
    *col = column(d, 0);
    col->name = name;
    return true;
  };
  bool index = false;
  if (!one(choice.x, &a.x, &index)) return array_problem(shown, why);
  a.x_is_index = index;
  for (const ColumnRef& r : choice.y) {
    ArrayColumn col;
    bool y_index = false;
    if (!one(r, &col, &y_index)) return array_problem(shown, why);
    // Checked after the call, since the helper accepts 0 for x and y alike.
    if (y_index) return array_problem(shown, "the index (0) is for x only");
    a.ys.push_back(std::move(col));
  }
  return read_arrays(shown, a);
}
