#pragma once
// An environment variable set (or unset) for a test's scope, and put back
// as it was afterwards: the next test sees the environment ctest gave.
#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

class ScopedEnv {
 public:
  // Value nullptr: unset.
  ScopedEnv(const char* Name, const char* Value) : FName(Name) {
    if (const char* v = std::getenv(Name)) FOld = v;
    Set(Value);
  }
  ScopedEnv(const char* Name, const std::string& Value) : ScopedEnv(Name, Value.c_str()) {}
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { Set(FOld ? FOld->c_str() : nullptr); }

 private:
  void Set(const char* Value) const {
    if (Value)
      setenv(FName.c_str(), Value, 1);
    else
      unsetenv(FName.c_str());
  }

  std::string FName;
  std::optional<std::string> FOld;
};

}  // namespace testsupport
