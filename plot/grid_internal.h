// The grid iterator's state, for the tests of how it steps.
#pragma once

struct GridState {
  double base;          // the decade (or linear multiple) being walked
  double step;
  const double* juke;   // log10 of the mantissas of one decade
  int juke_count;
};

GridState grid_state();
