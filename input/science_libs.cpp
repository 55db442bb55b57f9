// Loading HDF5 and NetCDF by the paths the build found them at.
#include "input/science_libs.h"

#include <dlfcn.h>

namespace {

// Fills each pointer of the table from the library; false at the first
// symbol it lacks.
template <typename T>
bool find(void* lib, const char* name, T* fn, std::string* why) {
  *fn = reinterpret_cast<T>(dlsym(lib, name));
  // A missing symbol leaves null in its slot, so a table is usable only if every lookup succeeded;
  // why is written on failure alone.
  if (*fn) return true;
  *why = std::string("the library lacks ") + name;
  return false;
}

// Nothing closes the handle, so the library stays loaded and the pointers taken from it hold until
// the program ends.
void* load(const char* path, std::string* why) {
  // RTLD_NOW resolves the library's undefined functions here, so a broken dependency fails with a
  // message instead of in a later call; RTLD_LOCAL keeps its symbols from resolving those of
  // libraries loaded afterwards.
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib) *why = std::string("cannot load ") + path + ": " + dlerror();
  return lib;
}

}  // namespace

const NetcdfLib* netcdf_lib(std::string* why) {
  static NetcdfLib api;
  static std::string failed;
  // Runs once, even when threads race to the first call. A failure is remembered too: later calls
  // return null with the same text and do not try the load again.
  static const bool ok = [] {
    void* lib = load(VORLIN_NETCDF_LIB, &failed);
    // The chain stops at the first failure, so failed names that symbol and the slots after it
    // stay null.
    return lib && find(lib, "nc_open", &api.open, &failed) &&
           find(lib, "nc_close", &api.close, &failed) &&
           find(lib, "nc_inq_nvars", &api.inq_nvars, &failed) &&
           find(lib, "nc_inq_varname", &api.inq_varname, &failed) &&
           find(lib, "nc_inq_varid", &api.inq_varid, &failed) &&
           find(lib, "nc_inq_var", &api.inq_var, &failed) &&
           find(lib, "nc_inq_dimlen", &api.inq_dimlen, &failed) &&
           find(lib, "nc_inq_att", &api.inq_att, &failed) &&
           find(lib, "nc_get_att_double", &api.get_att_double, &failed) &&
           find(lib, "nc_get_att_text", &api.get_att_text, &failed) &&
           find(lib, "nc_get_vara_double", &api.get_vara_double, &failed) &&
           find(lib, "nc_strerror", &api.strerror, &failed);
  }();
  if (!ok) *why = failed;
  return ok ? &api : nullptr;
}

const Hdf5Lib* hdf5_lib(std::string* why) {
  static Hdf5Lib api;
  static std::string failed;
  static const bool ok = [] {
    void* lib = load(VORLIN_HDF5_LIB, &failed);
    // The symbol is a variable, not a function: dlsym yields its address, and the identifier is
    // read through it.
    hid_t* native = nullptr;
    const bool all =
        lib && find(lib, "H5open", &api.open, &failed) &&
        find(lib, "H5Eset_auto2", &api.Eset_auto2, &failed) &&
        find(lib, "H5Fopen", &api.Fopen, &failed) && find(lib, "H5Fclose", &api.Fclose, &failed) &&
        find(lib, "H5Oopen", &api.Oopen, &failed) && find(lib, "H5Oclose", &api.Oclose, &failed) &&
        find(lib, "H5Iget_type", &api.Iget_type, &failed) &&
        find(lib, "H5Dopen2", &api.Dopen2, &failed) && find(lib, "H5Dclose", &api.Dclose, &failed) &&
        find(lib, "H5Dget_type", &api.Dget_type, &failed) &&
        find(lib, "H5Dget_space", &api.Dget_space, &failed) &&
        find(lib, "H5Dread", &api.Dread, &failed) &&
        find(lib, "H5Tget_class", &api.Tget_class, &failed) &&
        find(lib, "H5Tclose", &api.Tclose, &failed) && find(lib, "H5Sclose", &api.Sclose, &failed) &&
        find(lib, "H5Screate_simple", &api.Screate_simple, &failed) &&
        find(lib, "H5Sget_simple_extent_ndims", &api.Sget_simple_extent_ndims, &failed) &&
        find(lib, "H5Sget_simple_extent_dims", &api.Sget_simple_extent_dims, &failed) &&
        find(lib, "H5Sselect_hyperslab", &api.Sselect_hyperslab, &failed) &&
        find(lib, "H5Literate", &api.Literate, &failed) &&
        find(lib, "H5T_NATIVE_DOUBLE_g", &native, &failed);
    // The order matters: api.open may still be null unless all is true, and it must run before
    // native is read.
    if (!all || api.open() < 0) return false;
    // The type's identifier is set when the library opens.
    api.native_double = *native;
    return true;
  }();
  if (!ok) *why = failed;
  return ok ? &api : nullptr;
}
