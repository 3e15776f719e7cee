// What a screen reader finds on the module's screens: every control the user
// can act on has a name.

#include "ScreenTestFixture.h"

#include "host/SignInDialog.h"
#include "host/TBtnPesquisa.h"
#include "host/TDateEditPlus.h"

#include <QAccessible>
#include <QDialog>
#include <QRadioButton>

namespace {

// Decides by role which nodes must have a name. A role not listed counts only if the node can be
// checked, so a plain label is passed over but a list entry with a tick box is not.
bool isInteractive(const QAccessibleInterface* node) {
    switch (node->role()) {
        case QAccessible::Button:
        case QAccessible::ButtonDropDown:
        case QAccessible::ButtonDropGrid:
        case QAccessible::ButtonMenu:
        case QAccessible::CheckBox:
        case QAccessible::ColumnHeader:
        case QAccessible::ComboBox:
        case QAccessible::Dial:
        case QAccessible::EditableText:
        case QAccessible::Grip:
        case QAccessible::HotkeyField:
        case QAccessible::Link:
        case QAccessible::List:
        case QAccessible::MenuItem:
        case QAccessible::PageTab:
        case QAccessible::RadioButton:
        case QAccessible::ScrollBar:
        case QAccessible::Slider:
        case QAccessible::SpinBox:
        case QAccessible::Splitter:
        case QAccessible::Table:
        case QAccessible::Tree: return true;
        default: return node->state().checkable;  // a tick in a list
    }
}

// Adds one step to the path that locates a node in a failure message, such as ' > QPushButton
// "btnOk"'. Nodes without a QObject behind them are shown by their role number instead.
QString describe(const QAccessibleInterface* node, const QString& path) {
    const QObject* object = node->object();
    const QString what = object
                             ? QStringLiteral("%1 \"%2\"").arg(object->metaObject()->className(), object->objectName())
                             : QStringLiteral("role %1").arg(int(node->role()));
    return path + QStringLiteral(" > ") + what;
}

// The interactive nodes under root, hidden ones included, that have no name.
void collectUnnamed(QAccessibleInterface* node, const QString& path, QStringList& unnamed) {
    // Ends the walk at a missing child, and likewise at a missing root.
    if (!node)
        return;
    const QString here = describe(node, path);
    // A name made only of blanks counts as no name.
    if (isInteractive(node) && node->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << here;
    // The walk goes on below an unnamed control too, so one run lists them all, each with its full
    // path.
    for (int i = 0; i < node->childCount(); ++i)
        collectUnnamed(node->child(i), here, unnamed);
}

QStringList unnamedControlsOf(QWidget* window) {
    QStringList unnamed;
    collectUnnamed(QAccessible::queryAccessibleInterface(window), QString(), unnamed);
    return unnamed;
}

void expectAllNamed(QWidget* window, const char* what) {
    const QStringList unnamed = unnamedControlsOf(window);
    // EXPECT rather than ASSERT, so one screen with unnamed controls does not keep the next from
    // being examined.
    EXPECT_TRUE(unnamed.isEmpty()) << what << ":\n" << qPrintable(unnamed.join('\n'));
}

class AccessibleNamesTest : public ScreenTest {};

TEST_F(AccessibleNamesTest, EveryInteractiveControlOfBothScreensThePickerAndTheBusyOverlayHasAName) {
    ASSERT_TRUE(openScreen());
    expectAllNamed(screen(), "the management screen has unnamed controls");
    EXPECT_EQ(screen()->sbtFiltrar->accessibleName().toStdString(), "Filtrar") << "an icon button says its hint";

    // The overlay is examined while the animation is active, and DeactiveShowAvi must follow
    // before the test goes on to the filter screen.
    ActiveShowAvi(s_frame, saProcessando);
    ASSERT_NE(host::showAviOverlay(), nullptr);
    expectAllNamed(host::showAviOverlay(), "the busy overlay has unnamed controls");
    DeactiveShowAvi();

    bool pickerSeen = false;
    // The watch must exist before Ctrl+L is pressed: its handler does the checks while the filter
    // screen is up, and the results are read right after the key press.
    const ModalWatch filterScreen(modalNamed(QStringLiteral("frmFiltroAtividades")), [&](QWidget& window) {
        // The cast is unchecked, so the watched name must belong to a TfrmFiltroAtividades.
        auto* filter = static_cast<TfrmFiltroAtividades*>(&window);
        expectAllNamed(filter, "the filter screen has unnamed controls");
        EXPECT_EQ(filter->depDataIni->accessibleName().toStdString(), "De (Período)") << "an edit says its label";

        filter->rbtFLista->click();
        // Set up before the click on btnFilial for the same reason. It lives only inside this
        // handler, which is why pickerSeen carries the result out.
        const ModalWatch picker(modalNamed(QStringLiteral("frmPesquisaLista")), [&](QWidget& dialog) {
            pickerSeen = true;
            expectAllNamed(&dialog, "the picker has unnamed controls");
            // Windows are closed from the inside out: the picker first, then the filter screen
            // that opened it.
            static_cast<QDialog&>(dialog).reject();
        });
        filter->btnFilial->click();
        filter->Close();
    });
    pressCtrlL(screen()->dbgPadrao);
    EXPECT_TRUE(filterScreen.answered()) << "Ctrl+L must open the filter screen";
    EXPECT_TRUE(pickerSeen) << "the branch picker must open";
    EXPECT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
}

TEST_F(AccessibleNamesTest, TheSignInDialogNamesItsFieldsAfterTheirLabels) {
    SignInDialog dialog("127.0.0.1:8211", "Sessão expirada: entre novamente.", "ana", {}, s_frame);
    dialog.show();
    expectAllNamed(&dialog, "the sign-in dialog has unnamed controls");
    EXPECT_EQ(dialog.edtUsuario->accessibleName().toStdString(), "Usuário");
    EXPECT_EQ(dialog.edtSenha->accessibleName().toStdString(), "Senha");
}

}  // namespace
