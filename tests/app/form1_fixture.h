// The real main window with scripted prompts, settings in memory, the in-memory host and a
// temporary program folder; nothing of the user's is touched and nothing is opened.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "app/form1.h"
#include "host/memory/memory_host.h"
#include "support/scripted_prompts.h"

class Form1Fixture : public ::testing::Test {
protected:
    QTemporaryDir programFolder;
    testing_support::ScriptedPrompts prompts;
    dialogue::MemorySettings settings;
    host::memory::MemoryHost host;
    dialogue::SettingsStore* settingsInUse = &settings;
    int homePageDraw = 1;
    std::vector<QUrl> opened;
    int ends = 0;
    std::unique_ptr<app::Form1> form;

    app::Form1Parts Parts() {
        app::Form1Parts parts;
        parts.prompts = &prompts;
        parts.settings = settingsInUse;
        parts.host = &host;
        parts.programFolder = programFolder.path();
        parts.homePageDraw = [this] { return homePageDraw; };
        parts.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        parts.numberLocale = host::NumberLocale::EnUs();
        parts.endProgram = [this] { ++ends; };
        return parts;
    }

    // A new window, loaded; answers what Form_Load answered.
    bool Load() {
        form = std::make_unique<app::Form1>(Parts());
        return form->Form_Load();
    }

    template <typename Control>
    Control* Find(const char* name) const {
        Control* control = form->findChild<Control*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    app::FileListView& List() const { return *form->FileList(); }

    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (int32_t i = 1; i <= List().Count(); ++i) {
            rows.push_back(List().Text(i));
        }
        return rows;
    }

    // A file beside the program: the project's own picture, or the given bytes.
    void PutBesideProgram(const QString& name, const QByteArray& bytes = {}) {
        QString path = programFolder.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (bytes.isEmpty()) {
            QFile::copy(QString(QUORVANE_SOURCE_DIR) + "/src/app/resources/" + name, path);
        } else {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        }
    }
};
