// Data sets and the data file reader.
#pragma once
#include <cstdio>

constexpr int MAXSETS = 64;

struct PointRun {
  int count;
  int capacity;
  double* x;
  double* y;
  PointRun* next;
};

struct PlotSet {
  char* name;   // a heap copy that PlotData owns; set only with SetName
  PointRun* runs;
};

extern PlotSet PlotData[MAXSETS];

// Names a set with a heap copy of the text and frees the name it replaces,
// so that every name in PlotData has one owner, whatever gave it (the
// default, the file, a set-name line, the command line).
void SetName(int set, const char* text);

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
