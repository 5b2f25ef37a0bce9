// The live recorders: each adds itself when constructed and removes itself
// when destroyed; the list only points at them.
#pragma once

#include "mylist.h"

extern TmyList gRecorders;
