// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The operating system's file access, as history files and text exports need it. This header
// is the same on every platform; one source file per platform implements it
// (FileAccessPosix.cpp, FileAccessWindows.cpp). On POSIX systems file names are byte strings
// passed to the system unchanged; on Windows they are UTF-8, for the system's wide calls. The
// EInOutError of a failure carries the system's error number, chosen so that the message table
// reads right: a missing file 2, a missing folder 3, too many open files 4, access
// denied 5 (on Windows the system's own numbers for these).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace history::os {

// What a standard input that is closed, or fails to be read, is reported with.
inline constexpr char StandardInputUnreadable[] = "Cannot read standard input";

// An open file: a regular file, or a source without a length (a pipe, a FIFO, a character
// device, a socket), which is read to its end. Every failure throws EInOutError; Close reports a
// failing close, the destructor closes silently (for the ways out through an exception).
class TFile {
 public:
  // An existing file (never created), shared with other programs: a regular file for reading
  // and writing, so a read-only one is "File access denied"; anything else for reading only, as
  // a pipe opened for writing too would never end. A name that leads to one of this process's
  // descriptors (/dev/stdin, /dev/fd/N, /proc/self/fd/N, or a link to one) gives a duplicate of
  // it. On failure no file is left open.
  static TFile OpenExisting(const std::string& FileName);

  // A duplicate of the standard input's handle: closing it leaves the standard input open. A
  // standard input that is closed or cannot be read, and any failing read of it later, throw
  // EInOutError with StandardInputUnreadable, never an empty history.
  static TFile StandardInput();

  TFile(TFile&& Other) noexcept;
  TFile& operator=(TFile&&) = delete;
  ~TFile();

  // False for a source without a length.
  bool IsRegular() const { return FRegular; }

  // The length of a regular file; one of 2 GiB or more, which no 32-bit count can describe,
  // throws as RaiseTooLarge.
  std::uint32_t Length();

  // Up to Count bytes from the current position, fewer only at the end; returns how many came.
  // A regular file has a position of its own, from 0, whatever that of a descriptor it
  // duplicates. On failure the bytes not delivered are set to zero.
  std::size_t Read(void* Buffer, std::size_t Count);

  // Moves a regular file's position to Offset; throws for any other file.
  void Seek(std::uint64_t Offset);

  // The file is closed even when this throws.
  void Close();

 private:
  TFile(std::intptr_t AHandle, bool ARegular) : FHandle(AHandle), FRegular(ARegular) {}
  std::intptr_t FHandle;
  bool FRegular;
  bool FStandardInput = false;  // a failing read says so
  std::uint64_t FPosition = 0;  // of a regular file
};

// The longest file the program takes: 2 GiB less one byte.
constexpr std::uint64_t LargestLength = (std::uint64_t{1} << 31) - 1;

// Throws the EInOutError of a file longer than LargestLength ("File too large: a history file
// must be smaller than 2 GiB"), as Length does.
[[noreturn]] void RaiseTooLarge();

// What other programs may do with a save's temporary file while it is written, where the system
// locks files (Windows; POSIX systems lock nothing): read and write it (history files), or only
// read it (text exports).
enum class TSharing { ReadWrite, Read };

// The new content of a file. A regular file's content is written to a temporary file in the
// target's folder and put in the target's place only by Commit, so that a failing save never
// harms an existing file. A target that names one of this process's descriptors (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N, or a link to one) is written through a duplicate of it, at its
// current position, neither emptied nor replaced: the shell that opened it (">>", or a group
// "{ ...; } >") decides where the bytes go. Any other target that is not a regular file (a
// FIFO, a character device, a socket) is written straight into. Every failure throws
// EInOutError and leaves an existing regular target as it was; a descriptor or device keeps
// what was written into it before the failure.
class TReplacement {
 public:
  // Follows a symbolic link to the file it names, checks that an existing target can be
  // written and creates the temporary file; fails before anything is written ("File access
  // denied" for a read-only target or an unwritable folder, "Invalid filename" for a missing
  // folder).
  explicit TReplacement(const std::string& FileName, TSharing Sharing = TSharing::ReadWrite);
  TReplacement(const TReplacement&) = delete;
  TReplacement& operator=(const TReplacement&) = delete;
  // Removes the temporary file unless Commit succeeded.
  ~TReplacement();

