/*
 * Builds the shared recorder list at its fixed static-initialization priority.
 */
#include "recorders.h"

#include "mystaticorder.h"

TmyList gRecorders __attribute__((init_priority(kStaticRecorders)));
