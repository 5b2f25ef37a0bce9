// Writes the coefficient sets of the receiver's two DDC engines as the data
// file api/hw/ddccoefficients.inc:  ddccoefgen > api/hw/ddccoefficients.inc
// (each design tried is reported on the error output). The test
// hw_ddccoefficients checks that the committed file is what this writes.
#include <stdio.h>

#include "ddccoefdesign.h"

int main() {
  bool ok = false;
  const std::string text = halvex::ddcgen::CoefficientFile(&ok, stderr);
  fputs(text.c_str(), stdout);
  return ok ? 0 : 1;
}
