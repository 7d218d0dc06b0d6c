#pragma once

#include <string>

namespace history {

// Whether two file names, in UTF-8 as the command line gives them on every system, name one
// file: the same name, or two names of one existing file (a hard or symbolic link, another
// spelling of the path). A name that cannot be looked up is a file of its own, and whatever
// opens it reports what is wrong with it. Throws nothing.
bool SameFile(const std::string& Left, const std::string& Right);

}  // namespace history
