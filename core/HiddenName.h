#pragma once
// The hidden names of temporaries in a target's folder: ".kestrin-PID-N.tmp", or
// ".kestrin-PID-N-TAIL" with a name's own characters as TAIL. N counts up across the process,
// so no two calls give the same name.

#include "PendingName.h"

namespace kestrin::detail {

// Writes the next hidden name, followed by `tail` when given, into `out` without allocating
// (it runs inside a name step). False when it would not fit in a file name; `out` is then
// not a name.
bool NextHiddenName(char (&out)[kNameSize], const char* tail = nullptr);

} // namespace kestrin::detail
