// The OpenDocument namespaces the .ods reader and writer look for.
#pragma once

#include <string_view>

namespace host::ods {

// Each constant is a complete namespace URI; inline constexpr gives one shared definition to every
// file that includes this header.
inline constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
inline constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
inline constexpr std::string_view kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
inline constexpr std::string_view kStyleNs = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
// The data-style namespace's URI ends in datastyle, not number.
inline constexpr std::string_view kNumberNs = "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0";
// LibreOffice's extension namespace.
inline constexpr std::string_view kCalcextNs = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";

}  // namespace host::ods
