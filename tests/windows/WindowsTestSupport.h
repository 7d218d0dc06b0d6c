// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the Windows tests share: wide names, files held open by "another program", whether the
// tests run under Wine, and the folder scripts/test-windows prepares from the Linux side.

#include <windows.h>
#include <winioctl.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace windowstests {

inline std::wstring Wide(const std::string& Text) {
  if (Text.empty()) return std::wstring();
  const int Size = static_cast<int>(Text.size());
  const int Length = ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), Size, nullptr, 0);
  std::wstring Result(static_cast<std::size_t>(Length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, Text.data(), Size, Result.data(), Length);
  return Result;
}

// Wine's ntdll has wine_get_version, Windows' has not.
inline bool UnderWine() {
  const HMODULE Ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return Ntdll != nullptr && ::GetProcAddress(Ntdll, "wine_get_version") != nullptr;
}

inline std::string Utf8(const std::wstring& Text) {
  if (Text.empty()) return std::string();
  const int Size = static_cast<int>(Text.size());
  const int Length = ::WideCharToMultiByte(CP_UTF8, 0, Text.data(), Size, nullptr, 0, nullptr,
                                           nullptr);
  std::string Bytes(static_cast<std::size_t>(Length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, Text.data(), Size, Bytes.data(), Length, nullptr, nullptr);
  return Bytes;
}

// The name of an existing file or folder as the system knows it, links followed and without
// "\\?\": the name the file layer replaces and reports. "" when it cannot be had.
inline std::string FinalName(const std::string& Name) {
  const HANDLE File = ::CreateFileW(Wide(Name).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (File == INVALID_HANDLE_VALUE) return std::string();
  wchar_t Buffer[1024];
  const DWORD Length = ::GetFinalPathNameByHandleW(File, Buffer, 1024, VOLUME_NAME_DOS);
  ::CloseHandle(File);
  if (Length == 0 || Length >= 1024) return std::string();
  std::wstring Final(Buffer, Length);
  if (Final.starts_with(L"\\\\?\\UNC\\")) {
    Final.replace(0, 8, L"\\\\");
  } else if (Final.starts_with(L"\\\\?\\")) {
    Final.erase(0, 4);
  }
  return Utf8(Final);
}

// The absolute form of a name, as the file layer makes it.
inline std::string FullName(const std::string& Name) {
  wchar_t Buffer[MAX_PATH];
  const DWORD Length = ::GetFullPathNameW(Wide(Name).c_str(), MAX_PATH, Buffer, nullptr);
  return Length == 0 || Length >= MAX_PATH ? std::string() : Utf8(std::wstring(Buffer, Length));
}

// A file held open the way another program might hold it, for as long as the object lives.
class THeldFile {
 public:
  THeldFile(const std::string& Name, DWORD Access, DWORD Sharing)
      : Handle(::CreateFileW(Wide(Name).c_str(), Access, Sharing, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr)),
        Error(Handle == INVALID_HANDLE_VALUE ? ::GetLastError() : 0) {}
  ~THeldFile() {
    if (Handle != INVALID_HANDLE_VALUE) ::CloseHandle(Handle);
  }
  THeldFile(const THeldFile&) = delete;
  THeldFile& operator=(const THeldFile&) = delete;

  bool IsOpen() const { return Handle != INVALID_HANDLE_VALUE; }
  DWORD OpenError() const { return Error; }

 private:
  HANDLE Handle;
  DWORD Error;
};

// The folder scripts/test-windows prepares from the Linux side before it runs the tests under
// Wine (METEODAT_PREPARED_FOLDER, a Windows name): frozen.dat and frozen\, both immutable
// (chattr +i), and link.dat, a symbolic link to real\history.dat. Nothing elsewhere.
inline std::optional<std::string> PreparedFolder() {
  const char* Folder = std::getenv("METEODAT_PREPARED_FOLDER");
  if (Folder == nullptr || *Folder == '\0') return std::nullopt;
  return std::string(Folder);
}

}  // namespace windowstests
