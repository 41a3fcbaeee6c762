/*
 * Builds the paths of the ROM and the sample programs and words the message for a missing one. The
 * environment is read again on each call, so nothing is cached between tests.
 */
#include "support/SharedInputs.h"

#include <cstdlib>
#include <filesystem>

namespace zx81::test {

std::string sharedDirectory() {
  const char* dir = std::getenv("ZX81_SHARED_DIR");
  // A variable set to an empty string counts as unset.
  return dir && *dir ? dir : ZX81_SHARED_DIR;
}

std::string sharedRomPath() { return sharedDirectory() + "/roms/Zx81.Rom"; }

std::string sampleProgramPath(const std::string& name) {
  return sharedDirectory() + "/programs/" + name;
}

bool sharedInputsRequired() {
  const char* required = std::getenv("ZX81_REQUIRE_ROM");
  // Any value but an empty one or "0" means yes, even "no".
  return required && *required && std::string(required) != "0";
}

std::string missingSharedInput(const std::string& path) {
  std::error_code error;
  // With an error_code a failing lookup counts as a missing file instead of throwing.
  if (std::filesystem::is_regular_file(path, error)) return "";
  const std::string shown = std::filesystem::path(path).lexically_normal().string();
  const std::string supply =
      "set ZX81_SHARED_DIR to the folder that holds roms/Zx81.Rom and programs/ "
      "(README, \"Running the tests\")";
  if (sharedInputsRequired()) {
    return "no " + shown + ", and ZX81_REQUIRE_ROM (scripts/test.sh --require-rom) wants every "
           "test to run: " + supply;
  }
  return "no " + shown + ": " + supply;
}

}  // namespace zx81::test
