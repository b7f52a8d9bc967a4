// The file list `ListView1`: one row per path in a single column, the one list a conversion run
// reads. Rows are removed with a double-click or the Delete key and all of them with Clear(), but
// neither while the window is busy; a row is moved by pressing on it and dragging it up or down,
// its text swapping places with the row under the pointer at every movement. Files dropped on it
// from the desktop are handed to the window.
//
// The mouse events are public under their own names so that tests can drive them with explicit
// positions (viewport coordinates) and screen heights.
#pragma once

#include <QPersistentModelIndex>
#include <QString>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "filelist/file_list.h"

namespace app {

// The window pointer that the list reads (busy means hands off) and resets.
class WindowPointer {
public:
    virtual ~WindowPointer() = default;
    virtual int MousePointer() const = 0;
    virtual void SetMousePointer(int pointer) = 0;
};

class FileListView : public QTreeWidget, public filelist::FileList {
public:
    // dragCursorFile: the picture shown as the list's pointer while a row is dragged.
    FileListView(WindowPointer& window, QString dragCursorFile, QWidget* parent = nullptr);

    // filelist::FileList
    int32_t Count() const override;
    std::string Text(int32_t index) const override;
    void Append(const std::string& path) override;

    // Removes every row, unless the window is busy.
    void Clear();
    // Removes the selected row, unless the window is busy.
    void RemoveSelectedRow();
    // The row a drag moves; -1 when none (0-based).
    int DraggedRow() const;
    bool Dragging() const { return m_dragging; }

    void SetDropHandler(std::function<void(const std::vector<std::string>&)> handler) {
        m_dropHandler = std::move(handler);
    }

    // The list's events.
    void MouseDown();
    void ItemClick();
    // position in the viewport; screenY the pointer's height on the screen.
    void MouseMove(const QPoint& position, int screenY);
    void MouseUp();
    void DblClick();
    // Answers whether the key was the list's (Delete, with any modifiers).
    bool KeyDown(int key);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool Busy() const;
    void ScrollAround(int row, int screenY);

    WindowPointer& m_window;
    QString m_dragCursorFile;
    bool m_dragging = false;
    QPersistentModelIndex m_dragged;
    std::function<void(const std::vector<std::string>&)> m_dropHandler;
};

// Screen heights above and below which a drag scrolls the list.
inline constexpr int kScrollUpBelow = 305;
inline constexpr int kScrollDownAbove = 364;

}  // namespace app
