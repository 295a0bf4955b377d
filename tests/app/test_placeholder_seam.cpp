#include <gtest/gtest.h>
// Replaced by the Qt seam tests.
TEST(AppSeam, Builds) { SUCCEED(); }
