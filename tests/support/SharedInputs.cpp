#include "support/SharedInputs.h"

#include <cstdlib>
#include <filesystem>

namespace zx81::test {

std::string sharedDirectory() {
  const char* dir = std::getenv("ZX81_SHARED_DIR");
  return dir && *dir ? dir : ZX81_SHARED_DIR;
}

std::string sharedRomPath() { return sharedDirectory() + "/roms/Zx81.Rom"; }

std::string sampleProgramPath(const std::string& name) {
  return sharedDirectory() + "/programs/" + name;
}

bool sharedInputsRequired() {
  const char* required = std::getenv("ZX81_REQUIRE_ROM");
  return required && *required && std::string(required) != "0";
}

std::string missingSharedInput(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) return "";
  if (sharedInputsRequired()) {
    return "missing " + path + ", and ZX81_REQUIRE_ROM (scripts/test.sh --require-rom) wants "
           "every test to run: set ZX81_SHARED_DIR to the folder that holds roms/Zx81.Rom and "
           "programs/";
  }
  return "skipped: no " + path + "; set ZX81_SHARED_DIR to the folder that holds "
         "roms/Zx81.Rom and programs/ (README, \"Running the tests\")";
}

}  // namespace zx81::test
