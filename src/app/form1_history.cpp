// The window and the run history: every "Start Converting" run is kept (the run, its boxes and
// its "Done." are as without it), and the file list's right-click menu and Ctrl+Z undo the last run.
#include <QComboBox>
#include <QFileInfo>
#include <QMenu>
#include <QShortcut>
#include <cstdio>

#include "app/form1.h"
#include "convert/undo_last_run.h"
#include "history/run_store.h"

#ifndef QUORVANE_VERSION
#define QUORVANE_VERSION "0"
#endif

namespace app {

void Form1::CreateListMenu() {
    m_listMenu = new QMenu(this);
    m_listMenu->setObjectName("ListMenu");
    QAction* undo = m_listMenu->addAction("Undo Last Run", this, [this] { Unreported([this] { UndoLastRun(); }); });
    undo->setShortcut(QKeySequence::Undo);  // shown in the menu; the window's shortcut below acts
    undo->setShortcutContext(Qt::WidgetShortcut);
    m_listMenu->addAction("Remove Selected Rows", this, [this] { Unreported([this] { RemoveSelectedRows(); }); });
    m_listMenu->addAction("Open Containing Folder", this, [this] { Unreported([this] { OpenFileFolder(); }); });
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { m_listMenu->popup(ListView1->viewport()->mapToGlobal(position)); });
    auto* shortcut = new QShortcut(QKeySequence::Undo, this);
    connect(shortcut, &QShortcut::activated, this, [this] { Unreported([this] { UndoLastRun(); }); });
}

std::string Form1::HistoryRoot() const {
    return m_parts.historyRoot.empty() ? history::DefaultHistoryRoot() : m_parts.historyRoot;
}

std::unique_ptr<history::RunRecorder> Form1::StartRunHistory() {
    if (ListView1->Count() == 0) {
        return nullptr;
    }
    // The run's boxes stay as they are: what the history cannot do is told on standard error, and
    // never keeps the run from converting.
    auto warn = [](const std::string& text) { std::fprintf(stderr, "quorvane: %s\n", text.c_str()); };
    try {
        std::string scope = Option3Selected() ? "workbook" : Option4Selected() ? "active-sheet" : "block";
        history::Limits limits =
            history::LimitsFromSettings(m_parts.settings->Read(dialogue::kSettingHistoryRuns, ""),
                                        m_parts.settings->Read(dialogue::kSettingHistoryMegabytes, ""));
        history::RunDescription description{"quorvane", QUORVANE_VERSION, Combo1->currentText().toStdString(), scope};
        return std::make_unique<history::RunRecorder>(HistoryRoot(), limits, description, warn);
    } catch (const std::exception& error) {
        warn(std::string("the run history cannot be used (") + error.what() + "); this run cannot be undone");
        return nullptr;
    }
}

void Form1::UndoLastRun() {
    if (MousePointer() == convert::kPointerBusy) {
        return;  // a run is going on
    }
    convert::UndoLastRun(*m_parts.prompts, HistoryRoot());
}

void Form1::RemoveSelectedRows() {
    ListView1->RemoveSelectedRow();
}

void Form1::OpenFileFolder() {
    QTreeWidgetItem* row = ListView1->currentItem();
    if (!row) {
        return;
    }
    QFileInfo file(row->text(0));
    m_parts.openUrl(QUrl::fromLocalFile(file.absolutePath()));
}

}  // namespace app
