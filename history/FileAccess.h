#pragma once

// The operating system's file access, as history files and text exports need it. This header
// is the same on every platform; one source file per platform implements it
// (FileAccessPosix.cpp, FileAccessWindows.cpp). On POSIX systems file names are byte strings
// passed to the system unchanged; on Windows they are UTF-8, for the system's wide calls. Every
// failure is an EInOutError carrying the system's error number, chosen so that the message
// table reads right: a missing file 2, a missing folder 3, too many open files 4, access
// denied 5 (on Windows the system's own numbers for these).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace history::os {

// An open file: a regular file, or a source without a length (a pipe, a FIFO, a character
// device, a socket), which is read to its end. Every failure is an EInOutError; Close reports a
// failing close, the destructor closes silently, for the ways out through an exception.
class TFile {
 public:
  // Opens an existing file, letting other programs read and write it meanwhile; a missing file
  // is not created. A regular file is opened for reading and writing (so a read-only one is
  // "File access denied"), anything else for reading only (opening a pipe for writing too would
  // keep it from ever ending). A name that leads to one of this process's descriptors
  // (/dev/stdin, /dev/fd/N, /proc/self/fd/N, or a link to one) gives a duplicate of that
  // descriptor. Throws EInOutError, with no file left open.
  static TFile OpenExisting(const std::string& FileName);

  // A duplicate of the standard input's handle: closing it leaves the standard input open.
  static TFile StandardInput();

  TFile(TFile&& Other) noexcept;
  TFile& operator=(TFile&&) = delete;
  ~TFile();

  // False for a pipe, FIFO, character device or socket: those have no length to go by and are
  // read to their end.
  bool IsRegular() const { return Regular; }

  // The length in bytes of a regular file. Throws EInOutError when it cannot be had, and for a
  // file of 2 GiB or more, which no 32-bit record count or length can describe.
  std::uint32_t Length();

  // Reads Count bytes from the current position, or as many as there are before the end of
  // the file; returns how many were delivered. A regular file is read from its own position,
  // starting at 0, whatever the position of a descriptor it was duplicated from. Throws
  // EInOutError when the system fails, after setting the bytes it did not deliver to zero
  // (those delivered before the failure stay).
  std::size_t Read(void* Buffer, std::size_t Count);

  // Moves the position of a regular file to Offset bytes from its start. Throws EInOutError
  // for any other file.
  void Seek(std::uint64_t Offset);

  // Closes the file. Throws EInOutError when the system reports a failure; the file is closed
  // all the same.
  void Close();

 private:
  TFile(std::intptr_t AHandle, bool ARegular) : Handle(AHandle), Regular(ARegular) {}
  std::intptr_t Handle;
  bool Regular;
  std::uint64_t Position = 0;  // of a regular file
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
// FIFO, a character device, a socket) is written straight into. Every failure is an
// EInOutError; a failure after the first write into a descriptor or device leaves there what
// was written.
class TReplacement {
 public:
  // Resolves a target that is a symbolic link to the file it names, checks that an existing
  // target can be written and creates the temporary file. Throws EInOutError ("File access
  // denied" for a read-only target or an unwritable folder, "Invalid filename" for a missing
  // folder) before anything is written.
  explicit TReplacement(const std::string& FileName, TSharing Sharing = TSharing::ReadWrite);
  TReplacement(const TReplacement&) = delete;
  TReplacement& operator=(const TReplacement&) = delete;
  // Removes the temporary file unless Commit succeeded.
  ~TReplacement();

  // Appends Count bytes. Throws EInOutError: "File too large" when the write reaches the
  // process's file-size limit, "Disk full" when a file takes fewer bytes for any other reason,
  // otherwise the system's code.
  void Write(const void* Buffer, std::size_t Count);

  // Flushes the content to disk, gives it the target's permissions (those of a newly created
  // file when there was none) and renames it over the target; a descriptor's regular file is
  // flushed, a device only closed. Throws EInOutError, leaving the target as it was. (Only
  // where Windows has already taken the target away when its replace fails is the new content
  // kept: moved to the target's name, or left in the temporary file, the error saying which.)
  void Commit();

 private:
  void Forget();  // ends the temporary file's watch by the signal handlers

  std::string TargetName;
  std::string TemporaryName;  // empty when writing straight into a descriptor, device or pipe
  std::intptr_t Handle = -1;
  bool Committed = false;
  bool KeepOwner = false;
  bool Straight = false;          // written straight into: no temporary file
  bool StraightFile = false;      // ... and that is a regular file, flushed by Commit
  int Slot = -1;                  // the signal handlers' entry for the temporary file, if any
  std::uint64_t Written = 0;      // bytes written so far
  std::uint64_t WrittenBack = 0;  // bytes handed to the disk so far
  unsigned TargetMode = 0;
  unsigned TargetOwner = 0;
  unsigned TargetGroup = 0;
};

// Installs, once, handlers for SIGINT, SIGTERM and SIGHUP (on Windows, for the console's Ctrl-C,
// Ctrl-Break and close) that remove the temporary file of every save in flight and then end the
// program as the signal would; a signal that was ignored when the program started stays
// ignored. Ignores SIGXFSZ, so that a write beyond the file-size limit fails as "File too
// large" instead of ending the program. Each program calls it at start-up. Never fails.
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
