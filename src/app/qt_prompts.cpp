#include "app/qt_prompts.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "app/range_prompt.h"
#include "host/contract/failure.h"

namespace app {

namespace {

QMessageBox::Icon IconOf(int style) {
    switch (style & 0x70) {
        case 16:
            return QMessageBox::Critical;
        case 32:
            return QMessageBox::Question;
        case dialogue::kExclamation:
            return QMessageBox::Warning;
        case 64:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

}  // namespace

QString DisplayedText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace("\r\n", "\n");
    shown.replace('\r', '\n');
    return shown;
}

QStringList NameFilters(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        // Qt reads the patterns from the parentheses of the name; add them when the name has none.
        filters << (name.contains('(') ? name : name + " (" + patterns + ")");
    }
    return filters;
}

namespace {

// The nearest folder that holds every path.
QString CommonFolder(const QStringList& paths) {
    QString folder = QFileInfo(paths.front()).path();
    for (const QString& path : paths) {
        while (!path.startsWith(folder.endsWith('/') ? folder : folder + '/') && folder != QFileInfo(folder).path()) {
            folder = QFileInfo(folder).path();
        }
    }
    return folder;
}

}  // namespace

std::string ChosenFilesAnswer(const QStringList& paths, int bufferSize) {
    QString answer;
    if (paths.size() == 1) {
        answer = paths.front();
    } else if (paths.size() > 1) {
        answer = CommonFolder(paths);
        QDir folder(answer);
        for (const QString& path : paths) {
            answer += QChar(0) + folder.relativeFilePath(path);
        }
    }
    if (answer.size() >= bufferSize) {
        throw host::Failure(host::errors::kTooManyFiles, "The file name buffer is too small for the chosen files.");
    }
    return answer.toStdString();
}

dialogue::Answer QtPrompts::MessageBox(const std::string& text, int style, const std::string& title) {
    QMessageBox box(IconOf(style), QString::fromStdString(TitleFor(title)), DisplayedText(text), QMessageBox::NoButton,
                    m_owner);
    box.setTextFormat(Qt::PlainText);
    if ((style & 7) == dialogue::kYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? dialogue::Answer::Yes : dialogue::Answer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return dialogue::Answer::Ok;
}

std::string QtPrompts::InputBox(const std::string& prompt, const std::string& title, const std::string& defaultAnswer) {
    QInputDialog dialog(m_owner);
    dialog.setWindowTitle(QString::fromStdString(TitleFor(title)));
    dialog.setLabelText(DisplayedText(prompt));
    dialog.setTextValue(QString::fromStdString(defaultAnswer));
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.textValue().toStdString();
}

std::string QtPrompts::OpenFileNames(const std::string& title, const std::string& filter, int bufferSize) {
    // Any name may be typed, existing or not, and several files may be picked at once: Qt's own
    // dialog offers one of the two per mode, so the views are allowed to select several in AnyFile.
    QFileDialog dialog(m_owner, QString::fromStdString(TitleFor(title)));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(NameFilters(filter));
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
        if (view->objectName() == "listView" || view->objectName() == "treeView") {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
    }
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    // With names quoted in the name field, Qt answers only those that exist; every one counts.
    QStringList chosen = dialog.selectedFiles();
    if (auto* typed = dialog.findChild<QLineEdit*>("fileNameEdit"); typed && typed->text().contains('"')) {
        QDir folder = dialog.directory();
        QStringList parts = typed->text().split('"');
        chosen.clear();
        for (qsizetype i = 1; i < parts.size(); i += 2) {
            if (!parts[i].isEmpty()) {
                chosen << QDir::cleanPath(folder.absoluteFilePath(parts[i]));
            }
        }
    }
    return ChosenFilesAnswer(chosen, bufferSize);
}

std::string QtPrompts::BrowseForFolder(const std::string& title, const std::string& startFolder) {
    return QFileDialog::getExistingDirectory(m_owner, QString::fromStdString(TitleFor(title)),
                                             QString::fromStdString(startFolder))
        .toStdString();
}

std::optional<host::Range> QtPrompts::HighlightRange(host::Application& app, const std::string& prompt) {
    RangePromptDialog dialog(app, QString::fromStdString(prompt), QString::fromStdString(ShortTitle()), m_owner);
    return dialog.exec() == QDialog::Accepted ? dialog.ChosenRange() : std::nullopt;
}

}  // namespace app
