#include "picture/testing/io_result.h"

#include "console/halts.h"
#include "picture/io_errors.h"

namespace picture {

// The halt that a pending error raises carries its number; without one there is no halt.
int TakeIoResult() {
  try {
    HaltOnIoError();
  } catch (const console::IoHalt& halt) {
    return halt.number;
  }
  return 0;
}

}  // namespace picture
