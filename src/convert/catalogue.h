// The 38 unit conversions the program offers, in the order of the conversion selector: a
// conversion is identified by its position (0 to 37), never by its label.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace convert {

inline constexpr int kConversionCount = 38;

enum class ConversionKind { Scale, CelsiusToFahrenheit, FahrenheitToCelsius };

struct Conversion {
    std::string_view label;
    ConversionKind kind;
    double constant;  // Scale: the factor, or the partner's constant for a reciprocal
    bool reciprocal;  // Scale: the factor is 1 / constant
};

// The catalogue in selector order.
const std::array<Conversion, kConversionCount>& Catalogue();

// The factor that takes part in the product: the exact factor rounded to 15 significant digits.
double EffectiveFactor(int index);

// The converted number; none when index is not 0 to 37. A result outside the range of a double
// throws host::Failure(errors::kOverflow, "Overflow").
std::optional<double> ConvertNumber(int index, double number);

// The position of the entry with exactly this label; -1 when none has it.
int IndexOfLabel(std::string_view label);

}  // namespace convert
