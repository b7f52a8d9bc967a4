#include "app/ini_settings.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include "host/contract/failure.h"

namespace app {

namespace {

QString SectionKey(const std::string& key) {
    return QString::fromLatin1(kSettingsSection) + '/' + QString::fromStdString(key);
}

// Which file is at the path (0 for none): QSettings writes a new file and renames it into place.
ino_t FileAt(const QString& path) {
    struct stat status {};
    return stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

}  // namespace

IniSettings::IniSettings(QString filePath) : m_path(std::move(filePath)) {}

QString IniSettings::UserSettingsFile() {
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is to be ignored.
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        folder = QDir::homePath() + "/.config";
    }
    return folder + '/' + kSettingsApplication + ".conf";
}

std::string IniSettings::Read(const std::string& key, const std::string& defaultValue) const {
    if (!QFileInfo::exists(m_path)) {
        return defaultValue;  // QSettings would not create it, but there is nothing to parse either
    }
    QSettings file(m_path, QSettings::IniFormat);
    QVariant value = file.value(SectionKey(key));
    if (!value.isValid()) {
        return defaultValue;
    }
    switch (value.typeId()) {
        case QMetaType::QStringList:
            return value.toStringList().join(',').toStdString();
        case QMetaType::QByteArray:
            return value.toByteArray().toStdString();
        default:
            if (value.canConvert<QString>()) {
                return value.toString().toStdString();
            }
            return defaultValue;
    }
}

void IniSettings::Write(const std::string& key, const std::string& value) {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    ino_t before = FileAt(m_path);
    QSettings file(m_path, QSettings::IniFormat);
    file.setValue(SectionKey(key), QString::fromStdString(value));
    file.sync();
    // A file damaged by hand keeps reporting the format error met in reading it although the write
    // went through; a new file in its place tells that it did.
    bool rewritten = FileAt(m_path) != before && FileAt(m_path) != 0;
    if (file.status() != QSettings::NoError && !(file.status() == QSettings::FormatError && rewritten)) {
        throw host::Failure(host::errors::kPermissionDenied,
                            "The setting \"" + key + "\" could not be stored in " + m_path.toStdString() + ".");
    }
}

}  // namespace app
