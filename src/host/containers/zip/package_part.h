// Reading one part of a zip package (.xlsx, .xlsb, .ods): what its parser finds damaged becomes
// the refusal that names the file and the part.
#pragma once

#include <string>
#include <string_view>

#include "host/files/damage.h"
#include "host/files/refusal.h"

namespace host {

// Runs parse on a part's bytes and returns what it returns; a Failure passes through unchanged.
template <typename Parse>
auto ParsePackagePart(const std::string& path, const std::string& part, std::string_view bytes, Parse&& parse) {
    try {
        return parse(bytes);
    } catch (const Damage& damage) {
        throw refusal::Damaged(path, damage, refusal::DamagePlace::Part(part));
    }
}

}  // namespace host
