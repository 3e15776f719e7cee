// The accessible names the application object gives controls that code left
// unnamed, from what the user sees of them.

#include "platform/widgets/AccessibleNames.h"

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

std::string nameOf(const QWidget* widget) { return widget->accessibleName().toStdString(); }

// Sets a fixed geometry instead of using a layout, because a label is matched to a control by
// where the two lie. The parent owns the widget.
template <class T>
T* placed(QWidget* parent, int x, int y, int width = 80, int height = 20) {
    auto* widget = new T(parent);
    widget->setGeometry(x, y, width, height);
    return widget;
}

// A view does not take ownership of the model it is given, so the model gets the view as its
// parent and goes with it.
QTableView* tableWithColumns(QWidget* parent, const QStringList& titles) {
    auto* view = new QTableView(parent);
    auto* model = new QStandardItemModel(1, int(titles.size()), view);
    model->setHorizontalHeaderLabels(titles);
    view->setModel(model);
    return view;
}

class AccessibleNamesTest : public ::testing::Test {
protected:
    // Tests add their controls to the window before calling this, so that one show makes them
    // visible together, and read the names afterwards. A failed wait ends show() but not the test
    // that called it.
    void show() {
        window.resize(600, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
};

TEST_F(AccessibleNamesTest, anIconButtonSaysItsHintAndFollowsIt) {
    auto* icon = placed<QToolButton>(&window, 0, 0);
    icon->setToolTip("Atualizar (F5)");
    auto* captioned = placed<QToolButton>(&window, 100, 0);
    captioned->setText("&Abrir");
    captioned->setToolTip("Abre o arquivo");
    auto* richHint = placed<QToolButton>(&window, 200, 0);
    richHint->setToolTip("<b>Filiais marcadas</b><br>0001<br>0002");
    show();
    EXPECT_EQ(nameOf(icon), "Atualizar (F5)");
    EXPECT_EQ(nameOf(captioned), "") << "a button with a caption is named by its caption already";
    EXPECT_EQ(nameOf(richHint), "Filiais marcadas") << "a hint in markup gives its first line as plain text";

    icon->setToolTip("Recarregar");
    EXPECT_EQ(nameOf(icon), "Recarregar") << "a derived name follows a new hint";
    // From here on the hint no longer matters, so the naming code must be able to tell a name it
    // derived itself from one set by a caller.
    icon->setAccessibleName("Botão nomeado");
    icon->setToolTip("Outra dica");
    EXPECT_EQ(nameOf(icon), "Botão nomeado") << "a name set by code always wins";
}

TEST_F(AccessibleNamesTest, anEditSaysItsLabelElseItsPlaceholderElseItsHint) {
    auto* buddyLabel = placed<QLabel>(&window, 300, 0);
    buddyLabel->setText("&Nome:");
    auto* withBuddy = placed<QLineEdit>(&window, 0, 200);  // far from its label: the buddy decides
    buddyLabel->setBuddy(withBuddy);

    // The label ends at x 30 and the edit starts at x 40 on the same row, with nothing between
    // them.
    placed<QLabel>(&window, 0, 40, 30)->setText("De");
    auto* beside = placed<QLineEdit>(&window, 40, 40);

    // The label spans x 0 to 30, the first edit 40 to 120, and the second starts at 130. The first
    // edit blocks the label from the second, which falls back to its placeholder.
    placed<QLabel>(&window, 0, 80, 30)->setText("Até");
    placed<QLineEdit>(&window, 40, 80);
    auto* behindAnother = placed<QLineEdit>(&window, 130, 80);
    behindAnother->setPlaceholderText("Dia da semana");

    // The label ends at y 120 and the spin box starts at y 122, with the same left edge.
    placed<QLabel>(&window, 300, 100)->setText("Quantidade");
    auto* below = placed<QSpinBox>(&window, 300, 122);

    // No label is beside or right above this edit and it has no placeholder, so the hint is what
    // remains.
    auto* hinted = placed<QLineEdit>(&window, 0, 300);
    hinted->setToolTip("Texto a procurar");
    show();

    EXPECT_EQ(nameOf(withBuddy), "Nome") << "the label whose buddy the edit is, without its mark and colon";
    EXPECT_EQ(nameOf(beside), "De") << "the label just before the edit on its row";
    EXPECT_EQ(nameOf(behindAnother), "Dia da semana") << "a label with another control in between is not its label";
    EXPECT_EQ(nameOf(below), "Quantidade") << "the label right above";
    EXPECT_EQ(nameOf(hinted), "Texto a procurar");
}

TEST_F(AccessibleNamesTest, aGroupBoxTitleFollowsTheNameOfWhatItHolds) {
    // Child positions are relative to the group box. The title goes in brackets after a name found
    // in the usual way, from a label for the edit and from a hint for the button.
    auto* group = new QGroupBox("Período", &window);
    group->setGeometry(0, 0, 300, 100);
    placed<QLabel>(group, 8, 30, 20)->setText("De");
    auto* edit = placed<QLineEdit>(group, 30, 30);
    auto* search = placed<QToolButton>(group, 120, 30);
    search->setToolTip("Pesquisar");
    show();
    EXPECT_EQ(nameOf(edit), "De (Período)");
    EXPECT_EQ(nameOf(search), "Pesquisar (Período)");
}

TEST_F(AccessibleNamesTest, aGridSaysItsCaption) {
    // The grids under a titled parent have a column title as well, "Código", which must lose to
    // the parent's title.
    auto* group = new QGroupBox("Filiais", &window);
    group->setGeometry(0, 0, 200, 150);
    QTableView* inGroup = tableWithColumns(group, {"Código"});

    auto* tabs = new QTabWidget(&window);
    tabs->setGeometry(200, 0, 200, 150);
    auto* page = new QWidget;
    tabs->addTab(page, "&Consulta");
    QTableView* onPage = tableWithColumns(page, {"Código"});

    // The window around this grid has no title, so the header texts are joined instead, without
    // the hidden column 1.
    QTableView* plain = tableWithColumns(&window, {"Data", "Oculta", "Tarefa"});
    plain->setGeometry(0, 200, 300, 150);
    plain->setColumnHidden(1, true);

    QDialog dialog;
    dialog.setWindowTitle("Processo");
    QTableView* inDialog = tableWithColumns(&dialog, {"Código"});
    show();
    // The dialog is a window of its own and needs its own show. Nothing waits for events
    // afterwards, so its grid must be named by the time show() returns.
    dialog.show();

    EXPECT_EQ(nameOf(inGroup), "Filiais") << "a grid in a group box: the group's title";
    EXPECT_EQ(nameOf(onPage), "Consulta") << "a grid on a tab page: the tab's title";
    EXPECT_EQ(nameOf(inDialog), "Processo") << "a grid in a dialog: the dialog's title";
    EXPECT_EQ(nameOf(plain), "Data, Tarefa") << "else its shown column titles";
}

TEST_F(AccessibleNamesTest, splittersAndFormsInsideAnotherWindowAreNamedToo) {
    auto* layout = new QVBoxLayout(&window);
    // Two widgets are needed for a handle to appear between them. That handle has index 1;
    // QSplitter keeps handle 0 hidden.
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(new QWidget);
    splitter->addWidget(new QWidget);
    layout->addWidget(splitter);
    // Once in the layout this widget is no longer a window, so no title bar shows its caption.
    auto* child = new QWidget;
    child->setWindowTitle("Gerenciamento de Processos da Unidade");
    layout->addWidget(child);
    show();
    EXPECT_EQ(nameOf(splitter), "Divisor");
    EXPECT_EQ(nameOf(splitter->handle(1)), "Divisor");
    EXPECT_EQ(nameOf(child), "Gerenciamento de Processos da Unidade")
        << "a form shown inside another window is named by its caption";
    EXPECT_EQ(nameOf(&window), "") << "a window is named by its title already";
}

}  // namespace
