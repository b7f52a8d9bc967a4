/*
 * Checks the conversion catalogue against a table of labels and effective factors in selector
 * order. Each factor conversion must multiply by exactly its factor, the two temperature
 * conversions must hit fixed points, indexes outside the catalogue must give no result, and
 * results beyond the range of a double must throw a host::Failure.
 */
#include "convert/catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/contract/failure.h"

namespace {

using convert::ConvertNumber;

struct Row {
    const char* label;
    double effectiveFactor;  // 0 for the temperatures
};

// Labels and effective factors in selector order.
const Row kTable[convert::kConversionCount] = {
    {"Inch To Centimeter", 2.54},
    {"Centimeter To Inch", 0.393700787401575},
    {"Inch To Millimeter", 25.4},
    {"Millimeter To Inch", 0.0393700787401575},
    {"Mile To Kilometer", 1.609344},
    {"Kilometer To Mile", 0.621371192237334},
    {"Meter To Yard", 1.0936},
    {"Yard To Meter", 0.91441111923921},
    {"Feet To Inch", 12},
    {"Inch To Feet", 0.0833333333333333},
    {"Yard To Feet", 3},
    {"Feet To Yard", 0.333333333333333},
    {"Mile To Feet", 5280},
    {"Feet To Mile", 0.000189393939393939},
    {"Feet To Centimeter", 30.48},
    {"Centimeter To Feet", 0.0328083989501312},
    {"Meter To Feet", 3.2808},
    {"Feet To Meter", 0.30480370641307},
    {"Inch To Meter", 0.0254000508001016},
    {"Meter To Inch", 39.37},
    {"Pound To Kilogram", 0.45359237},
    {"Kilogram To Pound", 2.20462262184878},
    {"Fluid Ounce To Milliliter", 29.5735297},
    {"Milliliter To Fluid Ounce", 0.0338140225446271},
    {"Ounce To Gram", 28.34952},
    {"Gram To Ounce", 0.0352739658378696},
    {"Pound To Ounce", 16},
    {"Ounce To Pound", 0.0625},
    {"Ton To Pound", 2000},
    {"Pound To Ton", 0.0005},
    {"English Ton To Metric Ton", 1.016},
    {"Metric Ton To English Ton", 0.984251968503937},
    {"Quart To Liter", 0.946352946},
    {"Liter To Quart", 1.05668820943259},
    {"Gallon To Liter", 3.785411784},
    {"Liter To Gallon", 0.264172052358148},
    {"Celcius To Fahrenheit", 0},
    {"Fahrenheit To Celcius", 0},
};

TEST(Catalogue, EveryEntryHasItsLabelAndEffectiveFactor) {
    for (int i = 0; i < convert::kConversionCount; ++i) {
        const Row& row = kTable[i];
        EXPECT_EQ(convert::Catalogue()[i].label, row.label) << i;
        EXPECT_EQ(convert::IndexOfLabel(row.label), i);
        if (row.effectiveFactor != 0) {
            EXPECT_EQ(convert::EffectiveFactor(i), row.effectiveFactor) << row.label;
            // Exact equality means ConvertNumber multiplies by exactly the listed double. 10 with
            // index 0 must give exactly 10 × 2.54. Signs are kept: 0 stays 0 and -1 stays
            // negative.
            EXPECT_EQ(*ConvertNumber(i, 10), 10 * row.effectiveFactor) << row.label;
            EXPECT_EQ(*ConvertNumber(i, 0), 0) << row.label;
            EXPECT_LT(*ConvertNumber(i, -1), 0) << row.label;
        }
    }
    // Label lookup is case-sensitive, so a lower-case label is not found.
    EXPECT_EQ(convert::IndexOfLabel("inch to centimeter"), -1);
}

TEST(Catalogue, ResultsOfTheEdgeValues) {
    struct Case {
        int index;
        double input;
        double expected;
    };
    // Rounding shows in the results: 2.54 to inches gives 1.0000000000000004. Index 36 maps 100 to
    // 212 and 0 to 32, index 37 maps 212 back to 100, and -40 is the same on both scales.
    const Case cases[] = {
        {0, 10, 25.4},
        {1, 2.54, 1.0000000000000004},
        {11, 3, 3 * 0.333333333333333},  // shows as 0.999999999999999
        {7, 1, 0.91441111923921},
        {17, 100, 30.480370641306997},
        {36, 100, 212},
        {36, 0, 32},
        {36, -40, -40},
        {37, 212, 100},
        {37, 0, -17.77777777777778},
        {37, -40, -40},
        {0, -10, -25.4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(*ConvertNumber(c.index, c.input), c.expected) << c.index << " of " << c.input;
    }
}

TEST(Catalogue, OutsideTheCatalogueConvertsNothing) {
    // Indexes just outside 0 to 37 return an empty optional rather than throwing.
    EXPECT_FALSE(ConvertNumber(-1, 10));
    EXPECT_FALSE(ConvertNumber(38, 10));
}

TEST(Catalogue, ResultOutsideTheRangeOfADoubleIsAnOverflow) {
    try {
        // The largest double times 5280 (Mile To Feet) exceeds the range and must throw failure
        // number 6, "Overflow", instead of returning infinity.
        ConvertNumber(12, std::numeric_limits<double>::max());
        FAIL() << "no overflow";
    } catch (const host::Failure& failure) {
        EXPECT_EQ(failure.Number(), 6);
        EXPECT_EQ(failure.Description(), "Overflow");
    }
    // The temperature conversion also throws once its result leaves the range.
    EXPECT_THROW(ConvertNumber(36, std::numeric_limits<double>::max()), host::Failure);
}

}  // namespace
