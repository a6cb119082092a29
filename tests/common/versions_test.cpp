#include "versions.h"

#include <gtest/gtest.h>

#include <regex>

struct VersionCase {
    const char* a;
    const char* b;
    int count;
    int expected;
};

class CompareVersionsTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(CompareVersionsTest, ComparesTheFirstPartsAsNumbers)
{
    const VersionCase& c = GetParam();
    EXPECT_EQ(CompareVersions(c.a, c.b, c.count), c.expected) << c.a << " vs " << c.b << " n=" << c.count;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareVersionsTest,
    ::testing::Values(VersionCase{"1.2.3.4", "1.2.3.4", 4, 0}, VersionCase{"1.2.3.4", "1.2.3.5", 4, -1},
                      VersionCase{"1.10.0.0", "1.9.0.0", 4, 1},
                      // only the first three parts count for the update check
                      VersionCase{"1.2.3.9", "1.2.3.1", 3, 0},
                      // several dots in a row separate like one; missing parts are 0
                      VersionCase{"1..2", "1.2.0.0", 4, 0}, VersionCase{"2", "1.9.9.9", 4, 1},
                      VersionCase{"", "0.0.0.0", 4, 0}, VersionCase{"1.2", "1.2.0.1", 4, -1},
                      // numbers, not texts: 010 equals 10
                      VersionCase{"1.010", "1.10", 2, 0},
                      // the first difference decides even when a later part points the other way
                      VersionCase{"2.0.0.0", "1.9.9.9", 4, 1}, VersionCase{"1.0.5.0", "1.1.0.0", 4, -1},
                      // numbers longer than any integer type still compare as numbers
                      VersionCase{"99999999999999999999999", "3.2.7", 3, 1},
                      VersionCase{"3.2.100000000000000000000", "3.2.99999999999999999999", 3, 1},
                      VersionCase{"3.000000000000000000000000002", "3.2", 3, 0}));

TEST(ProgramVersionTest, HasFourNumbersFromTheBuild)
{
    EXPECT_TRUE(std::regex_match(ProgramVersion(), std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << ProgramVersion();
}
