// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <stdexcept>

namespace weather {

// A floating-point fault in a derivation. The computation that raised it produced no result,
// and nothing of it is pending: the next operation runs under the same settings as before.
// RecordNumber names the record whose texts met the fault, where the caller knows it (an export
// or a check over a store sets it on the way out); 0 when unknown. The message never includes
// it: the window shows the message alone, the command-line tool adds the record.
class EMathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  std::int32_t RecordNumber = 0;
};

// An invalid operation: infinity minus infinity, zero times infinity, infinity over infinity,
// the logarithm of a negative number, an ordered comparison with a not-a-number, or any
// arithmetic on a signalling not-a-number.
class EInvalidOp : public EMathError {
 public:
  EInvalidOp() : EMathError("Invalid floating point operation") {}
};

// A finite non-zero value divided by zero, or the logarithm of zero.
class EZeroDivide : public EMathError {
 public:
  EZeroDivide() : EMathError("Floating point division by zero") {}
};

// A result too large for the precision it is held in (extended, or double where a step makes
// its value a double).
class EOverflow : public EMathError {
 public:
  EOverflow() : EMathError("Floating point overflow") {}
};

}  // namespace weather
