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

// An open file. Close reports a failing close; the destructor closes silently, for the ways
// out through an exception.
class TFile {
 public:
  // Opens an existing file for reading and writing, letting other programs read and write it
  // meanwhile; a missing file is not created. Throws EInOutError, with no file left open.
  static TFile OpenExisting(const std::string& FileName);

  TFile(TFile&& Other) noexcept;
  TFile& operator=(TFile&&) = delete;
  ~TFile();

  // The length in bytes. Throws EInOutError when it cannot be had, and for a file of 2 GiB or
  // more, which no 32-bit record count or length can describe.
  std::uint32_t Length();

  // Reads Count bytes from the current position, or as many as there are before the end of
  // the file; returns how many were delivered. Throws EInOutError when the system fails, after
  // setting the bytes it did not deliver to zero (those delivered before the failure stay).
  std::size_t Read(void* Buffer, std::size_t Count);

  // Closes the file. Throws EInOutError when the system reports a failure; the file is closed
  // all the same.
  void Close();

 private:
  explicit TFile(std::intptr_t AHandle) : Handle(AHandle) {}
  std::intptr_t Handle;
};

// What other programs may do with a save's temporary file while it is written, where the system
// locks files (Windows; POSIX systems lock nothing): read and write it (history files), or only
// read it (text exports).
enum class TSharing { ReadWrite, Read };

// The new content of a file, written to a temporary file in the target's folder and put in the
// target's place only by Commit, so that a failing save never harms an existing file.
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

  // Appends Count bytes. Throws EInOutError: "Disk full" when the system takes fewer bytes,
  // otherwise the system's code.
  void Write(const void* Buffer, std::size_t Count);

  // Flushes the content to disk, gives it the target's permissions (those of a newly created
  // file when there was none) and renames it over the target. Throws EInOutError, leaving the
  // target as it was. (Only where Windows has already taken the target away when its replace
  // fails is the new content kept: moved to the target's name, or left in the temporary file,
  // the error saying which.)
  void Commit();

 private:
  std::string TargetName;
  std::string TemporaryName;  // empty when writing straight into a device or pipe
  std::intptr_t Handle = -1;
  bool Committed = false;
  bool KeepOwner = false;
  std::uint64_t Written = 0;      // bytes written so far
  std::uint64_t WrittenBack = 0;  // bytes handed to the disk so far
  unsigned TargetMode = 0;
  unsigned TargetOwner = 0;
  unsigned TargetGroup = 0;
};

// The length of a file, by name, for reports; the same errors as TFile.
std::uint32_t FileLength(const std::string& FileName);

// Test seam: every open, stat, read, write, flush, permission change, rename and close of this
// layer whose result counts (not the closes on the ways out through an exception, nor the
// folder's flush after a rename) first asks the hook, which may make the call fail with an error
// number, or deliver or take only ShortCount bytes (reads and writes). Permissions is the step
// that gives a save's temporary file the target's permissions (POSIX only: on Windows the
// replace itself, a Rename, keeps the target's attributes and security). The hook runs on the
// calling thread, before the call, and may pause there (so that another process can change a
// file meanwhile). With no hook set it costs one test per call.
enum class TFileCall { Open, Stat, Read, Write, Flush, Rename, Close, Permissions };
struct TInjectedFault {
  int ErrorCode = 0;                        // taken as the system's error number when not 0
  std::optional<std::size_t> ShortCount;    // reads and writes only
};
using TFaultHook = std::function<std::optional<TInjectedFault>(TFileCall)>;
void SetFaultHook(TFaultHook Hook);  // an empty hook turns injection off

}  // namespace history::os
