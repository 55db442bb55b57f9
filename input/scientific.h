// HDF5 and NetCDF files, through their libraries.
#pragma once

// The magic of an HDF5 file (netCDF-4 files are HDF5 files too) and of a
// classic NetCDF file ("CDF" and its version byte).
constexpr char kHdf5Magic[] = "\x89HDF\r\n\x1a\n";
constexpr char kNetcdfMagic[] = "CDF";

// Reads the group or dataset at path ("/run7", "/run7/t"; null or empty
// for the root group) of the HDF5 file into the sets; what ReadData
// returns.  shown names the input in legends and messages.
long read_hdf5(const char* shown, const char* file, const char* path);
// Whether the NetCDF library can open the file.
bool is_netcdf(const char* file);
// Reads the variables that -u names from the NetCDF file.
long read_netcdf(const char* shown, const char* file);
