// Whole outputs compared with files under tests/golden/.  Run a test with
// VORLIN_UPDATE_GOLDEN=1 to rewrite its file, then read the diff by eye.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vt {

inline std::string golden_path(const std::string& name) {
  return std::string(VORLIN_SOURCE_DIR) + "/tests/golden/" + name;
}

inline void expect_golden(const std::string& name, const std::string& actual) {
  const std::string path = golden_path(name);
  if (const char* u = std::getenv("VORLIN_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "missing golden file " << path;
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string expected = ss.str();
  if (expected == actual) return;
  // Point at the first difference rather than printing megabytes.
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) i++;
  const std::size_t from = i > 80 ? i - 80 : 0;
  ADD_FAILURE() << name << " differs at byte " << i << "\nexpected: ..."
                << expected.substr(from, 160) << "\nactual:   ..." << actual.substr(from, 160);
}

}  // namespace vt
