// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/Errors.h"

#include <new>

namespace history {

// Turns failures into the texts that users read, by error code or from a caught exception.
std::string EInOutError::MessageForCode(int Code) {
  switch (Code) {
    case CodeFileNotFound:
      return "File not found";
    case CodeInvalidFilename:
      return "Invalid filename";
    case CodeTooManyOpenFiles:
      return "Too many open files";
    case CodeAccessDenied:
      return "File access denied";
    case CodeReadBeyondEnd:
      return "Read beyond end of file";
    case CodeDiskFull:
      return "Disk full";
    default:
      return "I/O error " + std::to_string(Code);
  }
}

std::string FailureMessage(const std::exception_ptr& Failure) {
  try {
    // Failure must hold an exception. Rethrowing lets the handlers sort it by type, std::bad_alloc
    // first because the std::exception handler would catch it too.
    std::rethrow_exception(Failure);
  } catch (const std::bad_alloc&) {
    // Short enough to be made without allocating.
    return OutOfMemoryMessage;
  } catch (const std::exception& Error) {
    return Error.what();
  }
}

}  // namespace history
