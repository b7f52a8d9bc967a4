#include "app/file_list_view.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include "app/cursor_file.h"
#include "convert/conversion_run.h"
#include "filelist/add_files.h"
#include "host/contract/failure.h"

namespace app {

namespace {

bool Droppable(const QMimeData* data) {
    std::vector<std::string> formats;
    for (const QString& format : data->formats()) {
        formats.push_back(format.toStdString());
    }
    return filelist::AcceptsDrop(formats);
}

// The dropped paths in order; an address that names no local file as an empty path.
std::vector<std::string> DroppedPaths(const QMimeData* data) {
    std::vector<std::string> paths;
    for (const QUrl& url : data->urls()) {
        paths.push_back(url.toLocalFile().toStdString());
    }
    return paths;
}

}  // namespace

FileListView::FileListView(WindowPointer& window, QString dragCursorFile, QWidget* parent)
    : QTreeWidget(parent), m_window(window), m_dragCursorFile(std::move(dragCursorFile)) {
    setColumnCount(0);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideNone);  // a long path is cut at the column's edge
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAcceptDrops(true);
    viewport()->setMouseTracking(true);
}

int32_t FileListView::Count() const {
    return topLevelItemCount();
}

std::string FileListView::Text(int32_t index) const {
    QTreeWidgetItem* row = topLevelItem(index - 1);
    if (!row) {
        throw host::Failure(host::errors::kIndexOutOfBounds, "Index out of bounds");
    }
    return row->text(0).toStdString();
}

void FileListView::Append(const std::string& path) {
    addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromStdString(path)}));
}

bool FileListView::Busy() const {
    return m_window.MousePointer() == convert::kPointerBusy;
}

void FileListView::Clear() {
    if (!Busy()) {
        clear();
    }
}

int FileListView::DraggedRow() const {
    return m_dragged.isValid() ? m_dragged.row() : -1;
}

void FileListView::RemoveSelectedRow() {
    if (Busy() || topLevelItemCount() == 0) {
        return;
    }
    QList<QTreeWidgetItem*> selected = selectedItems();
    if (!selected.isEmpty()) {
        delete selected.front();
    }
}

void FileListView::MouseDown() {
    m_dragging = true;
}

void FileListView::ItemClick() {
    // A missing picture still shows that a row is being moved.
    setCursor(LoadCursorFile(m_dragCursorFile).value_or(QCursor(Qt::ClosedHandCursor)));
    QList<QTreeWidgetItem*> selected = selectedItems();
    m_dragged = selected.isEmpty() ? QPersistentModelIndex() : QPersistentModelIndex(indexFromItem(selected.front()));
}

void FileListView::MouseMove(const QPoint& position, int screenY) {
    if (!Busy()) {
        m_window.SetMousePointer(convert::kPointerDefault);
    }
    if (!m_dragging) {
        return;
    }
    QTreeWidgetItem* under = itemAt(position);
    QTreeWidgetItem* dragged = m_dragged.isValid() ? itemFromIndex(m_dragged) : nullptr;
    if (!under || !dragged || under->text(0) == dragged->text(0)) {
        return;
    }
    QString draggedText = dragged->text(0);
    dragged->setText(0, under->text(0));
    under->setText(0, draggedText);
    // Selecting must not scroll by itself: only the rule below scrolls.
    setAutoScroll(false);
    setCurrentItem(under);
    setAutoScroll(true);
    m_dragged = QPersistentModelIndex(indexFromItem(under));
    ScrollAround(indexOfTopLevelItem(under), screenY);
}

// The pointer near the top or bottom of the screen shows the row beyond the one it is on.
void FileListView::ScrollAround(int row, int screenY) {
    if (screenY < kScrollUpBelow && row > 0) {
        scrollToItem(topLevelItem(row - 1));
    } else if (screenY > kScrollDownAbove && row + 1 < topLevelItemCount()) {
        scrollToItem(topLevelItem(row + 1));
    }
}

void FileListView::MouseUp() {
    m_dragging = false;
    setCursor(Qt::ArrowCursor);
}

void FileListView::DblClick() {
    RemoveSelectedRow();
}

bool FileListView::KeyDown(int key) {
    if (key != Qt::Key_Delete) {
        return false;
    }
    RemoveSelectedRow();
    return true;
}

void FileListView::mousePressEvent(QMouseEvent* event) {
    MouseDown();
    QTreeWidget::mousePressEvent(event);  // selects the row pressed on
    if (itemAt(event->position().toPoint())) {
        ItemClick();
    }
}

void FileListView::mouseMoveEvent(QMouseEvent* event) {
    MouseMove(event->position().toPoint(), QCursor::pos().y());
    if (!m_dragging) {
        QTreeWidget::mouseMoveEvent(event);  // hover only; a drag is ours alone
    }
}

void FileListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    MouseUp();
}

void FileListView::mouseDoubleClickEvent(QMouseEvent*) {
    DblClick();
}

void FileListView::keyPressEvent(QKeyEvent* event) {
    if (!KeyDown(event->key())) {
        QTreeWidget::keyPressEvent(event);
    }
}

void FileListView::dragEnterEvent(QDragEnterEvent* event) {
    Droppable(event->mimeData()) ? event->acceptProposedAction() : event->ignore();
}

void FileListView::dragMoveEvent(QDragMoveEvent* event) {
    Droppable(event->mimeData()) ? event->acceptProposedAction() : event->ignore();
}

void FileListView::dropEvent(QDropEvent* event) {
    if (!Droppable(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (m_dropHandler) {
        m_dropHandler(DroppedPaths(event->mimeData()));
    }
}

}  // namespace app
