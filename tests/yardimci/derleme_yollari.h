#pragma once
// Where the build put the test helpers. Compile lines carry these paths relative to the build
// folder, so they name no folder of this checkout and a compiler cache serves every clone; they
// are resolved from the test binary's own place, one folder below the build folder.

#include <string>

namespace norvasta::test {

// The build folder's path joined with `goreli` (a path relative to it).
std::string derleme_yolu(const char* goreli);

}  // namespace norvasta::test
