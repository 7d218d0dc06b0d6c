// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace history {

// An I/O failure: a file could not be opened, created, measured, read, written or closed.
// Code is the operating system's error number, or one of the system's own codes below;
// the message is chosen from the code by MessageForCode unless the failure has a text of
// its own (a file name or a file too long for the platform).
class EInOutError : public std::runtime_error {
 public:
  static constexpr int CodeFileNotFound = 2;
  static constexpr int CodeInvalidFilename = 3;
  static constexpr int CodeTooManyOpenFiles = 4;
  static constexpr int CodeAccessDenied = 5;
  static constexpr int CodeReadBeyondEnd = 100;  // a read delivered fewer bytes than asked
  static constexpr int CodeDiskFull = 101;       // a write took fewer bytes than given

  explicit EInOutError(int Code) : std::runtime_error(MessageForCode(Code)), ErrorCode(Code) {}
  EInOutError(int Code, const std::string& Message)
      : std::runtime_error(Message), ErrorCode(Code) {}

  // "File not found", "Invalid filename", "Too many open files", "File access denied",
  // "Read beyond end of file", "Disk full", otherwise "I/O error <Code>".
  static std::string MessageForCode(int Code);

  int ErrorCode;
};

// What a failed allocation reads, whichever exception reports it.
inline constexpr char OutOfMemoryMessage[] = "Out of memory";

// Memory for the records could not be had.
class EOutOfMemory : public std::runtime_error {
 public:
  EOutOfMemory() : std::runtime_error(OutOfMemoryMessage) {}
};

// The message a caught failure is reported with, for every front end: OutOfMemoryMessage for
// std::bad_alloc, what() for any other std::exception. Anything else is rethrown.
std::string FailureMessage(const std::exception_ptr& Failure);

}  // namespace history
