// The grid iterator, for the tests of how it steps.
#pragma once

// One walk over the grid values of an axis, a value of its own: two walks
// (or two windows' walks) never share it.
struct GridWalk {
  double base = 0;           // the decade (or linear multiple) being walked
  double step = 0;           // the nice linear step, or whole decades
  double juke[101] = {};     // log10 of the mantissas of one decade
  int juke_count = 0;
  int current = 0;           // index into juke of the last value given
};

// Starts a walk at the first grid value at or above low (for a log axis,
// low and step are in decades) and returns that value.
double initGrid(GridWalk* walk, double low, double step, int logarithmic);
// The value after the last one given.
double stepGrid(GridWalk* walk);
