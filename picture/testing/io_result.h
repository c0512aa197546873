// The pending error number of the file steps, read without ending the run.
#pragma once

namespace picture {

// The error number that the last step left pending (0 when it succeeded); reading clears it.
int TakeIoResult();

}  // namespace picture
