// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer on Windows: the wide calls, file names UTF-8 inside the program and turned into
// absolute names, the system's own error numbers. A save writes a temporary file beside the
// target and puts it in the target's place with ReplaceFileW, which keeps the target's
// attributes and security, or with MoveFileExW where there is no target yet.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>

#include "history/Errors.h"
#include "history/FaultHook.h"
#include "history/FileAccess.h"
#include "history/WatchedNames.h"

namespace history::os {

namespace {

constexpr std::intptr_t NoHandle = -1;  // INVALID_HANDLE_VALUE

HANDLE AsHandle(std::intptr_t Value) { return reinterpret_cast<HANDLE>(Value); }
std::intptr_t AsValue(HANDLE Handle) { return reinterpret_cast<std::intptr_t>(Handle); }
bool IsValid(HANDLE Handle) { return AsValue(Handle) != NoHandle; }

HANDLE SysOpen(const std::wstring& Name, DWORD Access, DWORD Sharing, DWORD Disposition,
               DWORD Flags = FILE_ATTRIBUTE_NORMAL) {
  if (Injected(AskHook(TFileCall::Open))) return AsHandle(NoHandle);
  return ::CreateFileW(Name.c_str(), Access, Sharing, nullptr, Disposition, Flags, nullptr);
}

BOOL SysFileSize(HANDLE File, LARGE_INTEGER* Size) {
  if (Injected(AskHook(TFileCall::Stat))) return FALSE;
  return ::GetFileSizeEx(File, Size);
}

// FILE_TYPE_UNKNOWN with an error set when the type cannot be had.
DWORD SysFileType(HANDLE File) {
  if (Injected(AskHook(TFileCall::Stat))) return FILE_TYPE_UNKNOWN;
  ::SetLastError(NO_ERROR);
  return ::GetFileType(File);
}

// A file on disk is read at Position, given with the call, whatever the file pointer of a
// handle it was duplicated from; anything else where it stands.
BOOL SysRead(HANDLE File, void* Buffer, DWORD Count, DWORD* Got, const std::uint64_t* Position) {
  const auto Fault = AskHook(TFileCall::Read);
  if (Injected(Fault)) return FALSE;
  if (Position == nullptr) return ::ReadFile(File, Buffer, Shortened(Fault, Count), Got, nullptr);
  OVERLAPPED At{};
  At.Offset = static_cast<DWORD>(*Position);
  At.OffsetHigh = static_cast<DWORD>(*Position >> 32);
  if (::ReadFile(File, Buffer, Shortened(Fault, Count), Got, &At)) return TRUE;
  return ::GetLastError() == ERROR_HANDLE_EOF ? (*Got = 0, TRUE) : FALSE;
}

BOOL SysWrite(HANDLE File, const void* Buffer, DWORD Count, DWORD* Taken) {
  const auto Fault = AskHook(TFileCall::Write);
  if (Injected(Fault)) return FALSE;
  return ::WriteFile(File, Buffer, Shortened(Fault, Count), Taken, nullptr);
}

BOOL SysFlush(HANDLE File) {
  if (Injected(AskHook(TFileCall::Flush))) return FALSE;
  return ::FlushFileBuffers(File);
}

// Puts Replacement in the place of the existing Replaced, which it takes the attributes and the
// security of. A user who may write the file but not its security still saves; the file then
// has the folder's default security.
BOOL SysReplace(const std::wstring& Replaced, const std::wstring& Replacement) {
  if (Injected(AskHook(TFileCall::Rename))) return FALSE;
  return ::ReplaceFileW(Replaced.c_str(), Replacement.c_str(), nullptr,
                        REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
}

BOOL SysMove(const std::wstring& From, const std::wstring& To) {
  if (Injected(AskHook(TFileCall::Rename))) return FALSE;
  return ::MoveFileExW(From.c_str(), To.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// The handle is released whatever the result.
BOOL SysClose(HANDLE File) {
  const auto Fault = AskHook(TFileCall::Close);
  const BOOL Result = ::CloseHandle(File);
  if (Injected(Fault)) return FALSE;
  return Result;
}

[[noreturn]] void RaiseNameTooLong() {
  throw EInOutError(ERROR_FILENAME_EXCED_RANGE, "File name too long");
}

// A system error number as an EInOutError: the four named conditions by the message table,
// every other number as "I/O error <number>", also where it coincides with one of the
// program's own codes (100, 101).
[[noreturn]] void RaiseSystemError(DWORD Code) {
  const int Number = static_cast<int>(Code);
  switch (Code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED:
      throw EInOutError(Number);
    default:
      throw EInOutError(Number, "I/O error " + std::to_string(Number));
  }
}

[[noreturn]] void RaiseLastError() { RaiseSystemError(::GetLastError()); }

std::wstring Widened(const std::string& Text) {
  if (Text.empty()) return std::wstring();
  if (Text.size() > 0x7fffffffu) RaiseNameTooLong();
  const int Size = static_cast<int>(Text.size());
  const int Length =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(), Size, nullptr, 0);
  if (Length <= 0) RaiseLastError();
  std::wstring Wide(static_cast<std::size_t>(Length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(), Size, Wide.data(), Length);
  return Wide;
}

// Text in the code page CodePage; characters it cannot hold become "?".
std::string Narrowed(const std::wstring& Wide, UINT CodePage) {
  if (Wide.empty()) return std::string();
  const int Size = static_cast<int>(Wide.size());
  const DWORD Flags = CodePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* Default = CodePage == CP_UTF8 ? nullptr : "?";
  const int Length =
      ::WideCharToMultiByte(CodePage, Flags, Wide.data(), Size, nullptr, 0, Default, nullptr);
  if (Length <= 0) return std::string();
  std::string Text(static_cast<std::size_t>(Length), '\0');
  ::WideCharToMultiByte(CodePage, Flags, Wide.data(), Size, Text.data(), Length, Default, nullptr);
  return Text;
}

std::string Utf8(const std::wstring& Wide) { return Narrowed(Wide, CP_UTF8); }

// The absolute form of a name, which the replace calls need (Wine refuses relative ones).
// Names of MAX_PATH (260) characters or more, as given or made absolute, are refused before
// anything is touched.
std::wstring FullName(const std::string& Name) {
  const std::wstring Wide = Widened(Name);
  if (Wide.size() >= MAX_PATH) RaiseNameTooLong();
  wchar_t Buffer[MAX_PATH];
  const DWORD Length = ::GetFullPathNameW(Wide.c_str(), MAX_PATH, Buffer, nullptr);
  if (Length == 0) RaiseLastError();
  if (Length >= MAX_PATH) RaiseNameTooLong();
  return std::wstring(Buffer, Length);
}

// The name of the file a handle is open on, symbolic links followed, or Name when the system
// cannot tell.
std::wstring FinalName(HANDLE File, const std::wstring& Name) {
  constexpr DWORD Room = MAX_PATH + 8;  // "\\?\UNC\" and the terminating zero
  wchar_t Buffer[Room];
  const DWORD Length =
      ::GetFinalPathNameByHandleW(File, Buffer, Room, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (Length == 0) return Name;
  if (Length >= Room) RaiseNameTooLong();
  std::wstring Final(Buffer, Length);
  if (Final.starts_with(L"\\\\?\\UNC\\")) {
    Final.replace(0, 8, L"\\\\");
  } else if (Final.starts_with(L"\\\\?\\")) {
    Final.erase(0, 4);
  }
  if (Final.size() >= MAX_PATH) RaiseNameTooLong();
  return Final;
}

std::wstring RandomSuffix() {
  static std::mt19937_64 Generator{std::random_device{}() ^
                                   static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32};
  static constexpr wchar_t Alphabet[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::wstring Suffix(8, L'a');
  for (wchar_t& Character : Suffix) {
    Character = Alphabet[Generator() % (sizeof Alphabet / sizeof Alphabet[0] - 1)];
  }
  return Suffix;
}

constexpr std::size_t TemporaryNameLength = 22;  // ".meteodat-XXXXXXXX.tmp"
constexpr std::size_t WriteStep = std::size_t{8} << 20;

// Whether an open file is a file on disk; one whose type cannot be had is taken for one, so
// that measuring it reports why.
bool IsDiskFile(HANDLE File) {
  const DWORD Type = ::GetFileType(File);
  return Type == FILE_TYPE_DISK || (Type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR);
}

// ----- Temporary files in flight, for the console control handler ------------------------------

// The files are opened with FILE_SHARE_DELETE, so that the console control handler, which runs
// on a thread of its own, can delete them while they are open.
TWatchedNames<wchar_t, MAX_PATH> WatchedNames;

BOOL WINAPI RemoveWatchedFiles(DWORD Event) {
  switch (Event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      WatchedNames.RemoveAll([](const wchar_t* Name) { ::DeleteFileW(Name); });
      break;
    default:
      break;
  }
  return FALSE;  // the next handler, in the end the system's, ends the program
}

}  // namespace

void SetSystemError(int Code) { ::SetLastError(static_cast<DWORD>(Code)); }

TFile TFile::OpenExisting(const std::string& FileName) {
  const std::wstring Name = FullName(FileName);
  constexpr DWORD Sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
  constexpr DWORD Flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;
  HANDLE File = SysOpen(Name, GENERIC_READ | GENERIC_WRITE, Sharing, OPEN_EXISTING, Flags);
  if (!IsValid(File) && ::GetLastError() == ERROR_ACCESS_DENIED) {
    // A pipe that only delivers cannot be opened for writing; a file on disk must be.
    File = SysOpen(Name, GENERIC_READ, Sharing, OPEN_EXISTING, Flags);
    if (IsValid(File) && IsDiskFile(File)) {
      ::CloseHandle(File);
      RaiseSystemError(ERROR_ACCESS_DENIED);
    }
    if (!IsValid(File)) RaiseSystemError(ERROR_ACCESS_DENIED);
  }
  if (!IsValid(File)) RaiseLastError();
  return TFile(AsValue(File), IsDiskFile(File));
}

TFile TFile::StandardInput() {
  const HANDLE Input = ::GetStdHandle(STD_INPUT_HANDLE);
  // A process started without one has no handle there.
  if (Input == nullptr || !IsValid(Input)) {
    throw EInOutError(static_cast<int>(ERROR_INVALID_HANDLE), StandardInputUnreadable);
  }
  if (Injected(AskHook(TFileCall::Open))) RaiseLastError();
  HANDLE Duplicate = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), Input, ::GetCurrentProcess(), &Duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    RaiseLastError();
  }
  TFile File(AsValue(Duplicate), IsDiskFile(Duplicate));
  File.FStandardInput = true;
  return File;
}

TFile::TFile(TFile&& Other) noexcept
    : FHandle(Other.FHandle),
      FRegular(Other.FRegular),
      FStandardInput(Other.FStandardInput),
      FPosition(Other.FPosition) {
  Other.FHandle = NoHandle;
}

TFile::~TFile() {
  if (FHandle != NoHandle) ::CloseHandle(AsHandle(FHandle));
}

void RaiseTooLarge() {
  throw EInOutError(ERROR_FILE_TOO_LARGE,
                    "File too large: a history file must be smaller than 2 GiB");
}

std::uint32_t TFile::Length() {
  LARGE_INTEGER Size;
  if (!SysFileSize(AsHandle(FHandle), &Size)) RaiseLastError();
  if (static_cast<std::uint64_t>(Size.QuadPart) > LargestLength) RaiseTooLarge();
  return static_cast<std::uint32_t>(Size.QuadPart);
}

std::size_t TFile::Read(void* Buffer, std::size_t Count) {
  auto* Bytes = static_cast<std::uint8_t*>(Buffer);
  std::size_t Done = 0;
  while (Done < Count) {
    const auto Wanted = static_cast<DWORD>(std::min<std::size_t>(Count - Done, 1u << 30));
    DWORD Got = 0;
    if (!SysRead(AsHandle(FHandle), Bytes + Done, Wanted, &Got, FRegular ? &FPosition : nullptr)) {
      const DWORD Error = ::GetLastError();
      // A pipe whose writer has gone reports that as an error: it is the pipe's end.
      if (!FRegular && Error == ERROR_BROKEN_PIPE) break;
      std::memset(Bytes + Done, 0, Count - Done);
      if (FStandardInput) throw EInOutError(static_cast<int>(Error), StandardInputUnreadable);
      RaiseSystemError(Error);
    }
    if (Got == 0) break;  // end of file
    Done += Got;
    FPosition += Got;
  }
  return Done;
}

void TFile::Seek(std::uint64_t Offset) {
  if (!FRegular) RaiseSystemError(ERROR_SEEK_ON_DEVICE);
  FPosition = Offset;
}

void TFile::Close() {
  const HANDLE File = AsHandle(FHandle);
  FHandle = NoHandle;
  if (!SysClose(File)) RaiseLastError();
}

std::uint32_t FileLength(const std::string& FileName) {
  TFile File = TFile::OpenExisting(FileName);
  const std::uint32_t Length = File.Length();
  File.Close();
  return Length;
}

TReplacement::TReplacement(const std::string& FileName, TSharing Sharing) {
  std::wstring Target = FullName(FileName);

  // The target must be writable, as if it were emptied and written in place: a read-only file,
  // a folder, or a file another program holds without sharing its writing fails here.
  constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE Probe = SysOpen(Target, GENERIC_WRITE, ShareAll, OPEN_EXISTING);
  if (IsValid(Probe)) {
    const DWORD Type = SysFileType(Probe);
    if (Type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
      const DWORD Error = ::GetLastError();
      ::CloseHandle(Probe);
      RaiseSystemError(Error);
    }
    if (Type != FILE_TYPE_DISK) {
      // A device or a pipe holds nothing to keep and cannot be replaced: write into it.
      FHandle = AsValue(Probe);
      FTargetName = Utf8(Target);
      FStraight = true;
      return;
    }
    try {
      Target = FinalName(Probe, Target);
    } catch (...) {
      ::CloseHandle(Probe);
      throw;
    }
    ::CloseHandle(Probe);
    // The replace removes the target at the end: a file another program holds without sharing
    // its removal fails here too, before anything is written.
    const HANDLE Removal = SysOpen(Target, DELETE, ShareAll, OPEN_EXISTING);
    if (!IsValid(Removal)) RaiseLastError();
    ::CloseHandle(Removal);
    FKeepOwner = true;  // the replace keeps the target's owner, security and attributes
  } else if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
    RaiseLastError();
  }

  const std::wstring Folder = Target.substr(0, Target.find_last_of(L"\\/") + 1);
  if (Folder.size() + TemporaryNameLength >= MAX_PATH) RaiseNameTooLong();
  // Deleting is shared so that the console control handler can remove the file while it is
  // open.
  const DWORD Share =
      (Sharing == TSharing::Read ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE) |
      FILE_SHARE_DELETE;
  for (int Attempt = 0;; ++Attempt) {
    const std::wstring Name = Folder + L".meteodat-" + RandomSuffix() + L".tmp";
    // Watched before it exists, so that no moment is left in which Ctrl-C would leave it.
    FSlot = WatchedNames.Watch(Name);
    const HANDLE Created = SysOpen(Name, GENERIC_READ | GENERIC_WRITE, Share, CREATE_NEW);
    if (IsValid(Created)) {
      FHandle = AsValue(Created);
      FTargetName = Utf8(Target);
      FTemporaryName = Utf8(Name);
      return;
    }
    const DWORD Error = ::GetLastError();
    Forget();
    if ((Error != ERROR_FILE_EXISTS && Error != ERROR_ALREADY_EXISTS) || Attempt == 99) {
      RaiseSystemError(Error);
    }
  }
}

void TReplacement::Forget() {
  WatchedNames.Unwatch(FSlot);
  FSlot = -1;
}

TReplacement::~TReplacement() {
  if (FHandle != NoHandle) ::CloseHandle(AsHandle(FHandle));
  if (!FCommitted && !FTemporaryName.empty()) {
    try {
      ::DeleteFileW(Widened(FTemporaryName).c_str());
    } catch (...) {
      // The name came from the system as wide text and always converts back.
    }
  }
  Forget();
}

void TReplacement::Write(const void* Buffer, std::size_t Count) {
  const auto* Bytes = static_cast<const std::uint8_t*>(Buffer);
  while (Count > 0) {
    const auto Chunk = static_cast<DWORD>(std::min(Count, WriteStep));
    DWORD Taken = 0;
    if (!SysWrite(AsHandle(FHandle), Bytes, Chunk, &Taken)) RaiseLastError();
    if (Taken < Chunk) throw EInOutError(EInOutError::CodeDiskFull);
    Bytes += Chunk;
    Count -= Chunk;
    FWritten += Chunk;
  }
}

void TReplacement::Commit() {
  const HANDLE File = AsHandle(FHandle);
  if (FStraight) {
    FHandle = NoHandle;
    if (!SysClose(File)) RaiseLastError();
    FCommitted = true;
    return;
  }
  if (!SysFlush(File)) RaiseLastError();
  FHandle = NoHandle;
  if (!SysClose(File)) RaiseLastError();

  const std::wstring Target = Widened(FTargetName);
  const std::wstring Temporary = Widened(FTemporaryName);
  if (FKeepOwner) {
    if (SysReplace(Target, Temporary)) {
      FCommitted = true;
      Forget();
      return;
    }
    const DWORD Error = ::GetLastError();
    if (Error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || Error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
      // The system has already taken the target away (1176: removed it; 1177: renamed it to a
      // name of its own) but could not put the new content in its place. The temporary file now
      // holds the only copy of the new content: it stays, moved to the target's name if it can
      // be, and the error says where the content is.
      FCommitted = true;
      Forget();
      const std::string Prefix = "I/O error " + std::to_string(Error) + " while replacing " +
                                 Narrowed(Target, 1252) + "; the new content is ";
      if (SysMove(Temporary, Target)) {
        throw EInOutError(static_cast<int>(Error), Prefix + "in place");
      }
      throw EInOutError(static_cast<int>(Error), Prefix + "in " + Narrowed(Temporary, 1252));
    }
    // Any other failure leaves the target as it was (1175: it could not be removed). A target
    // that went away meanwhile is simply created.
    if (Error != ERROR_FILE_NOT_FOUND) RaiseSystemError(Error);
  }
  if (!SysMove(Temporary, Target)) RaiseLastError();
  FCommitted = true;
  Forget();
}

void RemoveTemporaryFilesOnSignals() {
  static std::atomic<bool> Installed{false};
  if (Installed.exchange(true)) return;
  ::SetConsoleCtrlHandler(RemoveWatchedFiles, TRUE);
}

}  // namespace history::os
