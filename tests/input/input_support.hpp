// Shared by the input tests: a clean stream table and reader state for every
// test, a temporary folder, and byte strings spelled out as numbers.
#pragma once

#include <initializer_list>
#include <string>

#include "input/dravo_reader.hpp"
#include "input/streams.hpp"
#include "support/test_support.hpp"

namespace zef::test {

class InputTest : public StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    detail::fio_reset_streams();
    detail::dravo_reset_state();
  }
  void TearDown() override { detail::fio_reset_streams(); }

  TempDir dir;
};

inline std::string bytes_of(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

}  // namespace zef::test
