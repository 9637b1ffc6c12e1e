// A fresh database per test with a code segment and a zero-filled data segment, the layout the
// kernel's and the class recovery's tests lay their functions and tables out in.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "loader.hpp"
#include "segment.hpp"

constexpr ea_t TEXT_START = 0x401000, TEXT_END = 0x402000;
constexpr ea_t DATA_START = 0x403000, DATA_END = 0x404000;

// The two segments added to the current database; a failure is a fatal gtest failure.
inline void add_two_segments() {
  ASSERT_TRUE(add_segm(TEXT_START, TEXT_END, ".text", "CODE", SEGPERM_READ | SEGPERM_EXEC));
  std::vector<uchar> zeros(DATA_END - DATA_START, 0);
  ASSERT_TRUE(add_segm(DATA_START, DATA_END, ".data", "DATA", SEGPERM_READ | SEGPERM_WRITE,
                       zeros.data(), zeros.size()));
}

class two_segment_database_test : public ::testing::Test {
 protected:
  void SetUp() override {
    new_database();
    add_two_segments();
  }
  void TearDown() override { close_database(); }
};
