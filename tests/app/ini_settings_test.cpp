/*
 * Tests IniSettings, the key/value store the form reads and writes, against real files in
 * temporary folders. The cases cover where the file lives according to XDG_CONFIG_HOME and HOME,
 * and its INI layout under one section. They also cover exact round trips of awkward texts and of
 * every Latin-1 character, and reads of hand-edited or damaged files. A write that cannot reach
 * the disk must throw host::Failure. ReadAll and WriteAll handle raw file contents, and ScopedEnv
 * changes the environment for a single test.
 */
#include "app/ini_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "host/contract/failure.h"

namespace {

using app::IniSettings;

// Open failures are ignored, so a missing file reads as an empty string.
QString ReadAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

void WriteAll(const QString& path, const QByteArray& text) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // m_had separates "unset" from "set to empty", because qgetenv returns an empty array for
    // both. A null value unsets the variable.
    ScopedEnv(const char* name, const QByteArray* value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)) {
        m_old = qgetenv(name);
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    ~ScopedEnv() { m_had ? qputenv(m_name, m_old) : qunsetenv(m_name); }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// HOME is pointed at a temporary folder so the fallback path is known. XDG_CONFIG_HOME is used
// only when it is absolute and non-empty. Unset, empty and relative values all give HOME/.config.
TEST(SettingsFile, LivesInTheConfigHomeOrInDotConfig) {
    QTemporaryDir home;
    QByteArray homePath = home.path().toUtf8();
    ScopedEnv homeEnv("HOME", &homePath);
    struct Case {
        const char* configHome;  // null: unset
        QString expected;
    };
    const Case cases[] = {
        {"/tmp/elsewhere", "/tmp/elsewhere/Brindlecote.conf"},
        {nullptr, home.path() + "/.config/Brindlecote.conf"},
        {"", home.path() + "/.config/Brindlecote.conf"},
        {"relative/config", home.path() + "/.config/Brindlecote.conf"},
    };
    for (const Case& c : cases) {
        QByteArray value(c.configHome ? c.configHome : "");
        // This ScopedEnv lives for one loop pass, so each case restores the variable before the
        // next one sets it.
        ScopedEnv config("XDG_CONFIG_HOME", c.configHome ? &value : nullptr);
        EXPECT_EQ(IniSettings::UserSettingsFile(), c.expected) << (c.configHome ? c.configHome : "(unset)");
    }
}

// A read of a missing key returns the default and creates neither the file nor the missing "sub"
// folder. A write creates both, and the file then holds plain key=value lines under the section
// header.
TEST(SettingsFile, IsAnIniFileWithTheSectionQuorvane) {
    QTemporaryDir config;
    IniSettings settings(config.path() + "/sub/Brindlecote.conf");
    EXPECT_EQ(settings.Read("Combo", "Inch To Centimeter"), "Inch To Centimeter");
    EXPECT_FALSE(QFile::exists(settings.FilePath())) << "a read creates nothing";

    settings.Write("Combo", "Pound To Kilogram");
    settings.Write("Type", "2");
    EXPECT_EQ(ReadAll(settings.FilePath()), "[Quorvane]\nCombo=Pound To Kilogram\nType=2\n");
    EXPECT_EQ(settings.Read("Type", "1"), "2");
    EXPECT_EQ(settings.Read("Extension", "xl*"), "xl*");
}

// Each text is read back through a fresh IniSettings, so the comparison goes through the file and
// not through anything the writer holds. The texts include commas, a leading @, blanks at both
// ends, the empty string, = and ;, a leading #, backslashes, quotes and non-ASCII UTF-8.
TEST(SettingsFile, TextsComeBackAsWritten) {
    QTemporaryDir config;
    IniSettings settings(config.path() + "/Brindlecote.conf");
    const std::string texts[] = {"a, b",
                                 "/home/jürgen/Arbeitsmappen",
                                 "@odd",
                                 "  blanks  ",
                                 "",
                                 "x=y;z",
                                 "#not a note",
                                 "C:\\Data\\Books",
                                 "\"quoted\"",
                                 "ü\xC3\xA9"};
    for (const std::string& text : texts) {
        settings.Write("LastFolder", text);
        EXPECT_EQ(IniSettings(settings.FilePath()).Read("LastFolder", "default"), text);
    }
}

TEST(SettingsFile, EveryLatin1CharacterComesBack) {
    // The sample record is stored as such characters, control characters included.
    QString every;
    // Codes 1 to 255, so NUL is the only Latin-1 character left out. The second write adds a blank
    // at each end to check that those survive too.
    for (char16_t code = 1; code <= 255; ++code) {
        every += QChar(code);
    }
    QTemporaryDir config;
    IniSettings settings(config.path() + "/Brindlecote.conf");
    settings.Write("Snapshot", every.toStdString());
    EXPECT_EQ(IniSettings(settings.FilePath()).Read("Snapshot", ""), every.toStdString());
    settings.Write("Snapshot", (" " + every + " ").toStdString());
    EXPECT_EQ(IniSettings(settings.FilePath()).Read("Snapshot", ""), (" " + every + " ").toStdString());
}

// An unquoted comma is split as a list by QSettings and comes back joined by a bare comma, so the
// blank after it is lost. @ByteArray(/data) reads as "/data". The last three values only must not
// make Read fail.
TEST(SettingsFile, HandEditedValuesReadAsText) {
    QTemporaryDir config;
    QString path = config.path() + "/Brindlecote.conf";
    WriteAll(path,
             "[Quorvane]\n"
             "Combo=Inch, To Centimeter\n"
             "Type=@Variant(\\0\\0\\0\\x7f\\0garbage)\n"
             "LastFolder=@ByteArray(/data)\n"
             "Extension=\"unterminated\n"
             "Snapshot\n");
    IniSettings settings(path);
    EXPECT_EQ(settings.Read("Combo", ""), "Inch,To Centimeter");
    EXPECT_EQ(settings.Read("LastFolder", ""), "/data");
    settings.Read("Type", "1");  // whatever it makes of it, it must not fail
    settings.Read("Extension", "xl*");
    settings.Read("Snapshot", "");
}

TEST(SettingsFile, AWriteIntoADamagedFileIsStoredWithoutComplaint) {
    // QSettings keeps reporting the format error it met while reading, though it writes the file anew.
    const QByteArray damaged[] = {"\xEF\xBB\xBF[Quorvane]\r\nType=2\r\n", "[Quorvane\nType=2\n", "[Quorvane]\nType\n",
                                  QByteArray("\x01\xff\0[]=\n", 8)};
    for (const QByteArray& bytes : damaged) {
        QTemporaryDir config;
        QString path = config.path() + "/Brindlecote.conf";
        WriteAll(path, bytes);
        IniSettings settings(path);
        EXPECT_NO_THROW(settings.Write("Type", "3")) << bytes.toStdString();
        EXPECT_EQ(IniSettings(path).Read("Type", "1"), "3") << bytes.toStdString();
    }
}

// The path is a folder, so the write fails. The failure is kPermissionDenied, and its description
// names the key.
TEST(SettingsFile, AWriteThatCannotReachTheDiskFails) {
    QTemporaryDir config;
    QDir(config.path()).mkdir("Brindlecote.conf");  // a folder where the file should be
    IniSettings settings(config.path() + "/Brindlecote.conf");
    try {
        settings.Write("Type", "2");
        FAIL() << "no failure";
    } catch (const host::Failure& failure) {
        EXPECT_EQ(failure.Number(), host::errors::kPermissionDenied);
        EXPECT_NE(failure.Description().find("Type"), std::string::npos);
    }
}

}  // namespace
