#include <gtest/gtest.h>
TEST(Lumcc, Placeholder) {}
