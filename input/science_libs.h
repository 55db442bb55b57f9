// HDF5 and NetCDF, loaded when an input first needs them: the libraries
// bring curl, TLS, libxml2 and ICU's 30 MB of data with them, which every
// run of the program would otherwise map and relocate at its start (and
// which a small memory limit cannot hold).
#pragma once
#include <hdf5.h>
#include <netcdf.h>

#include <string>

struct NetcdfLib {
  decltype(&::nc_open) open;
  decltype(&::nc_close) close;
  decltype(&::nc_inq_nvars) inq_nvars;
  decltype(&::nc_inq_varname) inq_varname;
  decltype(&::nc_inq_varid) inq_varid;
  decltype(&::nc_inq_var) inq_var;
  decltype(&::nc_inq_dimlen) inq_dimlen;
  decltype(&::nc_inq_att) inq_att;
  decltype(&::nc_get_att_double) get_att_double;
  decltype(&::nc_get_att_text) get_att_text;
  decltype(&::nc_get_vara_double) get_vara_double;
  decltype(&::nc_strerror) strerror;
};

struct Hdf5Lib {
  decltype(&::H5open) open;
  decltype(&::H5Eset_auto2) Eset_auto2;
  decltype(&::H5Fopen) Fopen;
  decltype(&::H5Fclose) Fclose;
  decltype(&::H5Oopen) Oopen;
  decltype(&::H5Oclose) Oclose;
  decltype(&::H5Iget_type) Iget_type;
  decltype(&::H5Dopen2) Dopen2;
  decltype(&::H5Dclose) Dclose;
  decltype(&::H5Dget_type) Dget_type;
  decltype(&::H5Dget_space) Dget_space;
  decltype(&::H5Dread) Dread;
  decltype(&::H5Tget_class) Tget_class;
  decltype(&::H5Tclose) Tclose;
  decltype(&::H5Sclose) Sclose;
  decltype(&::H5Screate_simple) Screate_simple;
  decltype(&::H5Sget_simple_extent_ndims) Sget_simple_extent_ndims;
  decltype(&::H5Sget_simple_extent_dims) Sget_simple_extent_dims;
  decltype(&::H5Sselect_hyperslab) Sselect_hyperslab;
  decltype(&::H5Literate) Literate;
  hid_t native_double;   // H5T_NATIVE_DOUBLE, once the library is open
};

// The library, loaded at the first call; null with why when it cannot be.
const NetcdfLib* netcdf_lib(std::string* why);
const Hdf5Lib* hdf5_lib(std::string* why);
