#include "app/form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>

#include "app/cursor_file.h"
#include "app/ini_settings.h"
#include "app/qt_prompts.h"
#include "app/twips.h"
#include "convert/catalogue.h"
#include "convert/host_instances.h"
#include "convert/numeric_text.h"
#include "filelist/add_files.h"
#include "host/file_host/file_host.h"
#include "samples/path_exists.h"
#include "samples/sample_files.h"

#ifndef QUORVANE_HOME_PAGE
#define QUORVANE_HOME_PAGE "https://www.brindlecote.example/quorvane"
#endif

namespace app {

namespace {

constexpr char kHelpText[] = "The cells that you work on must be numbers only, not text or numbers and text.";
constexpr char kListColumn[] = "Excel File(s)";
constexpr int kListColumnTwips = 7000;

// The separators and currency sign of the user's number format.
host::NumberLocale UserNumberLocale() {
    QLocale user = QLocale::system();
    if (user.language() == QLocale::C) {
        return host::NumberLocale::EnUs();
    }
    return {user.decimalPoint().toStdString(), user.groupSeparator().toStdString(),
            user.currencySymbol().toStdString()};
}

}  // namespace

std::string ShortTitleOf(const std::string& productTitle) {
    std::string title = productTitle;
    do {
        size_t blank = title.rfind(' ');
        if (blank == std::string::npos) {
            break;
        }
        title.erase(blank);
    } while (title.size() > 40);
    return title;
}

Form1::Form1(Form1Parts parts) : m_parts(std::move(parts)) {
    UseOwnPartsWhereNoneGiven();
    CreateWindow();
    CreateHelpButton();
    CreateFileList();
    CreateScopeOptions();
    CreateConversionOptions();
    CreateCommandButtons();
    SetTabOrder();
    ConnectHandlers();
    WatchPointerMoves();
    CreateListMenu();
}

Form1::~Form1() = default;

void Form1::UseOwnPartsWhereNoneGiven() {
    if (m_parts.programFolder.isEmpty()) {
        m_parts.programFolder = QCoreApplication::applicationDirPath();
    }
    if (!m_parts.numberLocale) {
        m_parts.numberLocale = UserNumberLocale();
    }
    if (!m_parts.prompts) {
        m_ownPrompts = std::make_unique<QtPrompts>(this);
        m_parts.prompts = m_ownPrompts.get();
    }
    if (!m_parts.settings) {
        m_ownSettings = std::make_unique<IniSettings>();
        m_parts.settings = m_ownSettings.get();
    }
    if (!m_parts.host) {
        dialogue::Prompts* prompts = m_parts.prompts;
        m_ownHost = std::make_unique<host::FileHost>(
            [prompts](host::Application& app, const std::string& prompt) {
                return prompts->HighlightRange(app, prompt);
            },
            host::OpenOptions::WithLocale(*m_parts.numberLocale));
        m_parts.host = m_ownHost.get();
    }
    if (!m_parts.homePageDraw) {
        m_parts.homePageDraw = [] { return QRandomGenerator::global()->bounded(1, 101); };
    }
    if (!m_parts.openUrl) {
        m_parts.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }
    if (!m_parts.endProgram) {
        m_parts.endProgram = [] { QCoreApplication::quit(); };
    }
}

QString Form1::BesideProgram(const QString& name) const {
    return m_parts.programFolder + '/' + name;
}

std::string Form1::ProgramFolder() const {
    return m_parts.programFolder.toStdString();
}

bool Form1::Form_Load() {
    dialogue::Prompts& prompts = *m_parts.prompts;
    dialogue::ReportingProcedure proc(prompts, dialogue::kContextFormLoad);
    if (proc.Test(102, [&] { return QFileInfo(BesideProgram("x/o.cjs")).isFile(); })) {
        proc.Line(104, [&] { ApplySkinColours(); });
    }
    if (proc.Test(106, [&] { return samples::PathExists(BesideProgram("HAND-M.CUR").toStdString()); })) {
        proc.Line(108, [&] { LoadHandPointer(); });
    }
    int draw = 0;
    proc.Line(110, [&] { draw = m_parts.homePageDraw(); });
    if (proc.Test(112, [&] { return draw == 7; })) {
        proc.Line(114, [&] { m_parts.openUrl(QUrl(QUORVANE_HOME_PAGE)); });
    }
    samples::RecordSamplesAtStartup(ProgramFolder(), *m_parts.settings, proc, 116);  // and 118
    proc.Line(120, [&] { setWindowTitle(kProductTitle); });
    proc.Line(122, [&] { setWindowIcon(QIcon(":/quorvane.ico")); });
    proc.Line(124, [&] { prompts.SetShortTitle(ShortTitleOf(kProductTitle)); });
    proc.Line(126, [&] { ListView1->setHeaderLabels({kListColumn}); });
    proc.Line(128, [&] { ListView1->header()->resizeSection(0, Pixels(kListColumnTwips)); });
    RestoreScope(proc);
    for (const convert::Conversion& conversion : convert::Catalogue()) {
        proc.Line(142, [&] { Combo1->addItem(QString::fromUtf8(conversion.label.data(), conversion.label.size())); });
    }
    proc.Line(144, [&] { SelectStoredConversion(); });
    bool present = true;
    proc.Line(146, [&] { present = convert::PresenceCheck(*m_parts.host, prompts); });
    return present;
}

void Form1::ApplySkinColours() {
    QColor face = QApplication::palette().color(QPalette::Button);
    for (QWidget* control : std::initializer_list<QWidget*>{this, Frame1, Frame2, Option3, Option4, Option5}) {
        QPalette colours = control->palette();
        colours.setColor(QPalette::Window, face);
        control->setPalette(colours);
    }
}

void Form1::LoadHandPointer() {
    m_handCursor = LoadCursorFile(BesideProgram("HAND-M.CUR"));
    if (!m_handCursor) {
        throw host::Failure(host::errors::kInvalidPicture, "Invalid picture");
    }
}

double Form1::StoredType() const {
    std::optional<double> type =
        convert::ReadShownNumber(m_parts.settings->Read(dialogue::kSettingType, "1"), *m_parts.numberLocale);
    if (!type) {
        throw host::Failure(host::errors::kTypeMismatch, "Type mismatch");
    }
    return *type;
}

void Form1::RestoreScope(dialogue::ReportingProcedure& proc) {
    if (proc.Test(130, [&] { return StoredType() == 1; })) {
        proc.Line(132, [&] { Option3->setChecked(true); });
    } else if (proc.Test(134, [&] { return StoredType() == 2; })) {
        proc.Line(136, [&] { Option4->setChecked(true); });
    } else if (proc.Test(138, [&] { return StoredType() == 3; })) {
        proc.Line(140, [&] { Option5->setChecked(true); });
    }
}

void Form1::SelectStoredConversion() {
    QString stored = QString::fromStdString(m_parts.settings->Read(dialogue::kSettingCombo, "Inch To Centimeter"));
    Combo1->setCurrentIndex(Combo1->findText(stored, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void Form1::SetMousePointer(int pointer) {
    m_mousePointer = pointer;
    if (pointer == convert::kPointerBusy) {
        setCursor(Qt::WaitCursor);
    } else if (pointer == convert::kPointerHand && m_handCursor) {
        setCursor(*m_handCursor);
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

void Form1::Form_MouseMove() {
    if (m_mousePointer != convert::kPointerBusy) {
        SetMousePointer(convert::kPointerDefault);
    }
}

void Form1::PushButton_MouseMove() {
    if (m_mousePointer != convert::kPointerBusy) {
        SetMousePointer(convert::kPointerHand);
    }
}

filelist::ListServices Form1::Services() {
    return {*ListView1, *m_parts.prompts, *m_parts.settings, [this](int pointer) { SetMousePointer(pointer); },
            [] { QCoreApplication::processEvents(); }};
}

void Form1::PushButton1_Click() {
    filelist::ListServices services = Services();
    filelist::AddExcelFiles(services);
}

void Form1::PushButton2_Click() {
    std::unique_ptr<history::RunRecorder> history = StartRunHistory();
    convert::RunConversion(*this, *m_parts.host, *m_parts.prompts, *m_parts.numberLocale, history.get());
}

void Form1::PushButton3_Click() {
    dialogue::ReportingProcedure proc(*m_parts.prompts, dialogue::kContextPushButton3);
    proc.Line(100, [&] { m_parts.prompts->MessageBox(kHelpText, dialogue::kOkOnly); });
}

void Form1::PushButton4_Click() {
    dialogue::ReportingProcedure proc(*m_parts.prompts, dialogue::kContextPushButton4);
    proc.Line(100, [&] {
        samples::LoadSamples(*ListView1, *m_parts.prompts, *m_parts.settings, ProgramFolder(),
                             [this](const std::string& folder) {
                                 m_parts.openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
                             });
    });
}

void Form1::PushButton5_Click() {
    filelist::ListServices services = Services();
    filelist::AddAllExcelFilesInFolder(services);
}

void Form1::PushButton7_Click() {
    dialogue::ReportingProcedure proc(*m_parts.prompts, dialogue::kContextPushButton7);
    proc.Line(100, [&] { ListView1->Clear(); });
}

void Form1::ListView1_OLEDragDrop(const std::vector<std::string>& paths) {
    filelist::ListServices services = Services();
    filelist::AddDroppedPaths(services, paths);
}

void Form1::Combo1_Change() {
    m_parts.settings->Write(dialogue::kSettingCombo, Combo1->currentText().toStdString());
}
void Form1::Combo1_Click() {
    m_parts.settings->Write(dialogue::kSettingCombo, Combo1->currentText().toStdString());
}
void Form1::Option3_Click() {
    m_parts.settings->Write(dialogue::kSettingType, "1");
}
void Form1::Option4_Click() {
    m_parts.settings->Write(dialogue::kSettingType, "2");
}
void Form1::Option5_Click() {
    m_parts.settings->Write(dialogue::kSettingType, "3");
}

void Form1::Form_Unload() {
    m_parts.endProgram();
}

int32_t Form1::ListCount() {
    return ListView1->Count();
}
std::string Form1::ListText(int32_t index) {
    return ListView1->Text(index);
}
bool Form1::Option3Selected() {
    return Option3->isChecked();
}
bool Form1::Option4Selected() {
    return Option4->isChecked();
}
bool Form1::Option5Selected() {
    return Option5->isChecked();
}
int Form1::SelectorPosition() {
    return Combo1->currentIndex();
}

void Form1::ConnectHandlers() {
    auto on = [this](QPushButton* button, void (Form1::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { Unreported([&] { (this->*handler)(); }); });
    };
    on(PushButton1, &Form1::PushButton1_Click);
    on(PushButton2, &Form1::PushButton2_Click);
    on(PushButton3, &Form1::PushButton3_Click);
    on(PushButton4, &Form1::PushButton4_Click);
    on(PushButton5, &Form1::PushButton5_Click);
    on(PushButton7, &Form1::PushButton7_Click);
    connect(Combo1, &QComboBox::activated, this, [this] { Unreported([this] { Combo1_Click(); }); });
    connect(Combo1, &QComboBox::editTextChanged, this, [this] { Unreported([this] { Combo1_Change(); }); });
    connect(Option3, &QRadioButton::clicked, this, [this] { Unreported([this] { Option3_Click(); }); });
    connect(Option4, &QRadioButton::clicked, this, [this] { Unreported([this] { Option4_Click(); }); });
    connect(Option5, &QRadioButton::clicked, this, [this] { Unreported([this] { Option5_Click(); }); });
}

void Form1::Unreported(const std::function<void()>& handler) {
    // Qt's event handling must not see an exception; the user sees the failure instead.
    try {
        handler();
    } catch (const std::exception& error) {
        m_parts.prompts->MessageBox(dialogue::AsFailure(error).Description(),
                                    dialogue::kOkOnly | dialogue::kExclamation, dialogue::kApplicationErrorTitle);
    }
}

void Form1::WatchPointerMoves() {
    for (QWidget* watched : std::initializer_list<QWidget*>{this, Frame1, Frame2, PushButton1, PushButton2, PushButton3,
                                                            PushButton4, PushButton5, PushButton7}) {
        watched->setMouseTracking(true);
        watched->installEventFilter(this);
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        auto* over = static_cast<QWidget*>(watched);
        // A move over a control passes on to its container, which must not take it for its own.
        if (!over->childAt(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            if (qobject_cast<QPushButton*>(over)) {
                PushButton_MouseMove();
            } else {
                Form_MouseMove();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent* event) {
    event->accept();
    Form_Unload();
}

}  // namespace app