  // Appends Count bytes: "File too large" at the process's file-size limit, "Disk full" when a
  // file takes fewer bytes for another reason.
  void Write(const void* Buffer, std::size_t Count);

  // Flushes the content to disk, gives it the target's permissions (a new file's when there was
  // none) and renames it over the target; a descriptor's regular file is only flushed, a device
  // only closed. Only where Windows has already taken the target away when its replace fails is
  // the new content kept, moved to the target's name or left in the temporary file, the error
  // saying which.
  void Commit();

  // The temporary file, for writers that must open it by name themselves (a database); empty
  // when the target is written straight into. The content such a writer leaves in it when it
  // has closed it is what Commit flushes and puts in the target's place.
  const std::string& TemporaryName() const { return FTemporaryName; }

 private:
  void Forget();  // ends the temporary file's watch by the signal handlers

  std::string FTargetName;
  std::string FTemporaryName;  // empty when writing straight into a descriptor, device or pipe
  std::intptr_t FHandle = -1;
  bool FCommitted = false;
  bool FKeepOwner = false;
  bool FStraight = false;          // written straight into: no temporary file
  bool FStraightFile = false;      // ... and that is a regular file, flushed by Commit
  int FSlot = -1;                  // the signal handlers' entry for the temporary file, if any
  std::uint64_t FWritten = 0;      // bytes written so far
  std::uint64_t FWrittenBack = 0;  // bytes handed to the disk so far
  unsigned FTargetMode = 0;
  unsigned FTargetOwner = 0;
  unsigned FTargetGroup = 0;
};

// Installs, once, handlers for every signal that would end the program and can be caught, apart
// from the program's own faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL): SIGHUP, SIGINT, SIGQUIT,
// SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGABRT, the timers', the real-time ones and the
// rest (on Windows, for the console's Ctrl-C, Ctrl-Break and close). They remove the temporary
// file of every save in flight and then end the program as the signal would; a signal ignored
// when the program started stays ignored, and one that already has a handler keeps it. Ignores
// SIGXFSZ, so that a write beyond the file-size limit fails as "File too large" instead of
// ending the program. Each program calls it at start-up. Never fails.
void RemoveTemporaryFilesOnSignals();

// The length of a file, by name, for reports; the same errors as TFile.
std::uint32_t FileLength(const std::string& FileName);

// Test seam: every open (a descriptor's duplicate and a socket's connection count as opens),
// stat, read, write, flush, permission change, rename and close of this layer whose result
// counts (not the closes on the ways out through an exception, the folder's flush after a
// rename, nor the looks at what kind of file a source is or whether a name is a descriptor's)
// first asks the hook, which may make the call fail with an error
// number, or deliver or take only ShortCount bytes (reads and writes). Permissions is the step
// that gives a save's temporary file the target's permissions (POSIX only: on Windows the
// replace itself, a Rename, keeps the target's attributes and security). The hook runs on the
// calling thread, before the call, and may pause there (so that another process can change a
// file meanwhile). With no hook set it costs one test per call.
enum class TFileCall { Open, Stat, Read, Write, Flush, Rename, Close, Permissions };
struct TInjectedFault {
  int ErrorCode = 0;                      // taken as the system's error number when not 0
  std::optional<std::size_t> ShortCount;  // reads and writes only
};
using TFaultHook = std::function<std::optional<TInjectedFault>(TFileCall)>;
void SetFaultHook(TFaultHook Hook);  // an empty hook turns injection off

}  // namespace history::os
