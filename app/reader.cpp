#include "app/data.h"
PlotSet PlotData[MAXSETS];
int ReadData(FILE*, const char*) { return -1; }
LineKind parse_line(char*, ParsedLine* r) { r->kind = LINE_ERROR; return LINE_ERROR; }
int rdSet(const char*) { return 0; }
void rdSetName(const char*) {}
void rdGroup() {}
void rdPoint(double, double) {}
int rdFindMax() { return -1; }
