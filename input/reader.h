// The data file reader: classifies lines and fills the sets of core/data.h.
#pragma once
#include <cstdio>
#include <utility>
#include <vector>

#include "core/data.h"

enum LineKind {
  LINE_BLANK,
  LINE_COMMENT,
  LINE_SETNAME,
  LINE_DRAW,
  LINE_MOVE,
  LINE_PARAM,
  LINE_ERROR
};

struct ParsedLine {
  LineKind kind;
  char* text;       // set name or error message
  double x, y;      // draw and move points
  char* name;       // parameter name
  char* value;      // parameter value
};

// Reads one stream to its end into PlotData.  Returns the largest run count
// over all sets read so far, or -1 on errors or when no point was read yet.
int ReadData(FILE* stream, const char* filename);
LineKind parse_line(char* buffer, ParsedLine* result);
int rdSet(const char* filename);
void rdSetName(const char* text);
void rdGroup();
void rdPoint(double x, double y);
int rdFindMax();
// The input each run was read from (null for standard input), in the order
// the runs were started; runs made after reading are not in it.
const std::vector<std::pair<const PointRun*, const char*>>& rdRunSources();
