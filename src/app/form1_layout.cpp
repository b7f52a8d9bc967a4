// The window's static layout: controls, captions, fonts, places and tab order. Places are given
// in twips as the layout was drawn (15 twips to the pixel).
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "app/form1.h"
#include "app/twips.h"

namespace app {

namespace {

QFont Arial(double points) {
    QFont font("Arial");
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

template <typename Control>
Control* Place(Control* control, const char* name, const QRect& place) {
    control->setObjectName(name);
    control->setGeometry(place);
    return control;
}

}  // namespace

const char kListToolTip[] =
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to reveal "
    "full names.";

void Form1::CreateWindow() {
    setObjectName("Form1");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(Pixels(8040), Pixels(6450));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    setFont(Arial(9));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

QPushButton* Form1::CreateButton(const char* name, const char* caption, const QRect& place) {
    auto* button = Place(new QPushButton(caption, this), name, place);
    button->setFont(Arial(11.25));
    button->setAutoDefault(false);
    return button;
}

void Form1::CreateHelpButton() {
    PushButton3 = CreateButton("PushButton3", "Help", Twips(120, 120, 7800, 405));
}

void Form1::CreateCommandButtons() {
    PushButton1 = CreateButton("PushButton1", "Add Excel Files", Twips(120, 3250, 3840, 405));
    PushButton5 = CreateButton("PushButton5", "Add All Excel Files In Folder", Twips(4080, 3250, 3840, 405));
    PushButton7 = CreateButton("PushButton7", "Clear List", Twips(120, 3760, 3840, 405));
    PushButton2 = CreateButton("PushButton2", "Start Converting", Twips(120, 5920, 7800, 405));
    PushButton4 = CreateButton("PushButton4", "Load Sample/Example Files", Twips(4080, 3760, 3840, 405));
}

void Form1::CreateFileList() {
    ListView1 =
        Place(new FileListView(*this, BesideProgram("drag.ico"), this), "ListView1", Twips(120, 630, 7800, 2535));
    ListView1->setToolTip(kListToolTip);
    ListView1->setFont(Arial(9));
    ListView1->header()->setStretchLastSection(false);
    ListView1->setHeaderHidden(false);
    ListView1->SetDropHandler([this](const std::vector<std::string>& paths) { ListView1_OLEDragDrop(paths); });
}

void Form1::CreateScopeOptions() {
    Frame2 = Place(new QGroupBox("Apply Changes To", this), "Frame2", Twips(120, 5100, 7800, 700));
    Option3 = Place(new QRadioButton("Entire workbook", Frame2), "Option3", Twips(2640, 300, 1860, 255));
    Option4 = Place(new QRadioButton("Active sheet", Frame2), "Option4", Twips(4680, 300, 1545, 255));
    Option5 = Place(new QRadioButton("Block of specific cells", Frame2), "Option5", Twips(240, 300, 2175, 255));
    // The options are one tab stop, and Tab lands on the selected one.
    for (QRadioButton* option : {Option3, Option4, Option5}) {
        connect(option, &QRadioButton::toggled, this,
                [option](bool selected) { option->setFocusPolicy(selected ? Qt::StrongFocus : Qt::ClickFocus); });
        option->setFocusPolicy(Qt::ClickFocus);
    }
    Option5->setChecked(true);
}

void Form1::CreateConversionOptions() {
    Frame1 = Place(new QGroupBox("Conversion Options", this), "Frame1", Twips(120, 4230, 7800, 810));
    Combo1 = Place(new QComboBox(Frame1), "Combo1", Twips(220, 300, 7350, 345));
    Combo1->setEditable(false);
}

void Form1::SetTabOrder() {
    QWidget* order[] = {ListView1, PushButton1, PushButton5, PushButton7, PushButton4, Combo1,
                        Option5,   Option3,     Option4,     PushButton2, PushButton3};
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        QWidget::setTabOrder(order[i], order[i + 1]);
    }
    ListView1->setFocus();
}

}  // namespace app
