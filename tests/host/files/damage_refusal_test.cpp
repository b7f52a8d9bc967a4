// Damage a reader finds becomes one refusal, naming the file and where the damage lies; a Failure
// raised inside a reader is never taken for damage, nor damage for a Failure.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "host/containers/zip/package_part.h"
#include "host/containers/zip/xml.h"
#include "host/files/refusal.h"

namespace {

using host::Damage;
using host::Failure;
using host::refusal::DamagePlace;

// Damage must not derive from std::runtime_error, so a handler of runtime_error cannot take it;
// Damage and Failure are unrelated, so a handler of one never takes the other, and XmlError is a
// kind of Damage.
static_assert(!std::is_base_of_v<std::runtime_error, Damage>, "a handler of runtime_error would catch damage");
static_assert(!std::is_base_of_v<Damage, Failure> && !std::is_base_of_v<Failure, Damage>);
static_assert(std::is_base_of_v<Damage, host::XmlError>);

// What the XML reader throws for a part cut short.
host::XmlError CutXml() {
    // The callbacks do nothing; only the error the parse throws matters here.
    class Reader : public host::XmlReader {
        void OnStart(const char*, const char**) override {}
        void OnEnd(const char*) override {}
    } reader;
    try {
        // The workbook and sheets elements are never closed, so the parse ends with an XmlError.
        reader.Parse("<workbook><sheets>");
    } catch (const host::XmlError& error) {
        return error;
    }
    // Reached only when the cut document parsed, which ends the test with an error that is not
    // damage.
    throw std::logic_error("a cut part parsed");
}

TEST(DamageRefusal, SaysWhereTheDamageLiesAndWhetherItIsXml) {
    const Damage content("a record is shorter than its fields");
    const host::XmlError xml = CutXml();
    const std::string xmlReason = xml.what();
    ASSERT_FALSE(xmlReason.empty());
    struct Case {
        const Damage& damage;
        DamagePlace place;
        std::string detail;
    };
    // The detail depends on the place and on whether the damage is XML: a part is named with "is
    // not valid" or "is not valid XML", a sheet is named before the reason, and with no place only
    // the reason, or "it is not valid XML", remains.
    const Case cases[] = {
        {content, {}, "a record is shorter than its fields"},
        {content, DamagePlace::Part("xl/styles.bin"),
         "the part \"xl/styles.bin\" is not valid (a record is shorter "
         "than its fields)"},
        {xml, DamagePlace::Part("xl/styles.xml"), "the part \"xl/styles.xml\" is not valid XML (" + xmlReason + ")"},
        {content, DamagePlace::Sheet("Costs"), "on the sheet \"Costs\", a record is shorter than its fields"},
        {xml, DamagePlace::Sheet("Costs"), "on the sheet \"Costs\", its part is not valid XML (" + xmlReason + ")"},
        {xml, {}, "it is not valid XML (" + xmlReason + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        // Damaged with a Damage must give the same description as Damaged with the finished
        // detail, carry kHostError, and wrap the detail in the sentence naming the file.
        Failure refusal = host::refusal::Damaged("/books/a.xlsx", c.damage, c.place);
        EXPECT_EQ(refusal.Number(), host::errors::kHostError);
        EXPECT_EQ(refusal.Description(), host::refusal::Damaged("/books/a.xlsx", c.detail).Description());
        EXPECT_NE(refusal.Description().find("\"/books/a.xlsx\" is damaged and cannot be read: " + c.detail + "."),
                  std::string::npos)
            << refusal.Description();
    }
}

TEST(DamageRefusal, APackagePartsDamageIsRefusedAndEverythingElsePassesThrough) {
    // parse turns a thrower into the callback ParsePackagePart expects, so each case chooses only
    // what the callback throws.
    auto parse = [](auto thrower) {
        return [thrower](std::string_view) -> int {
            thrower();
            return 0;
        };
    };
    try {
        // XML damage thrown by the callback must come out as a Failure that names the part.
        host::ParsePackagePart("a.ods", "styles.xml", "", parse([] { throw CutXml(); }));
        ADD_FAILURE() << "XML damage passed";
    } catch (const Failure& refusal) {
        EXPECT_NE(refusal.Description().find("the part \"styles.xml\" is not valid XML ("), std::string::npos)
            << refusal.Description();
    }
    // A refusal made inside the parse (a part missing, a read error) keeps its number and words.
    try {
        host::ParsePackagePart("a.ods", "styles.xml", "",
                               parse([] { throw Failure(host::errors::kPermissionDenied, "cannot be read"); }));
        ADD_FAILURE() << "the failure was lost";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Number(), host::errors::kPermissionDenied);
        EXPECT_EQ(failure.Description(), "cannot be read");
    }
    // A fault of the program is no damage of the file.
    EXPECT_THROW(host::ParsePackagePart("a.ods", "styles.xml", "", parse([] { throw std::logic_error("bug"); })),
                 std::logic_error);
    // When the callback throws nothing, its result comes back: the one-byte part "7" gives 1.
    EXPECT_EQ(host::ParsePackagePart("a.ods", "styles.xml", "7", [](std::string_view bytes) { return bytes.size(); }),
              1u);
}

}  // namespace
