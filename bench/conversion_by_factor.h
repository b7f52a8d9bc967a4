// The catalogue's scale conversion that multiplies by a factor, for the benchmark programs.
#pragma once

#include "convert/catalogue.h"

// The index of the conversion, or -1 when none multiplies by factor (2.54 is "Inch To Centimeter").
inline int ConversionByFactor(double factor) {
    for (int index = 0; index < convert::kConversionCount; ++index) {
        const convert::Conversion& entry = convert::Catalogue()[static_cast<size_t>(index)];
        if (entry.kind == convert::ConversionKind::Scale && convert::EffectiveFactor(index) == factor) {
            return index;
        }
    }
    return -1;
}
