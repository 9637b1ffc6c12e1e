// The kernel's tests run on the two-segment database, with the kernel's headers at hand.
#pragma once
#include <gtest/gtest.h>

#include "bytes.hpp"
#include "funcs.hpp"
#include "ida.hpp"
#include "loader.hpp"
#include "segment.hpp"
#include "support/two_segment_database.hpp"

class kernel_test : public two_segment_database_test {};
