// Reader internals for the fuzz target, which reads many inputs in one
// process and must start each from empty sets, as a fresh process would.
#pragma once

// Frees every run and forgets every set; each set gets its default name
// back and the reader its starting state.
void rdReset();
// How many set slots have been started so far.
int rdSetCount();
