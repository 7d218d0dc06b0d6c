// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/SameFile.h"

#include <exception>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace history {

namespace {

// Tells whether two names lead to one file, either by asking about a pair directly or by turning
// each name into a key that can be sorted and compared. A key holds the device and file number
// when the system gives them and the bare name otherwise, so a failed look-up yields a name key
// instead of an error. On Windows names are read as UTF-8 and widened before a file is opened;
// elsewhere stat takes the bytes as they are.
std::filesystem::path PathOf(const std::string& Name) {
  return std::filesystem::path(std::u8string(Name.begin(), Name.end()));
}

// Found stays false, and it is compared first, so a name key never equals an identity key.
TFileKey NameKey(const std::string& Name) {
  TFileKey Key;
  Key.Name = Name;
  return Key;
}

TFileKey IdentityKey(std::uint64_t Device, std::uint64_t Number) {
  TFileKey Key;
  Key.Found = true;
  Key.Device = Device;
  Key.Number = Number;
  return Key;
}

#ifdef _WIN32

// The volume and the file's index on it, for a handle to a file on disk.
bool HandleIdentity(HANDLE Handle, std::uint64_t& Device, std::uint64_t& Number) {
  BY_HANDLE_FILE_INFORMATION Information;
  if (::GetFileInformationByHandle(Handle, &Information) == 0) return false;
  Device = Information.dwVolumeSerialNumber;
  // Widened before the shift, which would otherwise lose the high half: high 1 and low 5 give
  // 4294967301.
  Number = (std::uint64_t{Information.nFileIndexHigh} << 32) | Information.nFileIndexLow;
  return true;
}

// Names in the device space ("\\.\pipe\x", "//./COM1"): opening one to look at it would connect
// to a pipe's server or claim a device.
bool IsDeviceName(const std::string& Name) {
  // The length test comes first so that the four reads stay in bounds. "//./COM1" matches;
  // "//server/x" fails at its third character.
  return Name.size() >= 4 && (Name[0] == '\\' || Name[0] == '/') &&
         (Name[1] == '\\' || Name[1] == '/') && (Name[2] == '.' || Name[2] == '?') &&
         (Name[3] == '\\' || Name[3] == '/');
}

#endif

}  // namespace

bool SameFile(const std::string& Left, const std::string& Right) {
  if (Left == Right) return true;
  try {
    std::error_code Error;
    // A failed look-up arrives in Error; the catch is for what building the paths may throw.
    return std::filesystem::equivalent(PathOf(Left), PathOf(Right), Error) && !Error;
  } catch (const std::exception&) {
    return false;
  }
}

#ifdef _WIN32

TFileKey FileKeyOf(const std::string& Name) {
  if (Name.empty() || IsDeviceName(Name)) return NameKey(Name);
  std::wstring Wide;
  try {
    Wide = PathOf(Name).wstring();
  } catch (const std::system_error&) {
    return NameKey(Name);
  }
  // No access asked for: the identity is read even of a file another program holds.
  const HANDLE Handle =
      ::CreateFileW(Wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) return NameKey(Name);
  std::uint64_t Device = 0;
  std::uint64_t Number = 0;
  // Kept in a variable so that the handle is closed before a key is built, which may throw.
  const bool Found = HandleIdentity(Handle, Device, Number);
  ::CloseHandle(Handle);
  return Found ? IdentityKey(Device, Number) : NameKey(Name);
}

TFileKey StandardInputKey(const std::string& Name) {
  const HANDLE Handle = ::GetStdHandle(STD_INPUT_HANDLE);
  std::uint64_t Device = 0;
  std::uint64_t Number = 0;
  // The order matters: only a valid handle of a disk file is asked for its identity.
  if (Handle == nullptr || Handle == INVALID_HANDLE_VALUE ||
      ::GetFileType(Handle) != FILE_TYPE_DISK || !HandleIdentity(Handle, Device, Number)) {
    return NameKey(Name);
  }
  return IdentityKey(Device, Number);
}

#else

TFileKey FileKeyOf(const std::string& Name) {
  struct stat Information;
  if (Name.empty() || ::stat(Name.c_str(), &Information) != 0) return NameKey(Name);
  return IdentityKey(static_cast<std::uint64_t>(Information.st_dev),
                     static_cast<std::uint64_t>(Information.st_ino));
}

TFileKey StandardInputKey(const std::string& Name) {
  struct stat Information;
  if (::fstat(0, &Information) != 0) return NameKey(Name);
  return IdentityKey(static_cast<std::uint64_t>(Information.st_dev),
                     static_cast<std::uint64_t>(Information.st_ino));
}

#endif

}  // namespace history
