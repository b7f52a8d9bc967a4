// Start-up through the real settings store when the settings file is damaged or edited by hand:
// the window always comes up, and every value it cannot use falls back as a missing one would
// ("Type" that is no number is reported and selects "Entire workbook"; a "Combo" that is no label
// selects no conversion).
#include <QByteArray>
#include <QComboBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <memory>
#include <random>

#include "app/ini_settings.h"
#include "convert/catalogue.h"
#include "dialogue/reporting.h"
#include "form1_fixture.h"

namespace {

constexpr int kLayoutOption = 5;  // what the layout selects when "Type" is a number other than 1 to 3
constexpr int kNoConversion = -1;

class DamagedSettings : public Form1Fixture {
protected:
    void SetUp() override {
        settingsInUse = nullptr;  // the window makes its own store, as the program does
        m_oldConfigHome = qgetenv("XDG_CONFIG_HOME");
        NewConfigHome();
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_oldConfigHome); }

    // A configuration folder of its own for every file: QSettings caches what it read by path.
    void NewConfigHome() {
        configHome = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", configHome->path().toUtf8());
    }
    QString SettingsFile() const { return configHome->filePath("Brindlecote.conf"); }
    void WriteSettingsFile(const QByteArray& bytes) {
        NewConfigHome();
        QFile file(SettingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    int CheckedOption() {
        for (int option : {3, 4, 5}) {
            if (Find<QRadioButton>(QString("Option%1").arg(option).toLatin1())->isChecked()) {
                return option;
            }
        }
        return 0;
    }
    bool TypeMismatchReported() const {
        std::string box = dialogue::ApplicationErrorText("Type mismatch", dialogue::kContextFormLoad, 130);
        return prompts.MessageTexts() == std::vector<std::string>{box};
    }

    std::unique_ptr<QTemporaryDir> configHome;

private:
    QByteArray m_oldConfigHome;
};

QByteArray Garbage(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

TEST_F(DamagedSettings, StartUpFallsBackValueByValue) {
    struct Case {
        const char* what;
        QByteArray file;
        int option;
        bool typeReported;
        int conversion;
    };
    const int pound = convert::IndexOfLabel("Pound To Kilogram");
    const QByteArray hugeDigits(2'000'000, '9');
    const QByteArray hugeText(2'000'000, 'x');
    const Case cases[] = {
        {"empty file", "", 3, false, 0},
        {"binary garbage", Garbage(64 * 1024, 1), 3, false, 0},
        {"garbage after the values", "[Quorvane]\nType=2\nCombo=Pound To Kilogram\n" + Garbage(4096, 2), 4, false,
         pound},
        {"invalid UTF-8", "[Quorvane]\nType=\xff\xfe\nCombo=Pound\xff To Kilogram\n", 3, true, kNoConversion},
        {"a NUL inside values", QByteArray("[Quorvane]\nType=2\0x\nCombo=Inch\0 To Centimeter\n", 46), 3, true,
         kNoConversion},
        {"lists", "[Quorvane]\nType=2, 3\nCombo=Inch, To Centimeter\n", 3, true, kNoConversion},
        {"a value with no text form", "[Quorvane]\nType=@Rect(1 2 3 4)\nCombo=@Size(1 2)\n", 3, false, 0},
        {"other types", "[Quorvane]\nType=@ByteArray(2)\nCombo=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n", 4, false,
         kNoConversion},
        {"a broken variant", "[Quorvane]\nType=@Variant(\\0\\0\\0\\x7f\\0garbage)\n", 3, false, 0},
        {"huge values", "[Quorvane]\nType=" + hugeDigits + "\nCombo=" + hugeText + "\nSnapshot=" + hugeText + "\n", 3,
         true, kNoConversion},
        {"a huge number", "[Quorvane]\nType=1e308\n", kLayoutOption, false, 0},
        {"numbers in other forms", "[Quorvane]\nType=&H2\nCombo=\"Pound To Kilogram\"\n", 4, false, pound},
        {"no section", "Type=2\nCombo=Pound To Kilogram\n", 3, false, 0},
        {"an unclosed section", "[Quorvane\nType=2\n", 4, false, 0},
        {"another section", "[Other]\nType=2\n[Quorvane]\nCombo=Pound To Kilogram\n", 3, false, pound},
        {"Windows line ends and a byte order mark", "\xEF\xBB\xBF[Quorvane]\r\nType=2\r\nCombo=Pound To Kilogram\r\n",
         4, false, pound},
        {"keys twice", "[Quorvane]\nType=x\nType=2\n", 4, false, 0},
        {"an empty Type", "[Quorvane]\nType=\n", 3, true, 0},
        {"lines without values", "[Quorvane]\nType\n=\n==\nCombo\n", 3, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSettingsFile(c.file);
        prompts.ClearShown();
        ASSERT_TRUE(Load());
        EXPECT_EQ(CheckedOption(), c.option);
        EXPECT_EQ(TypeMismatchReported(), c.typeReported) << ::testing::PrintToString(prompts.MessageTexts());
        if (!c.typeReported) {
            EXPECT_TRUE(prompts.Shown().empty()) << ::testing::PrintToString(prompts.MessageTexts());
        }
        EXPECT_EQ(form->SelectorPosition(), c.conversion);
    }
}

TEST_F(DamagedSettings, AChoiceAfterADamagedStartIsStored) {
    WriteSettingsFile("[Quorvane]\nType=\xff\nCombo=@Variant(\\0\\0\\0\\x7f\\0garbage)\n" + Garbage(4096, 3));
    ASSERT_TRUE(Load());
    prompts.ClearShown();
    Find<QRadioButton>("Option4")->click();
    Find<QComboBox>("Combo1")->activated(2);
    EXPECT_TRUE(prompts.Shown().empty()) << ::testing::PrintToString(prompts.MessageTexts());
    app::IniSettings stored(SettingsFile());
    EXPECT_EQ(stored.Read("Type", "1"), "2");
    EXPECT_EQ(stored.Read("Combo", ""), Find<QComboBox>("Combo1")->currentText().toStdString());
}

TEST_F(DamagedSettings, ASettingsFileThatIsAFolderStartsWithDefaultsAndReportsWrites) {
    QDir(configHome->path()).mkdir("Brindlecote.conf");
    ASSERT_TRUE(Load());
    EXPECT_EQ(CheckedOption(), 3);
    EXPECT_EQ(form->SelectorPosition(), 0);
    prompts.ClearShown();
    Find<QRadioButton>("Option4")->click();
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_NE(prompts.Shown()[0].text.find("Type"), std::string::npos);
}

}  // namespace
