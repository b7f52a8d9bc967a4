#include "app/range_prompt.h"

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

#include "dialogue/reporting.h"

namespace app {

// One worksheet as a grid of displayed texts, read cell by cell as the view asks.
class SheetModel : public QAbstractTableModel {
public:
    explicit SheetModel(std::shared_ptr<host::Worksheet> sheet) : m_sheet(std::move(sheet)) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_sheet->RowLimit(); }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : m_sheet->ColumnLimit();
    }

    QVariant data(const QModelIndex& index, int role) const override {
        // A cell the host cannot show stays blank: painting must not fail.
        QVariant shown;
        if (role == Qt::DisplayRole) {
            dialogue::IgnoringFailures(
                [&] { shown = QString::fromStdString(m_sheet->CellText(index.row() + 1, index.column() + 1)); });
        } else if (role == Qt::TextAlignmentRole) {
            dialogue::IgnoringFailures([&] {
                bool number = m_sheet->CellStored(index.row() + 1, index.column() + 1).kind == host::StoredKind::Number;
                shown = QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
            });
        }
        return shown;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole) {
            return {};
        }
        if (orientation == Qt::Horizontal) {
            return QString::fromStdString(host::ColumnLetters(section + 1));
        }
        return section + 1;
    }

    const std::shared_ptr<host::Worksheet>& Sheet() const { return m_sheet; }

private:
    std::shared_ptr<host::Worksheet> m_sheet;
};

namespace {

QString FileName(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName();
}

}  // namespace

RangePromptDialog::RangePromptDialog(host::Application& app, const QString& prompt, const QString& title,
                                     QWidget* owner)
    : QDialog(owner) {
    setObjectName("RangePrompt");
    auto* layout = new QVBoxLayout(this);
    auto* promptLabel = new QLabel(prompt, this);
    promptLabel->setObjectName("Prompt");
    m_address = new QLabel(this);
    m_address->setObjectName("Address");
    m_grid = new QTableView(this);
    m_grid->setObjectName("Grid");
    m_grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setDefaultSectionSize(80);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName("Sheets");
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->setExpanding(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(promptLabel);
    layout->addWidget(m_address);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);

    host::Workbooks& books = app.Workbooks();
    int32_t bookCount = books.Count();
    int firstTab = 0;
    QString shownTitle = title;
    for (int32_t book = 1; book <= bookCount; ++book) {
        std::shared_ptr<host::Workbook> workbook = books.Item(book);
        std::shared_ptr<host::Worksheet> active = workbook->ActiveSheet();
        for (const std::shared_ptr<host::Worksheet>& sheet : workbook->Worksheets()) {
            QString name = QString::fromStdString(sheet->Name());
            if (bookCount > 1) {
                name = FileName(workbook->FullName()) + ": " + name;
            }
            if (book == bookCount && sheet == active) {
                firstTab = static_cast<int>(m_sheets.size());
            }
            m_tabs->addTab(name);
            m_sheets.push_back(sheet);
            m_models.push_back(std::make_unique<SheetModel>(sheet));
        }
        if (book == bookCount) {
            shownTitle = FileName(workbook->FullName()) + " - " + title;
        }
    }
    setWindowTitle(shownTitle);
    resize(760, 520);

    connect(m_tabs, &QTabBar::currentChanged, this, &RangePromptDialog::ShowSheet);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_tabs->setCurrentIndex(firstTab);
    ShowSheet(firstTab);
}

RangePromptDialog::~RangePromptDialog() {
    m_grid->setModel(nullptr);
}

void RangePromptDialog::ShowSheet(int tab) {
    if (tab < 0 || tab >= static_cast<int>(m_models.size())) {
        m_grid->setModel(nullptr);
        SelectionChanged();
        return;
    }
    m_grid->setModel(m_models[static_cast<size_t>(tab)].get());
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RangePromptDialog::SelectionChanged);
    SelectionChanged();
}

std::optional<host::Range> RangePromptDialog::ChosenRange() const {
    QItemSelectionModel* selection = m_grid->selectionModel();
    if (!selection || selection->selection().isEmpty()) {
        return std::nullopt;
    }
    // One block: the smallest that holds everything highlighted.
    host::Rect rect{host::kMaxRows, host::kMaxColumns, 1, 1};
    for (const QItemSelectionRange& part : selection->selection()) {
        rect.firstRow = std::min(rect.firstRow, part.top() + 1);
        rect.firstColumn = std::min(rect.firstColumn, part.left() + 1);
        rect.lastRow = std::max(rect.lastRow, part.bottom() + 1);
        rect.lastColumn = std::max(rect.lastColumn, part.right() + 1);
    }
    return host::Range(m_sheets[static_cast<size_t>(m_tabs->currentIndex())], rect);
}

void RangePromptDialog::Highlight(int tab, const host::Rect& rect) {
    m_tabs->setCurrentIndex(tab);
    QAbstractItemModel* model = m_grid->model();
    QItemSelection block(model->index(rect.firstRow - 1, rect.firstColumn - 1),
                         model->index(rect.lastRow - 1, rect.lastColumn - 1));
    m_grid->selectionModel()->select(block, QItemSelectionModel::ClearAndSelect);
}

void RangePromptDialog::SelectionChanged() {
    std::optional<host::Range> chosen = ChosenRange();
    m_ok->setEnabled(chosen.has_value());
    m_address->setText(chosen ? QString::fromStdString(chosen->Worksheet()->Name() + "!" + chosen->Address())
                              : QString());
}

}  // namespace app
