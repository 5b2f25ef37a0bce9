// The diagnostic report: the library's own file and version, and every
// receiver the driver lists with its configuration as the driver holds it.
#pragma once

#include <stdint.h>

namespace halvex {

// Writes the report into `buffer` (at most size - 1 characters and a zero;
// nothing when size is 0 or buffer null) and returns the report's whole
// length; 0 with error 14 when its work buffer cannot be had.
uint32_t WriteDiagnosticReport(char* buffer, uint32_t size);

}  // namespace halvex
