#include "params/st.h"
// stub: to be written
