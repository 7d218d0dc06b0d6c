#include "history/SameFile.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace history {

namespace {

std::filesystem::path PathOf(const std::string& Name) {
  return std::filesystem::path(std::u8string(Name.begin(), Name.end()));
}

}  // namespace

bool SameFile(const std::string& Left, const std::string& Right) {
  if (Left == Right) return true;
  try {
    std::error_code Error;
    return std::filesystem::equivalent(PathOf(Left), PathOf(Right), Error) && !Error;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace history
