// The main window `Form1`: the file list, the buttons that fill and empty it, the conversion
// selector, the scope options, "Start Converting" and "Help". Form_Load restores the user's choices
// and checks the spreadsheet host; choices are stored the moment they change; the window pointer
// (0 default, 11 busy, 99 hand) doubles as the program's busy flag.
#pragma once

#include <QCursor>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/file_list_view.h"
#include "convert/conversion_run.h"
#include "dialogue/prompts.h"
#include "dialogue/reporting.h"
#include "dialogue/settings_store.h"
#include "filelist/add_files.h"
#include "host/contract/host.h"
#include "host/contract/number_locale.h"

class QComboBox;
class QGroupBox;
class QMenu;
class QPushButton;
class QRadioButton;

namespace app {

inline constexpr char kProductTitle[] = "Quorvane";

// The caption of boxes that give none: the title without its last word, repeatedly while longer than 40
// characters, at least once; a title without a blank stays whole.
std::string ShortTitleOf(const std::string& productTitle);

// What the window works with. Anything left empty is the program's own: Qt boxes, the user's
// settings file, the host of workbook files, the executable's folder, a random draw, the desktop's URL
// handler, the user's number format, and the end of the event loop.
struct Form1Parts {
    dialogue::Prompts* prompts = nullptr;
    dialogue::SettingsStore* settings = nullptr;
    host::HostClass* host = nullptr;
    QString programFolder;
    std::function<int()> homePageDraw;               // a whole number from 1 to 100
    std::function<void(const QUrl&)> openUrl;        // the home page, the Samples folder
    std::optional<host::NumberLocale> numberLocale;  // of displayed numbers
    std::function<void()> endProgram;
    std::string historyRoot;  // the run history's folder; empty: the user's
};

class Form1 : public QWidget, public convert::RunWindow, public WindowPointer {
public:
    explicit Form1(Form1Parts parts = {});
    ~Form1() override;

    // Start-up. Answers false when the program must end at once, without showing the window.
    bool Form_Load();

    // The window pointer: kPointerDefault, kPointerBusy or kPointerHand.
    int MousePointer() const override { return m_mousePointer; }
    void SetMousePointer(int pointer) override;

    // The hover rules.
    void Form_MouseMove();
    void PushButton_MouseMove();

    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton3_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton7_Click();
    void Combo1_Change();
    void Combo1_Click();
    void Option3_Click();
    void Option4_Click();
    void Option5_Click();
    void ListView1_OLEDragDrop(const std::vector<std::string>& paths);
    void Form_Unload();

    // convert::RunWindow
    int32_t ListCount() override;
    std::string ListText(int32_t index) override;
    bool Option3Selected() override;
    bool Option4Selected() override;
    bool Option5Selected() override;
    int SelectorPosition() override;

    // The file list's right-click menu, and Ctrl+Z for its first entry.
    void UndoLastRun();
    void RemoveSelectedRows();
    void OpenFileFolder();
    QMenu* ListMenu() const { return m_listMenu; }

    FileListView* FileList() const { return ListView1; }
    // A file beside the program: the program folder, '/', name.
    QString BesideProgram(const QString& name) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The layout, in creation order.
    void CreateWindow();
    void CreateHelpButton();
    void CreateFileList();
    void CreateScopeOptions();
    void CreateConversionOptions();
    void CreateCommandButtons();
    QPushButton* CreateButton(const char* name, const char* caption, const QRect& place);
    void SetTabOrder();
    void ConnectHandlers();
    void WatchPointerMoves();
    void CreateListMenu();
    // The history of a "Start Converting" run; null when the list is empty.
    std::unique_ptr<history::RunRecorder> StartRunHistory();
    std::string HistoryRoot() const;

    void UseOwnPartsWhereNoneGiven();
    std::string ProgramFolder() const;
    filelist::ListServices Services();

    // Start-up steps that are more than one call.
    void ApplySkinColours();
    void LoadHandPointer();
    double StoredType() const;
    void RestoreScope(dialogue::ReportingProcedure& proc);
    void SelectStoredConversion();
    // Runs a handler that has no reporting of its own; a failure is shown in a box.
    void Unreported(const std::function<void()>& handler);

    // Parts the window made for itself, then the ones it uses.
    std::unique_ptr<dialogue::Prompts> m_ownPrompts;
    std::unique_ptr<dialogue::SettingsStore> m_ownSettings;
    std::unique_ptr<host::HostClass> m_ownHost;
    Form1Parts m_parts;

    int m_mousePointer = convert::kPointerDefault;
    std::optional<QCursor> m_handCursor;

    QPushButton* PushButton3 = nullptr;
    FileListView* ListView1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QRadioButton* Option3 = nullptr;
    QRadioButton* Option4 = nullptr;
    QRadioButton* Option5 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton5 = nullptr;
    QPushButton* PushButton7 = nullptr;
    QPushButton* PushButton2 = nullptr;
    QPushButton* PushButton4 = nullptr;
    QMenu* m_listMenu = nullptr;
};

}  // namespace app
