// The host's window in which the user highlights a block of cells: every worksheet of the
// instance's workbooks as a tab, each a grid of the cells' displayed texts over the whole sheet,
// the prompt above, OK and Cancel below. Texts are read only for the cells on screen, so a huge
// sparse sheet costs what its visible part costs.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

#include "host/contract/host.h"

class QLabel;
class QTabBar;
class QTableView;
class QPushButton;

namespace app {

class SheetModel;

class RangePromptDialog : public QDialog {
public:
    // Opens on the active sheet of the instance's last workbook.
    RangePromptDialog(host::Application& app, const QString& prompt, const QString& title, QWidget* owner = nullptr);
    ~RangePromptDialog() override;

    // The highlighted block on the sheet shown; none when nothing is highlighted.
    std::optional<host::Range> ChosenRange() const;

    // What a user's drag does: shows the tab at index and highlights rect on it.
    void Highlight(int tab, const host::Rect& rect);
    QTabBar* Tabs() const { return m_tabs; }
    QTableView* Grid() const { return m_grid; }

private:
    void ShowSheet(int tab);
    void SelectionChanged();

    std::vector<std::shared_ptr<host::Worksheet>> m_sheets;
    std::vector<std::unique_ptr<SheetModel>> m_models;
    QLabel* m_address = nullptr;
    QTabBar* m_tabs = nullptr;
    QTableView* m_grid = nullptr;
    QPushButton* m_ok = nullptr;
};

}  // namespace app
