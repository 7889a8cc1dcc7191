// The main sequence of a run. (Interim: the phases are connected as they are built.)
#include "run/run_driver.h"

#include "run/fatal.h"

void RunZelvora() { NormalExit(); }
