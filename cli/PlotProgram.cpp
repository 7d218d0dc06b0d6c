// SPDX-License-Identifier: GPL-3.0-or-later
// plot handed to meteodat-plot: meteodat-cli.

#include "cli/PlotDrawing.h"

#include <iostream>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>
#endif

namespace cli {

namespace {

std::runtime_error CannotStart(const std::string& Why) {
  return std::runtime_error(std::string("Cannot start ") + PlotProgramName + ", which draws the " +
                            "chart: " + Why);
}

}  // namespace

#ifdef _WIN32

namespace {

// This program's own folder, with its trailing backslash.
std::wstring OwnFolder() {
  std::wstring Path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD Length =
        ::GetModuleFileNameW(nullptr, Path.data(), static_cast<DWORD>(Path.size()));
    if (Length == 0) throw CannotStart("this program's own file is not known");
    if (Length < Path.size()) {
      Path.resize(Length);
      break;
    }
    Path.resize(Path.size() * 2);
  }
  return Path.substr(0, Path.find_last_of(L"\\/") + 1);
}

// What follows the program's name on this process's command line, exactly as given: the
// arguments reach the drawing program as the system split them here, without quoting them
// anew. The name ends at the closing quote when it begins with one, else at the first blank.
std::wstring ArgumentsGiven() {
  const wchar_t* Line = ::GetCommandLineW();
  if (*Line == L'"') {
    ++Line;
    while (*Line != L'\0' && *Line != L'"') ++Line;
    if (*Line == L'"') ++Line;
  } else {
    while (*Line != L'\0' && *Line != L' ' && *Line != L'\t') ++Line;
  }
  return Line;
}

}  // namespace

std::optional<int> RunPlotElsewhere() {
  const std::wstring Program = OwnFolder() + L"meteodat-plot.exe";
  std::wstring CommandLine = L"\"" + Program + L"\"" + ArgumentsGiven();
  std::cout.flush();
  std::cerr.flush();
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  Startup.dwFlags = STARTF_USESTDHANDLES;
  Startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  Startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  Startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION Process{};
  if (!::CreateProcessW(Program.c_str(), CommandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &Startup, &Process)) {
    throw CannotStart("error " + std::to_string(::GetLastError()));
  }
  ::CloseHandle(Process.hThread);
  ::WaitForSingleObject(Process.hProcess, INFINITE);
  DWORD ExitCode = 1;
  ::GetExitCodeProcess(Process.hProcess, &ExitCode);
  ::CloseHandle(Process.hProcess);
  return static_cast<int>(ExitCode);
}

#else

namespace {

// The whole of /proc/self/... as bytes; empty when it cannot be read.
std::string ContentOf(const char* Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

}  // namespace

std::optional<int> RunPlotElsewhere() {
  // The program's own file with links resolved, so that a link to meteodat-cli elsewhere still
  // finds meteodat-plot beside the real one.
  std::string Own(4096, '\0');
  const ssize_t Length = ::readlink("/proc/self/exe", Own.data(), Own.size());
  if (Length <= 0 || static_cast<std::size_t>(Length) >= Own.size()) {
    throw CannotStart("this program's own file is not known");
  }
  Own.resize(static_cast<std::size_t>(Length));
  const std::string Program = Own.substr(0, Own.rfind('/') + 1) + PlotProgramName;
  // The arguments exactly as this process got them, each ended by a zero byte.
  const std::string Line = ContentOf("/proc/self/cmdline");
  if (Line.empty()) throw CannotStart("this program's own arguments are not known");
  std::vector<char*> Arguments;
  std::string Words = Line;
  for (std::size_t Start = 0; Start < Words.size();) {
    Arguments.push_back(Words.data() + Start);
    Start = Words.find('\0', Start);
    if (Start == std::string::npos) break;
    ++Start;
  }
  Arguments.front() = const_cast<char*>(Program.c_str());
  Arguments.push_back(nullptr);
  std::cout.flush();
  std::cerr.flush();
  ::execv(Program.c_str(), Arguments.data());
  throw CannotStart(std::strerror(errno));
}

#endif

std::string DrawPlot(const history::TRecordStore&, std::int32_t, std::int32_t,
                     const presentation::TRegionalSettings&, const plot::TPlotRequest&) {
  throw std::logic_error(std::string("plot draws in ") + PlotProgramName);
}

std::string DrawPlot(const plot::TStreamedRecords&, const presentation::TRegionalSettings&,
                     const plot::TPlotRequest&) {
  throw std::logic_error(std::string("plot draws in ") + PlotProgramName);
}

}  // namespace cli
