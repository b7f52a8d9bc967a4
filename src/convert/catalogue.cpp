/*
 * Holds the fixed table of conversions and applies them to numbers. Scale entries multiply by a
 * factor; an Inverse entry stores its partner's constant and divides by it. Every factor is
 * rounded to 15 significant digits once, on first use. ConvertNumber picks the formula by an
 * entry's kind and rejects results that are not finite; IndexOfLabel maps a label back to its
 * position.
 */
#include "convert/catalogue.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/contract/failure.h"

namespace convert {

namespace {

constexpr Conversion Scale(std::string_view label, double factor) {
    return {label, ConversionKind::Scale, factor, false};
}
constexpr Conversion Inverse(std::string_view label, double partner) {
    return {label, ConversionKind::Scale, partner, true};
}

// Positions matter: the command line's conversion value is cast to an index into this array, so
// reordering entries changes which conversion a value selects. The temperature entries carry no
// constant, as their formulas are fixed.
constexpr std::array<Conversion, kConversionCount> kCatalogue = {{
    Scale("Inch To Centimeter", 2.54),
    Inverse("Centimeter To Inch", 2.54),
    Scale("Inch To Millimeter", 25.4),
    Inverse("Millimeter To Inch", 25.4),
    Scale("Mile To Kilometer", 1.609344),
    Inverse("Kilometer To Mile", 1.609344),
    Scale("Meter To Yard", 1.0936),
    Inverse("Yard To Meter", 1.0936),
    Scale("Feet To Inch", 12),
    Inverse("Inch To Feet", 12),
    Scale("Yard To Feet", 3),
    Inverse("Feet To Yard", 3),
    Scale("Mile To Feet", 5280),
    Inverse("Feet To Mile", 5280),
    Scale("Feet To Centimeter", 30.48),
    Inverse("Centimeter To Feet", 30.48),
    Scale("Meter To Feet", 3.2808),
    Inverse("Feet To Meter", 3.2808),
    Inverse("Inch To Meter", 39.37),
    Scale("Meter To Inch", 39.37),
    Scale("Pound To Kilogram", 0.45359237),
    Inverse("Kilogram To Pound", 0.45359237),
    Scale("Fluid Ounce To Milliliter", 29.5735297),
    Inverse("Milliliter To Fluid Ounce", 29.5735297),
    Scale("Ounce To Gram", 28.34952),
    Inverse("Gram To Ounce", 28.34952),
    Scale("Pound To Ounce", 16),
    Inverse("Ounce To Pound", 16),
    Scale("Ton To Pound", 2000),
    Inverse("Pound To Ton", 2000),
    Scale("English Ton To Metric Ton", 1.016),
    Inverse("Metric Ton To English Ton", 1.016),
    Scale("Quart To Liter", 0.946352946),
    Inverse("Liter To Quart", 0.946352946),
    Scale("Gallon To Liter", 3.785411784),
    Inverse("Liter To Gallon", 3.785411784),
    {"Celcius To Fahrenheit", ConversionKind::CelsiusToFahrenheit, 0, false},
    {"Fahrenheit To Celcius", ConversionKind::FahrenheitToCelsius, 0, false},
}};

// The value as 15 significant decimal digits, read back as a double.
double RoundTo15Digits(double value) {
    char text[40];
    // %.14e writes one digit before the point and 14 after, 15 significant digits in all: 1.0 / 3
    // becomes 3.33333333333333e-01.
    std::snprintf(text, sizeof text, "%.14e", value);
    return std::strtod(text, nullptr);
}

const std::array<double, kConversionCount>& EffectiveFactors() {
    // Filled once, on first use; the temperature entries get a factor of 0 that ConvertNumber
    // never uses.
    static const std::array<double, kConversionCount> factors = [] {
        std::array<double, kConversionCount> result{};
        for (size_t i = 0; i < kCatalogue.size(); ++i) {
            const Conversion& entry = kCatalogue[i];
            result[i] = entry.reciprocal ? RoundTo15Digits(1.0 / entry.constant) : RoundTo15Digits(entry.constant);
        }
        return result;
    }();
    return factors;
}

}  // namespace

const std::array<Conversion, kConversionCount>& Catalogue() {
    return kCatalogue;
}

double EffectiveFactor(int index) {
    // at() throws std::out_of_range for an index outside the table, unlike ConvertNumber, which
    // answers nullopt.
    return EffectiveFactors().at(static_cast<size_t>(index));
}

std::optional<double> ConvertNumber(int index, double number) {
    if (index < 0 || index >= kConversionCount) {
        return std::nullopt;
    }
    double result = 0;
    switch (kCatalogue[static_cast<size_t>(index)].kind) {
        case ConversionKind::Scale:
            result = number * EffectiveFactors()[static_cast<size_t>(index)];
            break;
        case ConversionKind::CelsiusToFahrenheit:
            // 100 degrees Celsius give 9/5 × 100 + 32 = 212.
            result = (9.0 / 5.0) * number + 32;
            break;
        case ConversionKind::FahrenheitToCelsius:
            result = (number - 32) * (5.0 / 9.0);
            break;
    }
    // An infinite or NaN result, from a huge input or a NaN one, throws a host::Failure instead of
    // being returned.
    if (!std::isfinite(result)) {
        throw host::Failure(host::errors::kOverflow, "Overflow");
    }
    return result;
}

int IndexOfLabel(std::string_view label) {
    for (size_t i = 0; i < kCatalogue.size(); ++i) {
        // Labels are compared exactly, case included; -1 when none matches.
        if (kCatalogue[i].label == label) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace convert
