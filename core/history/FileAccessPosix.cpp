// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer on POSIX systems. A Windows version implements the same header with its own
// calls and error numbers.

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "history/Errors.h"
#include "history/FaultHook.h"
#include "history/FileAccess.h"
#include "history/WatchedNames.h"

namespace history::os {

namespace {

int SysOpen(const std::string& Name, int Flags, mode_t Mode = 0) {
  if (Injected(AskHook(TFileCall::Open))) return -1;
  int Handle;
  do Handle = ::open(Name.c_str(), Flags, Mode);
  while (Handle < 0 && errno == EINTR);
  return Handle;
}

int SysStat(const std::string& Name, struct stat* Info) {
  if (Injected(AskHook(TFileCall::Stat))) return -1;
  return ::stat(Name.c_str(), Info);
}

int SysLStat(const std::string& Name, struct stat* Info) {
  if (Injected(AskHook(TFileCall::Stat))) return -1;
  return ::lstat(Name.c_str(), Info);
}

// A duplicate of an open descriptor counts as an open.
int SysDuplicate(int Handle) {
  if (Injected(AskHook(TFileCall::Open))) return -1;
  return ::fcntl(Handle, F_DUPFD_CLOEXEC, 0);
}

// A connection to the listening socket Name, for writing or reading as a file.
int SysConnect(const std::string& Name) {
  if (Injected(AskHook(TFileCall::Open))) return -1;
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  if (Name.size() >= sizeof Address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(Address.sun_path, Name.c_str(), Name.size() + 1);
  const int Socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Socket < 0) return -1;
  int Result;
  do Result = ::connect(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address);
  while (Result != 0 && errno == EINTR);
  if (Result != 0) {
    const int Error = errno;
    ::close(Socket);
    errno = Error == ECONNREFUSED ? ENXIO : Error;
    return -1;
  }
  return Socket;
}

int SysFStat(int Handle, struct stat* Info) {
  if (Injected(AskHook(TFileCall::Stat))) return -1;
  return ::fstat(Handle, Info);
}

// A regular file is read at Position, leaving the position of the descriptor alone (it may be
// shared with the shell that opened it); anything else where it stands.
ssize_t SysRead(int Handle, void* Buffer, std::size_t Count, const std::uint64_t* Position) {
  const auto Fault = AskHook(TFileCall::Read);
  if (Injected(Fault)) return -1;
  if (Position == nullptr) return ::read(Handle, Buffer, Shortened(Fault, Count));
  return ::pread(Handle, Buffer, Shortened(Fault, Count), static_cast<off_t>(*Position));
}

ssize_t SysWrite(int Handle, const void* Buffer, std::size_t Count) {
  const auto Fault = AskHook(TFileCall::Write);
  if (Injected(Fault)) return -1;
  return ::write(Handle, Buffer, Shortened(Fault, Count));
}

int SysFlush(int Handle) {
  if (Injected(AskHook(TFileCall::Flush))) return -1;
  return ::fsync(Handle);
}

int SysChmod(int Handle, mode_t Mode) {
  if (Injected(AskHook(TFileCall::Permissions))) return -1;
  return ::fchmod(Handle, Mode);
}

int SysRename(const std::string& From, const std::string& To) {
  if (Injected(AskHook(TFileCall::Rename))) return -1;
  return ::rename(From.c_str(), To.c_str());
}

// The handle is released whatever the result: POSIX leaves a handle closed even when close
// reports an error, and retrying could close a handle opened meanwhile.
int SysClose(int Handle) {
  const auto Fault = AskHook(TFileCall::Close);
  const int Result = ::close(Handle);
  if (Injected(Fault)) return -1;
  if (Result != 0 && errno == EINTR) return 0;
  return Result;
}

// The folder part of a name, with its final "/" ("" for a name without folder).
std::string FolderPrefix(const std::string& Name) {
  const std::size_t Slash = Name.find_last_of('/');
  return Slash == std::string::npos ? std::string() : Name.substr(0, Slash + 1);
}

bool FolderExists(const std::string& Name) {
  std::string Trimmed = Name;
  while (Trimmed.size() > 1 && Trimmed.back() == '/') Trimmed.pop_back();
  const std::string Folder = FolderPrefix(Trimmed);
  struct stat Info;
  return ::stat(Folder.empty() ? "." : Folder.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

[[noreturn]] void RaiseNameTooLong() { throw EInOutError(ENAMETOOLONG, "File name too long"); }

// The system's errno as an EInOutError. ENOENT means a missing file when the folder exists
// and a missing folder otherwise. Numbers outside the four named conditions always read
// "I/O error <errno>", also where they coincide with a named code (EIO is 5); a write beyond
// the file-size limit reads "File too large".
[[noreturn]] void RaiseSystemError(int Errno, const std::string& Name) {
  switch (Errno) {
    case ENOENT:
      throw EInOutError(FolderExists(Name) ? EInOutError::CodeFileNotFound
                                           : EInOutError::CodeInvalidFilename);
    case ENOTDIR:
      throw EInOutError(EInOutError::CodeInvalidFilename);
    case EMFILE:
    case ENFILE:
      throw EInOutError(EInOutError::CodeTooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EROFS:
      throw EInOutError(EInOutError::CodeAccessDenied);
    case ENAMETOOLONG:
      RaiseNameTooLong();
    case EFBIG:
      throw EInOutError(EFBIG, "File too large");
    default:
      throw EInOutError(Errno, "I/O error " + std::to_string(Errno));
  }
}

// Refuses names the system could not take whole, before anything is touched.
void CheckNameLength(const std::string& Name) {
  if (Name.size() >= PATH_MAX) RaiseNameTooLong();
  std::size_t Start = 0;
  while (Start <= Name.size()) {
    std::size_t End = Name.find('/', Start);
    if (End == std::string::npos) End = Name.size();
    if (End - Start > NAME_MAX) RaiseNameTooLong();
    Start = End + 1;
  }
}

// The descriptor that Name is the entry of in this process's descriptor folder (/proc/self/fd,
// which /dev/fd and /proc/<own pid>/fd are too), or -1. The entry's link text is no name to
// open ("pipe:[4711]"), and opening the file it names anew would start it afresh: such a name
// stands for the descriptor as it is. An entry of a descriptor that is not open is none.
int DescriptorEntry(const std::string& Name) {
  const std::size_t Slash = Name.find_last_of('/');
  const std::string Last = Slash == std::string::npos ? Name : Name.substr(Slash + 1);
  if (Last.empty() || Last.size() > 9 ||
      !std::all_of(Last.begin(), Last.end(), [](char C) { return C >= '0' && C <= '9'; })) {
    return -1;
  }
  const std::string Folder = FolderPrefix(Name);
  struct stat Own, Entry;
  if (::stat("/proc/self/fd", &Own) != 0 ||
      ::stat(Folder.empty() ? "." : Folder.c_str(), &Entry) != 0 || Own.st_dev != Entry.st_dev ||
      Own.st_ino != Entry.st_ino) {
    return -1;
  }
  const int Descriptor = std::stoi(Last);
  return ::fcntl(Descriptor, F_GETFD) == -1 ? -1 : Descriptor;
}

// Where a chain of symbolic links leads: the name of a file (which may not exist yet), or one of
// this process's descriptors.
struct TLinkEnd {
  std::string Name;
  int Descriptor = -1;
};

// Follows a chain of symbolic links to its end. Anything else is left for the calls that follow
// to report. Hooked: whether the lstat that looks for a link asks the fault hook.
TLinkEnd FollowLinks(const std::string& Name, bool Hooked) {
  std::string Current = Name;
  for (int Hop = 0; Hop < 40; ++Hop) {
    const int Descriptor = DescriptorEntry(Current);
    if (Descriptor >= 0) return {Current, Descriptor};
    struct stat Info;
    const int Result = Hooked ? SysLStat(Current, &Info) : ::lstat(Current.c_str(), &Info);
    if (Result != 0 || !S_ISLNK(Info.st_mode)) return {Current};
    char Target[PATH_MAX];
    const ssize_t Length = ::readlink(Current.c_str(), Target, sizeof Target);
    if (Length < 0 || static_cast<std::size_t>(Length) >= sizeof Target) return {Current};
    const std::string Link(Target, static_cast<std::size_t>(Length));
    Current = Link.front() == '/' ? Link : FolderPrefix(Current) + Link;
    CheckNameLength(Current);
  }
  if (!Hooked) return {Name};  // the open reports the loop
  RaiseSystemError(ELOOP, Name);
}

// Whether an open file is a regular one; a file the system cannot describe is taken for one,
// so that measuring it reports why.
bool IsRegularHandle(int Handle) {
  struct stat Info;
  return ::fstat(Handle, &Info) != 0 || S_ISREG(Info.st_mode);
}

// Whether a file's position has reached the process's file-size limit, beyond which no byte can
// be written (the write that would take one fails with EFBIG).
bool AtSizeLimit(int Handle) {
  rlimit Limit{};
  if (::getrlimit(RLIMIT_FSIZE, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY) return false;
  const off_t Position = ::lseek(Handle, 0, SEEK_CUR);
  return Position >= 0 && static_cast<rlim_t>(Position) >= Limit.rlim_cur;
}

// ----- Temporary files in flight, for the signal handlers -------------------------------------

TWatchedNames<char, PATH_MAX> WatchedNames;

void RemoveWatchedFiles(int Signal) {
  const int SavedErrno = errno;
  WatchedNames.RemoveAll([](const char* Name) { ::unlink(Name); });
  // Pending until the handler returns, then doing what it would have done.
  ::raise(Signal);
  errno = SavedErrno;
}

std::string RandomSuffix() {
  static std::mt19937_64 Generator{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())
                                                                << 32};
  static constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string Suffix(8, 'a');
  for (char& Character : Suffix) Character = Alphabet[Generator() % (sizeof Alphabet - 1)];
  return Suffix;
}

mode_t CurrentUmask() {
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  return Mask;
}

// Makes a rename in the folder durable; best effort, since the new file is already in place.
void FlushFolder(const std::string& Name) {
  const std::string Folder = FolderPrefix(Name);
  const int Handle =
      ::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Handle < 0) return;
  ::fsync(Handle);
  ::close(Handle);
}

// A large read goes into freshly allocated memory, whose first touch costs a page fault for
// every 4 KiB: for a 56 MB history that is most of the load time. Asking for huge pages on the
// 2 MiB blocks that lie wholly inside the buffer cuts those faults to a few dozen. A hint only:
// a system that refuses it reads as before, and no memory outside the buffer is taken.
void AdviseHugePages([[maybe_unused]] void* Buffer, [[maybe_unused]] std::size_t Count) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t Block = std::uintptr_t{1} << 21;
  const auto Start = reinterpret_cast<std::uintptr_t>(Buffer);
  const std::uintptr_t First = (Start + Block - 1) & ~(Block - 1);
  const std::uintptr_t End = (Start + Count) & ~(Block - 1);
  if (End > First) (void)::madvise(reinterpret_cast<void*>(First), End - First, MADV_HUGEPAGE);
#endif
}

// Pieces in which a save is written.
constexpr std::size_t WriteBackStep = std::size_t{8} << 20;
// How far the write-back stays behind the writing: pages handed to the disk while they are
// still being written make the writes wait (measured: a 560 MB save took 2 to 3 times as long
// as cp + sync with no lag, about as long with this one).
constexpr std::uint64_t WriteBackLag = std::uint64_t{8} << 20;

// Starts writing back what the page cache holds of a save beyond WrittenBack, up to
// WriteBackLag behind Written, so that the flush at the end has little left to wait for. A
// hint only: where the system has no such call, or refuses it, the flush does all the work.
void StartWriteBack([[maybe_unused]] int Handle, std::uint64_t Written,
                    std::uint64_t& WrittenBack) {
  if (Written - WrittenBack < 2 * WriteBackLag) return;
  const std::uint64_t Until = Written - WriteBackLag;
#ifdef SYNC_FILE_RANGE_WRITE
  (void)::sync_file_range(Handle, static_cast<off_t>(WrittenBack),
                          static_cast<off_t>(Until - WrittenBack), SYNC_FILE_RANGE_WRITE);
#endif
  WrittenBack = Until;
}

}  // namespace

void SetSystemError(int Code) { errno = Code; }

TFile TFile::OpenExisting(const std::string& FileName) {
  CheckNameLength(FileName);
  const TLinkEnd End = FollowLinks(FileName, false);
  // The standard input by a name of its own (/dev/stdin) is read as "-" reads it: closed or
  // unreadable, it says so.
  if (End.Descriptor == STDIN_FILENO) return StandardInput();
  int Handle;
  if (End.Descriptor >= 0) {
    Handle = SysDuplicate(End.Descriptor);
  } else {
    // Only a regular file (or what the open then reports on) is opened for writing as well.
    struct stat Info;
    const bool Stream =
        ::stat(FileName.c_str(), &Info) == 0 && !S_ISREG(Info.st_mode) && !S_ISDIR(Info.st_mode);
    Handle = Stream && S_ISSOCK(Info.st_mode)
                 ? SysConnect(FileName)
                 : SysOpen(FileName, (Stream ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY);
  }
  if (Handle < 0) RaiseSystemError(errno, FileName);
  return TFile(Handle, IsRegularHandle(Handle));
}

TFile TFile::StandardInput() {
  // Closed, or open for writing only (as meteodat-cli fills a closed one).
  const int Flags = ::fcntl(STDIN_FILENO, F_GETFL);
  if (Flags == -1 || (Flags & O_ACCMODE) == O_WRONLY) {
    throw EInOutError(Flags == -1 ? errno : EBADF, StandardInputUnreadable);
  }
  const int Handle = SysDuplicate(STDIN_FILENO);
  if (Handle < 0) {
    if (errno == EBADF) throw EInOutError(EBADF, StandardInputUnreadable);
    RaiseSystemError(errno, std::string());
  }
  TFile File(Handle, IsRegularHandle(Handle));
  File.FStandardInput = true;
  return File;
}

TFile::TFile(TFile&& Other) noexcept
    : FHandle(Other.FHandle),
      FRegular(Other.FRegular),
      FStandardInput(Other.FStandardInput),
      FPosition(Other.FPosition) {
  Other.FHandle = -1;
}

TFile::~TFile() {
  if (FHandle >= 0) ::close(static_cast<int>(FHandle));
}

void RaiseTooLarge() {
  throw EInOutError(EFBIG, "File too large: a history file must be smaller than 2 GiB");
}

std::uint32_t TFile::Length() {
  struct stat Info;
  if (SysFStat(static_cast<int>(FHandle), &Info) != 0) RaiseSystemError(errno, std::string());
  if (static_cast<std::uint64_t>(Info.st_size) > LargestLength) RaiseTooLarge();
  return static_cast<std::uint32_t>(Info.st_size);
}

std::size_t TFile::Read(void* Buffer, std::size_t Count) {
  auto* Bytes = static_cast<std::uint8_t*>(Buffer);
  // Only a regular file's load is one large read; the pieces of a pipe are read faster without.
  if (FRegular) AdviseHugePages(Buffer, Count);
  std::size_t Done = 0;
  while (Done < Count) {
    const ssize_t Got =
        SysRead(static_cast<int>(FHandle), Bytes + Done,
                std::min<std::size_t>(Count - Done, 1u << 30), FRegular ? &FPosition : nullptr);
    if (Got < 0) {
      if (errno == EINTR) continue;
      const int Error = errno;
      std::memset(Bytes + Done, 0, Count - Done);
      if (FStandardInput) throw EInOutError(Error, StandardInputUnreadable);
      RaiseSystemError(Error, std::string());
    }
    if (Got == 0) break;  // end of file
    Done += static_cast<std::size_t>(Got);
    FPosition += static_cast<std::uint64_t>(Got);
  }
  return Done;
}

void TFile::Seek(std::uint64_t Offset) {
  if (!FRegular) RaiseSystemError(ESPIPE, std::string());
  FPosition = Offset;
}

void TFile::Close() {
  const int ClosedHandle = static_cast<int>(FHandle);
  FHandle = -1;
  if (SysClose(ClosedHandle) != 0) RaiseSystemError(errno, std::string());
}

std::uint32_t FileLength(const std::string& FileName) {
  TFile File = TFile::OpenExisting(FileName);
  const std::uint32_t Length = File.Length();
  File.Close();
  return Length;
}

TReplacement::TReplacement(const std::string& FileName, TSharing /*Sharing: nothing to lock*/) {
  CheckNameLength(FileName);
  const TLinkEnd End = FollowLinks(FileName, true);
  FTargetName = End.Name;
  if (End.Descriptor >= 0) {
    const int Duplicate = SysDuplicate(End.Descriptor);
    if (Duplicate < 0) RaiseSystemError(errno, FTargetName);
    FHandle = Duplicate;
    FStraight = true;
    FStraightFile = IsRegularHandle(Duplicate);
    return;
  }

  struct stat Info;
  if (SysStat(FTargetName, &Info) == 0) {
    if (S_ISDIR(Info.st_mode)) RaiseSystemError(EISDIR, FTargetName);
    if (!S_ISREG(Info.st_mode)) {
      // A device, FIFO or socket holds nothing to keep and cannot be renamed over: write into it.
      const int Opened = S_ISSOCK(Info.st_mode)
                             ? SysConnect(FTargetName)
                             : SysOpen(FTargetName, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
      if (Opened < 0) RaiseSystemError(errno, FTargetName);
      FHandle = Opened;
      FStraight = true;
      return;
    }
    // The target must be writable, as if it were emptied and written in place.
    const int Probe = SysOpen(FTargetName, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (Probe < 0) RaiseSystemError(errno, FTargetName);
    ::close(Probe);
    FKeepOwner = true;
    FTargetMode = Info.st_mode & 07777;
    FTargetOwner = Info.st_uid;
    FTargetGroup = Info.st_gid;
  } else if (errno == ENOENT) {
    FTargetMode = 0666 & ~CurrentUmask();
  } else {
    RaiseSystemError(errno, FTargetName);
  }

  const std::string Folder = FolderPrefix(FTargetName);
  for (int Attempt = 0;; ++Attempt) {
    std::string Name = Folder + ".meteodat-" + RandomSuffix() + ".tmp";
    // Watched before it exists, so that no moment is left in which a signal would leave it.
    FSlot = WatchedNames.Watch(Name);
    const int Created = SysOpen(Name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (Created >= 0) {
      FHandle = Created;
      FTemporaryName = std::move(Name);
      return;
    }
    const int Error = errno;
    Forget();
    if (Error != EEXIST || Attempt == 99) RaiseSystemError(Error, Name);
  }
}

void TReplacement::Forget() {
  WatchedNames.Unwatch(FSlot);
  FSlot = -1;
}

TReplacement::~TReplacement() {
  if (FHandle >= 0) ::close(static_cast<int>(FHandle));
  if (!FCommitted && !FTemporaryName.empty()) ::unlink(FTemporaryName.c_str());
  Forget();
}

void TReplacement::Write(const void* Buffer, std::size_t Count) {
  const auto* Bytes = static_cast<const std::uint8_t*>(Buffer);
  while (Count > 0) {
    const std::size_t Chunk = std::min(Count, WriteBackStep);
    const ssize_t Taken = SysWrite(static_cast<int>(FHandle), Bytes, Chunk);
    if (Taken < 0) {
      if (errno == EINTR) continue;
      RaiseSystemError(errno, FTargetName);
    }
    const auto Done = static_cast<std::size_t>(Taken);
    // A pipe or socket may take part of a piece and the rest later; a file that takes less has
    // no room left, or has reached the size limit.
    if (Done < Chunk && (!FStraight || FStraightFile || Done == 0)) {
      if (AtSizeLimit(static_cast<int>(FHandle))) RaiseSystemError(EFBIG, FTargetName);
      throw EInOutError(EInOutError::CodeDiskFull);
    }
    Bytes += Done;
    Count -= Done;
    FWritten += Done;
    if (!FStraight) StartWriteBack(static_cast<int>(FHandle), FWritten, FWrittenBack);
  }
}

void TReplacement::Commit() {
  const int File = static_cast<int>(FHandle);
  if (FStraight) {
    if (FStraightFile && SysFlush(File) != 0) RaiseSystemError(errno, FTargetName);
    FHandle = -1;
    if (SysClose(File) != 0) RaiseSystemError(errno, FTargetName);
    FCommitted = true;
    return;
  }
  // Owner first: changing the owner clears set-user-ID bits, which the mode then restores.
  // Only the owner's own file or root may give a file away; otherwise the saver owns it.
  // A refusal leaves the saver as the owner, which is no error: its result is not needed.
  if (FKeepOwner && ::fchown(File, FTargetOwner, FTargetGroup) != 0) errno = 0;
  if (SysChmod(File, static_cast<mode_t>(FTargetMode)) != 0) RaiseSystemError(errno, FTargetName);
  if (SysFlush(File) != 0) RaiseSystemError(errno, FTargetName);
  FHandle = -1;
  if (SysClose(File) != 0) RaiseSystemError(errno, FTargetName);
  if (SysRename(FTemporaryName, FTargetName) != 0) RaiseSystemError(errno, FTargetName);
  FCommitted = true;
  Forget();
  FlushFolder(FTargetName);
}

// Every signal whose default action ends the process and that a handler can take in hand: those
// another process sends, the timers', and SIGABRT (a library's abort). The faults of the program
// itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL) are a crash: their handler would run on a state that
// cannot be trusted, and the sanitizers keep them. SIGKILL cannot be caught; SIGXFSZ is ignored.
namespace {

std::vector<int> TerminatingSignals() {
  std::vector<int> Signals{SIGHUP,  SIGINT,  SIGQUIT, SIGTRAP,   SIGABRT, SIGUSR1, SIGUSR2, SIGPIPE,
                           SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,  SIGIO};
#ifdef SIGSTKFLT
  Signals.push_back(SIGSTKFLT);
#endif
#if defined(SIGPWR) && SIGPWR != SIGIO
  Signals.push_back(SIGPWR);
#endif
#if defined(SIGEMT)
  Signals.push_back(SIGEMT);
#endif
#if defined(SIGLOST) && SIGLOST != SIGPWR
  Signals.push_back(SIGLOST);
#endif
#ifdef SIGRTMIN
  for (int Signal = SIGRTMIN; Signal <= SIGRTMAX; ++Signal) Signals.push_back(Signal);
#endif
  return Signals;
}

}  // namespace

void RemoveTemporaryFilesOnSignals() {
  static std::atomic<bool> Installed{false};
  if (Installed.exchange(true)) return;
  for (const int Signal : TerminatingSignals()) {
    // Only a signal left to its default action: one ignored since the program started stays
    // ignored, and one a library has taken keeps its handler.
    struct sigaction Previous {};
    if (::sigaction(Signal, nullptr, &Previous) != 0) continue;
    if ((Previous.sa_flags & SA_SIGINFO) != 0 || Previous.sa_handler != SIG_DFL) continue;
    struct sigaction Action {};
    Action.sa_handler = RemoveWatchedFiles;
    // Every signal waits while the files are removed; the handler is reset on entry, so that
    // the signal raised again ends the program as soon as the handler returns.
    sigfillset(&Action.sa_mask);
    Action.sa_flags = SA_RESETHAND;
    ::sigaction(Signal, &Action, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace history::os
