#include <gtest/gtest.h>

#include "host/xlsx/number_format.h"

namespace {

TEST(NumberFormat, Placeholder) {
    EXPECT_EQ(host::xlsx::NumberFormat::General().Format(1, {}, false), "1");
}

}  // namespace
