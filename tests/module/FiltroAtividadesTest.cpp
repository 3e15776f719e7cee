// The filter screen through its real widgets: layout, start states, the
// verification order, the normalisation of the criteria, save and restore,
// cancel, a failing reload and the week-day boxes.

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "host/PesquisaLista.h"
#include "host/TADOIBQuery.h"
#include "host/TBtnPesquisa.h"
#include "host/TDateEditPlus.h"
#include "host/TMessages.h"
#include "host/TdtmDBGeral.h"
#include "module/ModuleState.h"
#include "platform/core/TClientDataSet.h"
#include "platform/widgets/TApplication.h"
#include "platform/widgets/TDataSource.h"
#include "screens/Cli_KPU51200.h"
#include "screens/Cli_KPU51210.h"
#include "tests/module/FiltroEnvironment.h"
#include "tests/module/FiltroTestSupport.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/Eventually.h"
#include "tests/support/FieldTable.h"
#include "tests/support/TextContrast.h"

using namespace filtro_test;

namespace {

// The value a text criterion holds when it restricts nothing. After a restore, stProcesso equals
// it, and a grayed check box gives the same letter through VdChk. Tests that pick from a list
// compare with EXPECT_NE against it to prove that the pick reached the screen.
const QString T = QStringLiteral("T");

// Day-first text, the form in which the date edits show their value. The tests use it both to type
// a date and to compare what an edit shows, so 18 December 2026 has the same spelling on both
// sides.
QString ddmmyyyy(TDateTime d) { return FormatDateTime(QStringLiteral("DD/MM/YYYY"), d); }

// Compares field by field with non-fatal checks, so one run lists all the differing criteria and
// not just the first. The dates are compared through Value without tolerance, so a difference in
// the time part counts too. A field added to TFiltroAtual has to be added here as well, or the
// tests on cancel, refusal and restart will not notice a change in it.
void expectFilterEq(const TFiltroAtual& a, const TFiltroAtual& b, const char* where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(a.boGrupoFilialLista, b.boGrupoFilialLista);
    EXPECT_EQ(a.stGrupoFilial, b.stGrupoFilial);
    EXPECT_EQ(a.boFilialLista, b.boFilialLista);
    EXPECT_EQ(a.stFilial, b.stFilial);
    EXPECT_EQ(a.dtDataIni.Value, b.dtDataIni.Value);
    EXPECT_EQ(a.dtDataFin.Value, b.dtDataFin.Value);
    EXPECT_EQ(a.boProcessoLista, b.boProcessoLista);
    EXPECT_EQ(a.stProcesso, b.stProcesso);
    EXPECT_EQ(a.csConcluida, b.csConcluida);
    EXPECT_EQ(a.stConcluida, b.stConcluida);
    EXPECT_EQ(a.csValidada, b.csValidada);
    EXPECT_EQ(a.stValidada, b.stValidada);
    EXPECT_EQ(a.boResponsavelLista, b.boResponsavelLista);
    EXPECT_EQ(a.stResponsavel, b.stResponsavel);
    EXPECT_EQ(a.boOperConclLista, b.boOperConclLista);
    EXPECT_EQ(a.stOperConcl, b.stOperConcl);
    EXPECT_EQ(a.boOperValidLista, b.boOperValidLista);
    EXPECT_EQ(a.stOperValid, b.stOperValid);
}

// Adds nothing to the shared fixture but a suite name for the tests that open the screen. Tests
// written with plain TEST build their own form and show no window.
class FiltroAtividades : public FiltroScreenTest {};

// ---- Layout --------------------------------------------------------------------

struct Place {
    // Object name given to findChild, so it must match the widget's objectName exactly.
    const char* name;
    // nullptr skips the text check; it is used for the controls that are neither group boxes nor
    // captioned buttons.
    const char* caption;
    // Relative to the parent widget, as QWidget::geometry() reports it. That is why the radio
    // buttons of different groups share positions such as 8, 25.
    int left, top, width, height;
};

TEST(FiltroLayout, EveryControlSitsWhereTheScreenPutsIt) {
    TfrmFiltroAtividades form;  // constructed only: the layout and its start states
    EXPECT_EQ(form.Caption(), QStringLiteral("Filtro Gerenciamento de Processos da Unidade"));
    EXPECT_EQ(form.ClientWidth(), 631);
    EXPECT_EQ(form.ClientHeight(), 196);
    EXPECT_EQ(QPoint(form.Left(), form.Top()), QPoint(206, 140));
    EXPECT_EQ(form.lblCodTela->text(), QStringLiteral("KPU51210"));
    EXPECT_EQ(form.lblCodTela->width(), 53);
    EXPECT_EQ(form.grbFiltroPadrao->size(), QSize(576, 196));
    EXPECT_EQ(form.panMenu->x(), 576);
    EXPECT_EQ(form.panMenu->height(), 196);

    const Place places[] = {
        {"grbGrupoFilial", "Grupo de Filial", 6, 8, 110, 90},
        {"grbFilial", "Filial", 120, 8, 110, 90},
        {"grbPeriodo", "Período", 234, 8, 223, 90},
        {"grbProcesso", "Processo", 461, 8, 110, 90},
        {"grbSituacao", "Situação", 6, 101, 110, 90},
        {"grbResponsavel", "Responsável", 120, 101, 110, 90},
        {"grbOperConcl", "Conclusão", 234, 101, 110, 90},
        {"grbOperValid", "Validação", 348, 101, 110, 90},
        {"rbtGFTodos", "Todos", 8, 25, 65, 17},
        {"rbtGFLista", "Lista", 8, 49, 57, 17},
        {"rbtFTodos", "Todos", 8, 25, 65, 17},
        {"rbtFLista", "Lista", 8, 49, 57, 17},
        {"rbtPTodos", "Todos", 8, 25, 65, 17},
        {"rbtPLista", "Lista", 8, 49, 65, 17},
        {"rbtRTodos", "Todos", 8, 25, 65, 17},
        {"rbtRLista", "Lista", 8, 49, 65, 17},
        {"rbtOCTodos", "Todos", 8, 25, 65, 17},
        {"rbtOCLista", "Lista", 8, 49, 65, 17},
        {"rbtOVTodos", "Todos", 8, 25, 65, 17},
        {"rbtOVLista", "Lista", 8, 49, 65, 17},
        {"btnGrupoFilial", nullptr, 72, 47, 21, 21},
        {"btnFilial", nullptr, 72, 47, 21, 21},
        {"btnProcesso", nullptr, 72, 47, 21, 21},
        {"btnResponsavel", nullptr, 72, 47, 21, 21},
        {"btnOperConcl", nullptr, 72, 47, 21, 21},
        {"btnOperValid", nullptr, 72, 47, 21, 21},
        {"depDataIni", nullptr, 29, 21, 121, 21},
        {"depDataFin", nullptr, 29, 44, 121, 21},
        {"edtDiaSemanaIni", nullptr, 154, 21, 57, 21},
        {"edtDiaSemanaFin", nullptr, 154, 44, 57, 21},
        {"chbConcluida", "Concluída", 8, 25, 97, 17},
        {"chbValidada", "Validada", 8, 49, 97, 17},
        {"lblGFMarcados", nullptr, 8, 69, 94, 15},
        {"lblFMarcados", nullptr, 8, 69, 94, 15},
        {"lblPMarcados", nullptr, 8, 69, 94, 15},
        {"lblRMarcados", nullptr, 8, 69, 94, 15},
        {"lblOCMarcados", nullptr, 8, 69, 94, 15},
        {"lblOVMarcados", nullptr, 8, 69, 94, 15},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        auto* w = form.findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(w, nullptr) << "no control named " << p.name;
        EXPECT_EQ(w->geometry(), QRect(p.left, p.top, p.width, p.height));
        if (p.caption) {
            QString text;
            if (auto* g = qobject_cast<QGroupBox*>(w))
                text = g->title();
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                text = b->text();
            EXPECT_EQ(text.remove(QRegularExpression("&(?!&)")), QString::fromUtf8(p.caption)) << "as shown";
        }
        EXPECT_EQ(w->font().pointSize(), 8);
        EXPECT_EQ(w->font().bold(), qobject_cast<QGroupBox*>(w) != nullptr);
    }
    EXPECT_EQ(form.lblDe->text(), QStringLiteral("De"));
    EXPECT_EQ(form.lblDe->pos(), QPoint(8, 25));
    EXPECT_EQ(form.lblAte->text(), QStringLiteral("Até"));
    EXPECT_EQ(form.lblAte->pos(), QPoint(8, 48));
    for (QLabel* l : {form.lblDe, form.lblAte}) {
        EXPECT_EQ(l->font().pointSize(), 8) << l->objectName().toStdString();
        EXPECT_FALSE(l->font().bold()) << l->objectName().toStdString() << " inherits the group's bold caption";
    }
    for (QGroupBox* g : form.grbFiltroPadrao->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
        EXPECT_EQ(g->parentWidget(), form.grbFiltroPadrao) << g->objectName().toStdString();
}

TEST(FiltroLayout, AltAndEachGroupsUnderlinedLetterGoesToTheGroup) {
    TfrmFiltroAtividades form;
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const std::pair<Qt::Key, QGroupBox*> mnemonics[] = {
        {Qt::Key_G, form.grbGrupoFilial}, {Qt::Key_F, form.grbFilial},    {Qt::Key_P, form.grbPeriodo},
        {Qt::Key_R, form.grbProcesso},    {Qt::Key_S, form.grbSituacao},  {Qt::Key_E, form.grbResponsavel},
        {Qt::Key_C, form.grbOperConcl},   {Qt::Key_V, form.grbOperValid},
    };
    for (const auto& [key, group] : mnemonics) {
        SCOPED_TRACE(group->objectName().toStdString());
        QTest::keyClick(&form, key, Qt::AltModifier);
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(focused && group->isAncestorOf(focused))
            << "focus on " << (focused ? focused->objectName().toStdString() : "nothing");
    }
    form.hide();
}

TEST(FiltroLayout, EveryCaptionFitsItsControl) {
    TfrmFiltroAtividades form;
    for (auto* b : form.grbFiltroPadrao->findChildren<QAbstractButton*>()) {
        if (qobject_cast<TBtnPesquisa*>(b))
            continue;
        EXPECT_LE(b->sizeHint().width(), b->width()) << b->objectName().toStdString() << " clips its caption";
        EXPECT_LE(b->sizeHint().height(), b->height() + 2) << b->objectName().toStdString();
    }
    for (auto* g : form.grbFiltroPadrao->findChildren<QGroupBox*>()) {
        const int titleWidth =
            QFontMetrics(g->font()).horizontalAdvance(g->title().remove(QRegularExpression("&(?!&)")));
        EXPECT_LE(titleWidth + 16, g->width()) << g->objectName().toStdString() << " clips its title";
    }
    for (auto* l : form.grbFiltroPadrao->findChildren<QLabel*>())
        EXPECT_GE(l->width(), l->sizeHint().width()) << l->objectName().toStdString();
    EXPECT_LE(QFontMetrics(form.lblCodTela->font()).horizontalAdvance(form.lblCodTela->text()),
              form.lblCodTela->width())
        << "lblCodTela clips its caption";
    for (auto* e : {form.edtDiaSemanaIni, form.edtDiaSemanaFin})
        EXPECT_LE(QFontMetrics(e->font()).horizontalAdvance(QStringLiteral("Sáb")) + 8, e->width());
}

// The disabled week-day boxes as drawn: the strongest text pixel against the
// box's background (its most common colour).
TEST(FiltroLayout, TheDisabledWeekDayBoxesCanBeRead) {
    TfrmFiltroAtividades form;
    // These dates are a Friday and a Saturday, so the boxes show "Sex" and "Sáb". Setting a date
    // fills its box even though the form has not been shown, which is all this test needs to draw
    // them.
    form.depDataIni->SetDate(EncodeDate(2026, 12, 18));
    form.depDataFin->SetDate(EncodeDate(2026, 12, 19));
    for (QLineEdit* box : {form.edtDiaSemanaIni, form.edtDiaSemanaFin}) {
        SCOPED_TRACE(box->objectName().toStdString());
        // An enabled box would be drawn in other colours and an empty one has no text pixel to
        // measure, so either case would make the contrast below meaningless.
        ASSERT_FALSE(box->isEnabled());
        ASSERT_FALSE(box->text().isEmpty());
        const QImage image = box->grab().toImage();
        // Trims 3 pixels from each side before measuring, so that the frame of the edit is not
        // taken for text. At one image pixel per screen pixel, a 57 by 21 box leaves 51 by 15.
        const TextContrast drawn = textContrast(image.copy(image.rect().adjusted(3, 3, -3, -3)));
        EXPECT_EQ(drawn.background, QColor(0xF0, 0xF0, 0xF0)) << "the box keeps its clBtnFace background";
        EXPECT_GE(drawn.ratio, 4.5) << "the disabled text \"" << box->text().toStdString()
                                    << "\" is too faint to read: contrast " << drawn.ratio << ":1";
    }
}

TEST(FiltroLayout, StartStatesAndTabOrder) {
    TfrmFiltroAtividades form;
    for (QRadioButton* r :
         {form.rbtGFTodos, form.rbtFTodos, form.rbtPTodos, form.rbtRTodos, form.rbtOCTodos, form.rbtOVTodos})
        EXPECT_TRUE(r->isChecked()) << r->objectName().toStdString();
    for (QRadioButton* r :
         {form.rbtGFLista, form.rbtFLista, form.rbtPLista, form.rbtRLista, form.rbtOCLista, form.rbtOVLista})
        EXPECT_FALSE(r->isChecked()) << r->objectName().toStdString();
    // Each search button belongs to the "Lista" radio button of its group, and Associate() must
    // return that same widget. A button wired to a neighbour's radio would still look right on the
    // screen, so the pairs are spelled out here.
    const std::pair<TBtnPesquisa*, QRadioButton*> buttons[] = {
        {form.btnGrupoFilial, form.rbtGFLista}, {form.btnFilial, form.rbtFLista},
        {form.btnProcesso, form.rbtPLista},     {form.btnResponsavel, form.rbtRLista},
        {form.btnOperConcl, form.rbtOCLista},   {form.btnOperValid, form.rbtOVLista},
    };
    for (auto [button, lista] : buttons) {
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
        EXPECT_EQ(button->Associate(), lista);
        EXPECT_EQ(button->Hint(), QStringLiteral("Pesquisar"));
        EXPECT_FALSE(button->NormalGlyph().isNull());
        EXPECT_FALSE(button->DisabledGlyph().isNull());
    }
    EXPECT_EQ(form.btnFilial->Title, QStringLiteral("Filial"));
    EXPECT_EQ(form.btnFilial->DataSource, form.dtsFilial);
    EXPECT_EQ(form.btnFilial->FieldCodigo, QStringLiteral("CDFILIAL"));
    EXPECT_EQ(form.btnFilial->FieldNome, QStringLiteral("NMFILIAL"));
    for (QCheckBox* c : {form.chbConcluida, form.chbValidada}) {
        EXPECT_TRUE(c->isTristate());
        // Partially checked is the state that restricts nothing, so a tristate box left alone asks
        // for both the done and the not-done activities.
        EXPECT_EQ(c->checkState(), Qt::PartiallyChecked);
    }
    for (QLineEdit* e : {form.edtDiaSemanaIni, form.edtDiaSemanaFin}) {
        EXPECT_FALSE(e->isEnabled());
        EXPECT_EQ(e->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(e->maxLength(), 3);
    }
    for (TDateEditPlus* d : {form.depDataIni, form.depDataFin}) {
        // Sunday has to come first: DayOfWeek counts from 1 for Sunday, and the tests read the
        // name at DayOfWeek - 1. For Friday 18 December 2026 that is 6 - 1 = 5, which gives
        // "Sexta" and, cut to three letters, "Sex".
        EXPECT_EQ(d->NomeSemana, (QStringList{"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"}));
        EXPECT_FALSE(d->SaveTime);
        EXPECT_EQ(d->ValidDateColor(), QColor(Qt::blue));
    }

    // Focus order: group by group, "Todos" before "Lista".
    const QStringList expected = {"rbtGFTodos",     "rbtGFLista",   "btnGrupoFilial", "rbtFTodos",    "rbtFLista",
                                  "btnFilial",      "depDataIni",   "depDataFin",     "rbtPTodos",    "rbtPLista",
                                  "btnProcesso",    "chbConcluida", "chbValidada",    "rbtRTodos",    "rbtRLista",
                                  "btnResponsavel", "rbtOCTodos",   "rbtOCLista",     "btnOperConcl", "rbtOVTodos",
                                  "rbtOVLista",     "btnOperValid"};
    QStringList chain;
    QWidget* w = form.rbtGFTodos;
    // Qt's focus chain is a ring that also holds labels, group boxes and other widgets outside the
    // expected list. The walk keeps only expected names, and keeps each one once. The limit of 200
    // steps ends it when a name is absent from the ring; the shorter list then fails the
    // comparison instead of looping forever.
    for (int step = 0; step < 200 && chain.size() < expected.size(); ++step, w = w->nextInFocusChain())
        if (expected.contains(w->objectName()) && !chain.contains(w->objectName()))
            chain << w->objectName();
    EXPECT_EQ(chain, expected);
}

TEST(FiltroLayout, MessageTableHoldsTheFifteenLinesInOrder) {
    TfrmFiltroAtividades form;
    const QStringList expected = {
        "GrupoFilialNInf| Grupo de filial deve ser informado",
        "FilialNInf| Filial deve ser informada",
        "DataIniNInf| Data inicial deve ser informada",
        "DataFinNInf| Data final deve ser informada",
        "DataIni>DataFin|Data inicial não pode ser maior que a data final",
        "ResponsavelNInf| Responsável deve ser informado",
        "OperConclNInf| Operador de conclusão deve ser informado",
        "OperValidNInf| Operador de validação deve ser informado",
        "ProcessoNInf|Processo deve ser informado",
        "GrupoFilial|Grupo de Filial",
        "Filial|Filial",
        "Processo|Processo",
        "Responsavel|Responsável",
        "OperadorConclusao|Operador de Conclusão",
        "OperadorValidacao|Operador de Validação",
    };
    // Each line is a key and a text parted by "|". The order is checked too, although a lookup
    // goes by key.
    EXPECT_EQ(form.msgPadrao->Messages, expected);
    // The space after the bar belongs to the text and comes back from Msg. Because "Filial" is
    // also a key and is the start of "FilialNInf", a lookup has to match the whole key.
    EXPECT_EQ(form.msgPadrao->Msg(QStringLiteral("FilialNInf")), QStringLiteral(" Filial deve ser informada"));
}

TEST(FiltroLayout, PickerDatasetsAndQueries) {
    TfrmFiltroAtividades form;
    expectFieldTable(form.cdsGrupoFilial, "cdsGrupoFilial",
                     {{"IDMARCADO", ftString, fkCalculated, 1, nullptr, 1, true},
                      {"CDGRUPFILI", ftString, fkData, 10, "Código", 15, true},
                      {"NMGRUPFILI", ftString, fkData, 40, "Nome", 38, true}});
    expectFieldTable(form.cdsFilial, "cdsFilial",
                     {{"IDMARCADO", ftString, fkCalculated, 1, nullptr, 1, true},
                      {"CDFILIAL", ftString, fkData, 4, "Código", 4, true},
                      {"NMFILIAL", ftString, fkData, 30, "Nome", 30, true}});
    // The process number and the two validity dates appear twice: as text in COD, INICIO and FIM,
    // and as typed values in NRPROCESSOFILIAL, DTINIVIGENCIA and DTFINVIGENCIA. Both sets share
    // the labels "Código", "Início" and "Fim", and the last flag in each row tells them apart.
    expectFieldTable(form.cdsProcesso, "cdsProcesso",
                     {{"IDMARCADO", ftString, fkCalculated, 1, nullptr, 1, true},
                      {"COD", ftString, fkData, 40, "Código", 5, true},
                      {"NMPROCESSOFILIAL", ftString, fkData, 100, "Nome", 20, true},
                      {"INICIO", ftString, fkData, 10, "Início", 12, true},
                      {"FIM", ftString, fkData, 10, "Fim", 12, true},
                      {"NRPROCESSOFILIAL", ftFloat, fkData, 0, "Código", 5, false},
                      {"DTINIVIGENCIA", ftDateTime, fkData, 0, "Início", 12, false},
                      {"DTFINVIGENCIA", ftDateTime, fkData, 0, "Fim", 12, false}});
    expectFieldTable(form.cdsResponsavel, "cdsResponsavel",
                     {{"IDMARCADO", ftString, fkCalculated, 1, nullptr, 1, true},
                      {"CHAVE", ftString, fkData, 20, nullptr, 20, false},
                      {"TIPO", ftString, fkData, 10, "Tipo", 12, true},
                      {"CODIGO", ftString, fkData, 12, "Código", 15, true},
                      {"NOME", ftString, fkData, 100, "Nome", 23, true}});
    // The queries have no IDMARCADO column, unlike the four client datasets above. Their fields
    // live on the dataset behind Query(), so that is what is passed here and what the data source
    // is compared with further down.
    expectFieldTable(form.qryOperador->Query(), "qryOperador",
                     {{"CDOPERADOR", ftString, fkData, 12, "Código", 15, true},
                      {"NMOPERADOR", ftString, fkData, 40, "Nome", 40, true}});
    expectFieldTable(form.qryGrupoOperador->Query(), "qryGrupoOperador",
                     {{"CDGRUPOPER", ftString, fkData, 2, nullptr, 2, true},
                      {"DSGRUPOPER", ftString, fkData, 30, nullptr, 30, true}});
    // The form also keeps direct members for single fields. These two checks make sure that each
    // one is the field its name promises and not a neighbour.
    EXPECT_EQ(form.cdsProcessoNRPROCESSOFILIAL->FieldName(), QStringLiteral("NRPROCESSOFILIAL"));
    EXPECT_EQ(form.cdsResponsavelCHAVE->objectName(), QStringLiteral("cdsResponsavelCHAVE"));

    EXPECT_EQ(form.qryOperador->SQL,
              (QStringList{"SELECT CDOPERADOR, NMOPERADOR", "FROM OPERADOR", "ORDER BY CDOPERADOR"}));
    EXPECT_EQ(form.qryGrupoOperador->SQL,
              (QStringList{"SELECT CDGRUPOPER, DSGRUPOPER", "FROM GRUPOPER", "ORDER BY CDGRUPOPER"}));
    for (TADOIBQuery* q : {form.qryOperador, form.qryGrupoOperador}) {
        SCOPED_TRACE(q->objectName().toStdString());
        // The connection, database and transaction belong to the shared data module, which
        // therefore has to exist before this test runs, even though the form itself is only
        // constructed.
        EXPECT_EQ(q->ADOConnection, dtmDBGeral->adcGeral);
        EXPECT_EQ(q->DataBase, dtmDBGeral->dtbGeral);
        EXPECT_EQ(q->Transaction, dtmDBGeral->ibtGeral);
        EXPECT_EQ(q->ADOLockType, ltReadOnly);
        EXPECT_EQ(q->ADOCursorLocation, clUseClient);
        EXPECT_EQ(q->ADOCursorType, ctKeyset);
        EXPECT_EQ(q->ADOCacheSize, 1);
        EXPECT_EQ(q->ADOMaxRecords, 0);
        EXPECT_FALSE(q->Active()) << "not opened before the first click";
    }
    EXPECT_EQ(form.dtsOperador->DataSet(), form.qryOperador->Query());
    EXPECT_EQ(form.dtsResponsavel->DataSet(), form.cdsResponsavel);
    EXPECT_EQ(form.dtsProcesso->DataSet(), form.cdsProcesso);
    EXPECT_EQ(form.dtsGrupoFilial->DataSet(), form.cdsGrupoFilial);
}

// ---- Defaults and start-up apply --------------------------------------------------

TEST(FiltroStartUp, DefaultsAreSavedAndAppliedBeforeTheScreenIsShown) {
    // A failed start leaves nothing worth comparing, so the test stops here and prints the reason
    // instead of a list of wrong criteria.
    ASSERT_TRUE(FiltroEnvironment::instance().startFailure().isEmpty())
        << FiltroEnvironment::instance().startFailure().toStdString();
    // Works on a copy taken at start-up. FiltroAtual is global and other tests change it, so
    // reading it here would make the result depend on the order of the tests.
    const StartUpSnapshot& s = FiltroEnvironment::instance().startUp();
    expectFilterEq(s.filtro, defaultFilter(), "FiltroAtual right after IniProc");
    EXPECT_FALSE(s.filterEverShown) << "the start-up apply must not show the filter screen";
    // The default period is the current day, so both boxes must name today. On a Wednesday
    // DayOfWeek gives 4, index 3 holds "Quarta", and the box shows "Qua".
    EXPECT_EQ(s.diaSemanaIni, filterScreen().depDataIni->NomeSemana.at(DayOfWeek(Date()) - 1).left(3));
    EXPECT_EQ(s.diaSemanaFin, s.diaSemanaIni);
    // Compares the rows loaded at start-up with the branches in the database itself, so the test
    // holds whatever number of branches the test data has.
    EXPECT_EQ(s.branchRows, FiltroEnvironment::instance().column("SELECT CDFILIAL FROM FILIAL").size())
        << "the first branch load asks for every group and branch";
}

// ---- Radios ---------------------------------------------------------------------

TEST_F(FiltroAtividades, ListaEnablesTheSearchButtonAndTodosDisablesIt) {
    withOpenFilter([](TfrmFiltroAtividades& f) {
        const std::tuple<QRadioButton*, QRadioButton*, TBtnPesquisa*> groups[] = {
            {f.rbtGFTodos, f.rbtGFLista, f.btnGrupoFilial}, {f.rbtFTodos, f.rbtFLista, f.btnFilial},
            {f.rbtPTodos, f.rbtPLista, f.btnProcesso},      {f.rbtRTodos, f.rbtRLista, f.btnResponsavel},
            {f.rbtOCTodos, f.rbtOCLista, f.btnOperConcl},   {f.rbtOVTodos, f.rbtOVLista, f.btnOperValid},
        };
        for (auto [todos, lista, button] : groups) {
            SCOPED_TRACE(button->objectName().toStdString());
            click(todos);  // already checked: nothing changes
            EXPECT_FALSE(button->isEnabled());
            click(lista);
            EXPECT_TRUE(button->isEnabled());
            EXPECT_FALSE(todos->isChecked());
            // A second click on a radio button that is already checked must not toggle the search
            // button off again.
            click(lista);
            EXPECT_TRUE(button->isEnabled());
            click(todos);
            EXPECT_FALSE(button->isEnabled());
            EXPECT_FALSE(lista->isChecked());
        }
    });
}

// ---- Verification order -------------------------------------------------------------

struct VerificationCase {
    // Also becomes the name of the generated test, so it may hold only letters and digits and must
    // be unique in the list.
    const char* name;
    // Brings the open screen into the state to verify. It runs before the reported errors are
    // cleared, so messages raised by the edits themselves are not counted.
    std::function<void(TfrmFiltroAtividades&)> edit;
    const char* key;    // nullptr: accepted
    const char* focus;  // control that must hold the focus
};

// GoogleTest finds this overload by argument lookup and uses it when it prints a parameter.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const VerificationCase& c, std::ostream* os) { *os << c.name; }

class FiltroVerificacao : public FiltroAtividades, public ::testing::WithParamInterface<VerificationCase> {};

TEST_P(FiltroVerificacao, ReportsTheFirstFaultOnlyAndKeepsTheScreenOpen) {
    const VerificationCase& c = GetParam();
    // A copy by value, taken before the screen opens. The confirmation may write to the global, so
    // a reference would compare it with itself.
    const TFiltroAtual before = FiltroAtual;
    const int loadsBefore = FiltroEnvironment::instance().getFiliaisCalls();
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        c.edit(f);
        clearReportedErrors();
        confirmFilter();
        if (!c.key) {
            // Waits instead of checking at once, because the closing may need the event loop to
            // run. The refusals below are checked directly: the error and the focus must be there
            // when confirmFilter returns.
            EXPECT_EVENTUALLY(!f.isVisible()) << "an acceptable filter must close the screen";
            EXPECT_TRUE(reportedErrors().isEmpty()) << reportedErrors().join('\n').toStdString();
            // Leaves only the lambda. The test goes on after withOpenFilter and still checks that
            // the branches were reloaded. A failed ASSERT in the lambda behaves the same way.
            return;
        }
        // Exactly one message, even where a case sets two faults: verification stops at the first
        // fault and does not collect them.
        ASSERT_EQ(reportedErrors().size(), 1) << reportedErrors().join('\n').toStdString();
        EXPECT_EQ(reportedErrors().first(), f.msgPadrao->Msg(QString::fromLatin1(c.key)));
        ASSERT_NE(f.ActiveControl(), nullptr);
        EXPECT_EQ(f.ActiveControl()->objectName(), QString::fromLatin1(c.focus));
        EXPECT_TRUE(f.isVisible()) << "a refused filter must keep the screen open";
    });
    if (c.key) {
        expectFilterEq(FiltroAtual, before, "a refused filter saves nothing");
        EXPECT_EQ(FiltroEnvironment::instance().getFiliaisCalls(), loadsBefore) << "a refused filter reloads nothing";
    } else {
        // Counts from the value taken before the opening, so loads made by earlier tests do not
        // matter. Two reloads for one confirmation would fail as well as none.
        EXPECT_EVENTUALLY(FiltroEnvironment::instance().getFiliaisCalls() == loadsBefore + 1)
            << "an accepted filter reloads the branches once";
    }
}

// Values count in days, so subtracting 1 gives yesterday. The default period starts and ends
// today, which makes yesterday as the end the smallest step that puts the dates in the wrong
// order.
QString ontem() { return ddmmyyyy(TDateTime(Date().Value - 1)); }

// Together the cases fix the order of verification: group, branch, dates, process, responsible,
// concluding operator, validating operator. Most of them set two neighbouring faults at once and
// expect only the earlier one. A new criterion needs a case with each neighbour, or its place in
// the order stays untested.
INSTANTIATE_TEST_SUITE_P(
    Casos, FiltroVerificacao,
    ::testing::Values(
        VerificationCase{"GroupListBeforeEmptyStart",
                         [](auto& f) {
                             click(f.rbtGFLista);
                             typeDate(f.depDataIni, {});
                         },
                         "GrupoFilialNInf", "rbtGFLista"},
        VerificationCase{"GroupBeforeBranch",
                         [](auto& f) {
                             // The later criterion is edited first. If the screen reported faults
                             // in the order of the edits, this case would give the branch message.
                             click(f.rbtFLista);
                             click(f.rbtGFLista);
                         },
                         "GrupoFilialNInf", "rbtGFLista"},
        VerificationCase{"BranchList", [](auto& f) { click(f.rbtFLista); }, "FilialNInf", "rbtFLista"},
        VerificationCase{"BranchBeforeDates",
                         [](auto& f) {
                             click(f.rbtFLista);
                             typeDate(f.depDataFin, {});
                         },
                         "FilialNInf", "rbtFLista"},
        VerificationCase{"EmptyStartBeforeProcess",
                         [](auto& f) {
                             click(f.rbtPLista);
                             typeDate(f.depDataIni, {});
                         },
                         "DataIniNInf", "depDataIni"},
        VerificationCase{"EmptyEnd", [](auto& f) { typeDate(f.depDataFin, {}); }, "DataFinNInf", "depDataFin"},
        VerificationCase{"EndOneDayBeforeStart", [](auto& f) { typeDate(f.depDataFin, ontem()); }, "DataIni>DataFin",
                         "depDataFin"},
        VerificationCase{"OrderOfDatesBeforeProcess",
                         [](auto& f) {
                             click(f.rbtPLista);
                             // Start tomorrow, end still today. The focus must go to the end date
                             // although the start was the one edited, so both ways of reversing
                             // the period lead to the same control.
                             typeDate(f.depDataIni, ddmmyyyy(TDateTime(Date().Value + 1)));
                         },
                         "DataIni>DataFin", "depDataFin"},
        VerificationCase{"EqualDatesPass",
                         [](auto& f) {
                             // After this line the period runs from yesterday to today; the next
                             // one makes both ends equal. Only a start later than the end is
                             // refused, so a period of one day is accepted.
                             typeDate(f.depDataIni, ontem());
                             typeDate(f.depDataFin, ontem());
                         },
                         nullptr, nullptr},
        VerificationCase{"ProcessBeforeResponsible",
                         [](auto& f) {
                             // The message table lists the process text after those of the
                             // responsible and the operators, yet the process is verified before
                             // them. The order of that table says nothing about the order of the
                             // checks.
                             click(f.rbtRLista);
                             click(f.rbtPLista);
                         },
                         "ProcessoNInf", "rbtPLista"},
        VerificationCase{"ResponsibleBeforeConcluding",
                         [](auto& f) {
                             click(f.rbtOCLista);
                             click(f.rbtRLista);
                         },
                         "ResponsavelNInf", "rbtRLista"},
        VerificationCase{"ConcludingBeforeValidating",
                         [](auto& f) {
                             click(f.rbtOVLista);
                             click(f.rbtOCLista);
                         },
                         "OperConclNInf", "rbtOCLista"},
        VerificationCase{"Validating", [](auto& f) { click(f.rbtOVLista); }, "OperValidNInf", "rbtOVLista"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FiltroAtividades, AnInvalidDateTextIsRefusedByTheDateCheck) {
    const TFiltroAtual before = FiltroAtual;
    // Pointers to members let both edits go through the same steps on whichever form
    // withOpenFilter passes in.
    for (TDateEditPlus* TfrmFiltroAtividades::*edit :
         {&TfrmFiltroAtividades::depDataIni, &TfrmFiltroAtividades::depDataFin}) {
        withOpenFilter([&](TfrmFiltroAtividades& f) {
            SCOPED_TRACE((f.*edit)->objectName().toStdString());
            // Set while the focus is elsewhere, so only the verification sees it.
            f.rbtGFTodos->setFocus();
            (f.*edit)->setText(QStringLiteral("31/02/2026"));
            clearReportedErrors();
            confirmFilter();
            ASSERT_EQ(reportedErrors().size(), 1) << reportedErrors().join('\n').toStdString();
            // This message carries the rejected text and is not compared with the message table,
            // so only the text the user entered is required in it.
            EXPECT_TRUE(reportedErrors().first().contains(QStringLiteral("31/02/2026")))
                << reportedErrors().first().toStdString();
            EXPECT_EQ(f.ActiveControl(), f.*edit) << "the date check focuses the edit at fault";
            EXPECT_TRUE(f.isVisible());
        });
        expectFilterEq(FiltroAtual, before, "an invalid date saves nothing");
    }
}

// ---- Normalisation --------------------------------------------------------------

TEST_F(FiltroAtividades, SituationBoxesGiveTheirCodes) {
    struct Case {
        // Number of clicks counted from the grayed state, so each combination has to start with
        // both boxes grayed.
        int clicks;
        Qt::CheckState state;
        TCheckBoxState saved;
        const char* code;
    };
    // A grayed box goes to checked, then unchecked, then grayed again.
    const Case cases[] = {{0, Qt::PartiallyChecked, cbGrayed, "T"},
                          {1, Qt::Checked, cbChecked, "S"},
                          {2, Qt::Unchecked, cbUnchecked, "N"}};
    // Runs all nine combinations, which shows that each box keeps its own code. If one box were
    // saved into the other's field, cases such as "S" with "N" would fail.
    for (const Case& concl : cases)
        for (const Case& valid : cases) {
            SCOPED_TRACE(testing::Message() << "Concluída " << concl.code << ", Validada " << valid.code);
            withOpenFilter([&](TfrmFiltroAtividades& f) {
                for (int i = 0; i < concl.clicks; ++i)
                    click(f.chbConcluida);
                for (int i = 0; i < valid.clicks; ++i)
                    click(f.chbValidada);
                EXPECT_EQ(f.chbConcluida->checkState(), concl.state);
                EXPECT_EQ(f.chbValidada->checkState(), valid.state);
                // Asks the form for the code before confirming; the checks after the screen closes
                // look at what was saved. A failure in only one of the two tells whether the
                // conversion or the saving is wrong.
                EXPECT_EQ(f.VdChk(f.chbConcluida), QString::fromLatin1(concl.code));
                confirmFilter();
            });
            EXPECT_EQ(FiltroAtual.csConcluida, concl.saved);
            EXPECT_EQ(FiltroAtual.stConcluida, QString::fromLatin1(concl.code));
            EXPECT_EQ(FiltroAtual.csValidada, valid.saved);
            EXPECT_EQ(FiltroAtual.stValidada, QString::fromLatin1(valid.code));
            // The next opening shows the saved filter. Without the reset a box saved as checked
            // would open checked, and the single click of the "S" case would lead to unchecked
            // instead.
            resetToDefaults();
        }
}

// ---- Cancel and restore -----------------------------------------------------------

std::vector<std::pair<QRadioButton*, QRadioButton*>> todosAndLista(TfrmFiltroAtividades& f) {
    // The pointers belong to the form passed in and are good only while it lives. The pairs are in
    // the same group order as the layout: group, branch, process, responsible, concluding,
    // validating.
    return {{f.rbtGFTodos, f.rbtGFLista}, {f.rbtFTodos, f.rbtFLista},   {f.rbtPTodos, f.rbtPLista},
            {f.rbtRTodos, f.rbtRLista},   {f.rbtOCTodos, f.rbtOCLista}, {f.rbtOVTodos, f.rbtOVLista}};
}

TEST_F(FiltroAtividades, CancelLeavesTheFilterAndTheNextOpeningShowsIt) {
    const TFiltroAtual before = FiltroAtual;
    const int loadsBefore = FiltroEnvironment::instance().getFiliaisCalls();
    const TDateTime start = TDateTime(Date().Value - 10);
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        typeDate(f.depDataIni, ddmmyyyy(start));
        for (auto [todos, lista] : todosAndLista(f))
            click(lista);
        // One click leaves this box checked, and the two clicks on the other leave it unchecked.
        // Both end away from grayed, so a restore that missed either box would show.
        click(f.chbConcluida);
        click(f.chbValidada);
        click(f.chbValidada);
        EXPECT_EQ(f.edtDiaSemanaIni->text(), f.depDataIni->NomeSemana.at(DayOfWeek(start) - 1).left(3));
        closeWithCloseBox();
    });
    expectFilterEq(FiltroAtual, before, "cancel keeps FiltroAtual");
    EXPECT_EQ(FiltroEnvironment::instance().getFiliaisCalls(), loadsBefore) << "cancel reloads nothing";
    // Guards the second half of the test. As the hidden form still holds the edits, the values
    // seen at the next opening can only come from a restore out of FiltroAtual, not from widgets
    // that cancel had already cleaned.
    for (auto [todos, lista] : todosAndLista(filterScreen()))
        EXPECT_TRUE(lista->isChecked()) << "the hidden screen keeps the abandoned edits";

    withOpenFilter([&](TfrmFiltroAtividades& f) {
        EXPECT_EQ(f.depDataIni->text(), ddmmyyyy(before.dtDataIni));
        EXPECT_EQ(f.edtDiaSemanaIni->text(), f.depDataIni->NomeSemana.at(DayOfWeek(before.dtDataIni) - 1).left(3));
        for (auto [todos, lista] : todosAndLista(f)) {
            SCOPED_TRACE(todos->objectName().toStdString());
            EXPECT_TRUE(todos->isChecked());
            EXPECT_FALSE(lista->isChecked());
        }
        for (TBtnPesquisa* b :
             {f.btnGrupoFilial, f.btnFilial, f.btnProcesso, f.btnResponsavel, f.btnOperConcl, f.btnOperValid})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_EQ(f.chbConcluida->checkState(), Qt::PartiallyChecked);
        EXPECT_EQ(f.chbValidada->checkState(), Qt::PartiallyChecked);
        EXPECT_EQ(f.stProcesso, T);
    });
}

TEST_F(FiltroAtividades, TheAcceptedPeriodStaysWhenTheCalendarDayChanges) {
    const TDateTime accepted = FiltroAtual.dtDataIni;
    // The screen below is compared with one date for both edits, so the period in force must be a
    // single day.
    ASSERT_EQ(FiltroAtual.dtDataFin.Value, accepted.Value);
    // Puts the real clock back when the test ends, also when a check leaves it early. Otherwise
    // the tests after it would run three days in the future.
    struct ClockReset {
        ~ClockReset() { platform::resetClock(); }
    } clockReset;
    // With the clock three days ahead, a screen that worked out its default period again on
    // opening would show a date three days later than the accepted one.
    platform::setClock([] { return QDateTime::currentDateTime().addDays(3); });
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        EXPECT_EQ(f.depDataIni->text(), ddmmyyyy(accepted));
        EXPECT_EQ(f.depDataFin->text(), ddmmyyyy(accepted));
    });
    EXPECT_EQ(FiltroAtual.dtDataIni.Value, accepted.Value);
}

// A picker and a refusal shown as a real message box over the screen: coming
// back from either re-activates the screen's window, which must not restore
// FiltroAtual over the edits in progress.
TEST_F(FiltroAtividades, ComingBackFromAPickerOrAnErrorMessageRestoresNothing) {
    const TDateTime start = TDateTime(Date().Value - 2);
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        // Asks for activation and then runs the event loop until the window is active. That way
        // the activation, the moment when a wrong restore would happen, is over before the edits
        // are checked. It returns false on a timeout.
        const auto backOnTheScreen = [&] {
            f.activateWindow();
            return QTest::qWaitFor([&] { return f.isActiveWindow(); });
        };
        const auto expectEditsKept = [&](const char* after) {
            SCOPED_TRACE(after);
            EXPECT_EQ(f.depDataIni->text(), ddmmyyyy(start));
            EXPECT_EQ(f.chbConcluida->checkState(), Qt::Checked);
            EXPECT_TRUE(f.rbtPLista->isChecked());
            EXPECT_TRUE(f.btnProcesso->isEnabled());
            // The picked processes are kept in the form and not in a widget, so the visible
            // controls alone would not show that a restore had wiped the pick.
            EXPECT_NE(f.stProcesso, T);
            EXPECT_TRUE(f.isVisible());
        };
        typeDate(f.depDataIni, ddmmyyyy(start));
        click(f.chbConcluida);
        click(f.rbtPLista);
        // The answer is set up before the click, because the picker opens and is answered within
        // it. Once the click returns, pickerAnswered tells whether that really happened.
        answerNextPicker([](TfrmPesquisaLista& p) { p.setAllShown(true); });
        click(f.btnProcesso);
        ASSERT_TRUE(pickerAnswered());
        ASSERT_TRUE(backOnTheScreen()) << "the screen must be active again after the picker";
        expectEditsKept("after the picker");

        click(f.rbtRLista);  // nothing picked: the confirmation is refused
        int boxes = 0;
        {
            // Replaces the silent capture with a real modal box, so that the screen loses and
            // regains activation as it does for a user. The callback refers to local variables,
            // and the block ends its life right after the confirmation.
            const ErrorCapture shownInABox([&](const QString& text) {
                QMessageBox box(QMessageBox::Critical, f.Caption(), text, QMessageBox::Ok, &f);
                box.setObjectName(QStringLiteral("dlgErroFiltro"));
                // Has to come before exec, which blocks until the box is closed. Set up later, the
                // answer would never run and the test would hang.
                answerNextDialog(QStringLiteral("dlgErroFiltro"),
                                 [](QWidget& w) { static_cast<QMessageBox&>(w).button(QMessageBox::Ok)->click(); });
                ++boxes;
                box.exec();
            });
            clearReportedErrors();
            confirmFilter();
        }
        // A count of one shows that the refusal really went through the box. With none, the
        // activation checked below would prove nothing.
        ASSERT_EQ(boxes, 1);
        EXPECT_EQ(reportedErrors(), QStringList{f.msgPadrao->Msg(QStringLiteral("ResponsavelNInf"))});
        ASSERT_TRUE(backOnTheScreen()) << "the screen must be active again after the message";
        expectEditsKept("after the message");
        EXPECT_TRUE(f.rbtRLista->isChecked());
    });
}

TEST_F(FiltroAtividades, ReloadFailureKeepsTheScreenOpenWithTheFilterSaved) {
    const TDateTime start = TDateTime(Date().Value - 3);
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        typeDate(f.depDataIni, ddmmyyyy(start));
        // Stopped only after the screen is open and edited, so the failure falls in the reload
        // that follows the confirmation.
        FiltroEnvironment::instance().stopServer();
        clearReportedErrors();
        confirmFilter();
        EXPECT_EQ(reportedErrors().size(), 1) << reportedErrors().join('\n').toStdString();
        EXPECT_TRUE(f.isVisible()) << "confirm must not close the screen when the reload fails";
        // Saving and reloading are not undone together: when the reload fails, FiltroAtual already
        // holds the new criteria while the screen stays open. Code that reads FiltroAtual cannot
        // take it as proof that the branches were loaded with it.
        EXPECT_EQ(FiltroAtual.dtDataIni.Value, start.Value) << "the filter is saved before the reload";

        // The edits are left as they are. Confirming once more has to be enough to recover, with
        // no need to close the screen or enter the criteria again.
        FiltroEnvironment::instance().startServer();
        clearReportedErrors();
        confirmFilter();  // the server answers again: save and reload repeat, then close
        EXPECT_EVENTUALLY(!f.isVisible());
        EXPECT_TRUE(reportedErrors().isEmpty()) << reportedErrors().join('\n').toStdString();
    });
    EXPECT_EQ(FiltroAtual.dtDataIni.Value, start.Value);
}

// ---- Keys ---------------------------------------------------------------------

TEST_F(FiltroAtividades, EnterConfirmsUnlessAPickerADateBeingTypedOrAMessageHasIt) {
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        click(f.chbConcluida);
        f.rbtGFTodos->setFocus();
        QTest::keyClick(f.rbtGFTodos, Qt::Key_Return);
        EXPECT_FALSE(f.isVisible()) << "Enter on a criterion confirms the filter";
    });
    // Shows that Enter confirmed and did not just close the screen: one click from grayed gives
    // checked, saved as "S". A cancel would have left "T".
    EXPECT_EQ(FiltroAtual.stConcluida, QStringLiteral("S"));

    const TDateTime start = TDateTime(Date().Value - 3);
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        // Six digits with a two-digit year and no separators leave the edit in the middle of an
        // entry. The first Enter is used up by turning them into the full date; it must fill the
        // week-day box but not confirm the screen.
        typeDate(f.depDataIni, DateOf(start).toString(QStringLiteral("ddMMyy")));
        QTest::keyClick(f.depDataIni, Qt::Key_Return);
        EXPECT_TRUE(f.isVisible()) << "Enter in a date being typed completes the date only";
        EXPECT_EQ(f.depDataIni->text(), ddmmyyyy(start));
        EXPECT_EQ(f.edtDiaSemanaIni->text(), f.depDataIni->NomeSemana.at(DayOfWeek(start) - 1).left(3));

        click(f.rbtFLista);
        answerNextPicker([](TfrmPesquisaLista& p) {
            ASSERT_EVENTUALLY(p.isActiveWindow()) << "keys go to the active window";
            p.grdLista->setFocus();
            // Space ticks the current row and Return accepts the picker, all by keyboard.
            // Accepting without the tick would leave no branch to check afterwards.
            QTest::keyClick(p.grdLista, Qt::Key_Space);
            QTest::keyClick(p.grdLista, Qt::Key_Return);
            EXPECT_FALSE(p.isVisible()) << "Enter confirms the picker";
        });
        click(f.btnFilial);
        ASSERT_TRUE(pickerAnswered());
        EXPECT_TRUE(f.isVisible()) << "the picker's Enter must not reach the filter screen";
        EXPECT_NE(f.stFilial, T);
        // The offscreen platform gives the activation back only when asked.
        const auto backOnTheScreen = [&] {
            f.activateWindow();
            return QTest::qWaitFor([&] { return f.isActiveWindow(); });
        };
        ASSERT_TRUE(backOnTheScreen());

        click(f.rbtRLista);  // nothing picked: the confirmation is refused in a message box
        int boxes = 0;
        {
            const ErrorCapture shownInABox([&](const QString& text) {
                QMessageBox box(QMessageBox::Critical, f.Caption(), text, QMessageBox::Ok, &f);
                box.setObjectName(QStringLiteral("dlgErroFiltro"));
                // Set up before the box runs its own event loop. The key goes to whichever widget
                // has the focus, as a real key press would, and not to a button chosen by the
                // test.
                answerNextDialog(QStringLiteral("dlgErroFiltro"), [](QWidget& w) {
                    ASSERT_EVENTUALLY(w.isActiveWindow()) << "keys go to the active window";
                    ASSERT_NE(QApplication::focusWidget(), nullptr);
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                });
                ++boxes;
                EXPECT_EQ(box.exec(), QMessageBox::Ok) << "Enter closes the message";
            });
            clearReportedErrors();
            // Here the date edit has the focus but nothing is being typed in it, so Enter does
            // confirm the screen, unlike the Enter after the six digits above. The confirmation
            // then fails on the responsible list, which has nothing picked.
            f.depDataFin->setFocus();
            QTest::keyClick(f.depDataFin, Qt::Key_Return);
        }
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(reportedErrors(), QStringList{f.msgPadrao->Msg(QStringLiteral("ResponsavelNInf"))});
        EXPECT_TRUE(f.isVisible()) << "the message's Enter must not confirm the screen";
        ASSERT_TRUE(backOnTheScreen());

        // Removes the one remaining fault, so the next Enter can be accepted. The start date and
        // the picked branch stay as they were and are checked once the screen has closed.
        click(f.rbtRTodos);
        f.rbtRTodos->setFocus();
        // Qt reports the keypad key as Key_Enter and the main one as Key_Return. A handler that
        // knew only one of them would pass the checks above and fail here.
        QTest::keyClick(f.rbtRTodos, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_FALSE(f.isVisible()) << "the keypad's Enter confirms too";
    });
    EXPECT_EQ(FiltroAtual.dtDataIni.Value, start.Value);
    EXPECT_TRUE(FiltroAtual.boFilialLista);
}

// ---- Week-day boxes ---------------------------------------------------------------

TEST_F(FiltroAtividades, WeekDayBoxesFollowTheirOwnDate) {
    const std::pair<TDateTime, const char*> week[] = {
        {EncodeDate(2026, 12, 13), "Dom"}, {EncodeDate(2026, 12, 14), "Seg"}, {EncodeDate(2026, 12, 15), "Ter"},
        {EncodeDate(2026, 12, 16), "Qua"}, {EncodeDate(2026, 12, 17), "Qui"}, {EncodeDate(2026, 12, 18), "Sex"},
        {EncodeDate(2026, 12, 19), "Sáb"},
    };
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        // Different days in the two edits, so a box that followed the other
        // edit's date would show.
        for (size_t i = 0; i < std::size(week); ++i) {
            const auto [start, startDay] = week[i];
            // The end is three places further in the week, wrapping round: Sunday goes with
            // Wednesday, and at i = 4 Thursday goes with (4 + 3) % 7 = 0, Sunday. From there on
            // the end lies before the start. The boxes must follow all the same, because the order
            // of the dates is verified only on confirmation.
            const auto [end, endDay] = week[(i + 3) % std::size(week)];
            typeDate(f.depDataIni, ddmmyyyy(start));
            EXPECT_EQ(f.edtDiaSemanaIni->text(), QString::fromUtf8(startDay)) << ddmmyyyy(start).toStdString();
            typeDate(f.depDataFin, ddmmyyyy(end));
            EXPECT_EQ(f.edtDiaSemanaFin->text(), QString::fromUtf8(endDay)) << ddmmyyyy(end).toStdString();
            // Checked again after the end date was typed, since that is when a shared handler
            // would overwrite the start box.
            EXPECT_EQ(f.edtDiaSemanaIni->text(), QString::fromUtf8(startDay)) << "the start box keeps its day";
        }
        // The last round, i = 6, leaves Saturday in the start edit. The fixed text makes sure that
        // the next step starts from a filled box.
        ASSERT_EQ(f.edtDiaSemanaIni->text(), QStringLiteral("Sáb"));
        // An emptied date must empty its own box too, or the box would go on naming the day of a
        // date that is no longer there.
        typeDate(f.depDataFin, {});
        EXPECT_EQ(f.edtDiaSemanaFin->text(), QString());
        EXPECT_EQ(f.edtDiaSemanaIni->text(), QStringLiteral("Sáb")) << "the start box keeps its day";
    });
}

TEST(FiltroDiaSemana, TheAbbreviationComesFromTheEditsOwnNameList) {
    TfrmFiltroAtividades form;  // constructed only: the date reactions are bound already
    // Multi-byte letters within the first three characters: a cut by bytes
    // would give fewer letters.
    form.depDataFin->NomeSemana = {"Ñedjelja", "Ĺunedì", "Ŧorstai", "Ĉetvrtak", "Ẅeekday", "Ñyr", "Šeštadienis"};
    const std::tuple<TDateTime, const char*, const char*> days[] = {
        {EncodeDate(2026, 12, 13), "Dom", "Ñed"},
        {EncodeDate(2026, 12, 16), "Qua", "Ĉet"},
        {EncodeDate(2026, 12, 18), "Sex", "Ñyr"},
        {EncodeDate(2026, 12, 19), "Sáb", "Šeš"},
    };
    for (auto [day, start, end] : days) {
        SCOPED_TRACE(ddmmyyyy(day).toStdString());
        form.depDataIni->SetDate(day);
        form.depDataFin->SetDate(day);
        EXPECT_EQ(form.edtDiaSemanaIni->text(), QString::fromUtf8(start));
        EXPECT_EQ(form.edtDiaSemanaFin->text(), QString::fromUtf8(end));
    }
}

// ---- Start-up after the management screen was freed ------------------------------

TEST_F(FiltroAtividades, ReopenedModuleAppliesTheFilterInForceNotAbandonedEdits) {
    const QStringList all = FiltroEnvironment::instance().column(QStringLiteral("SELECT CDFILIAL FROM FILIAL"));
    // With a single branch in the database, a list of that one branch and the full list would have
    // the same size, and the row count at the end could not tell them apart.
    ASSERT_GE(all.size(), 2);
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        click(f.rbtFLista);
        answerNextPicker([&](TfrmPesquisaLista& p) { tickRows(p, QStringLiteral("Código"), {all.first()}); });
        click(f.btnFilial);
        EXPECT_TRUE(pickerAnswered());
        typeDate(f.depDataIni, ddmmyyyy(TDateTime(Date().Value - 5)));
        closeWithCloseBox();  // abandoned
    });
    const TFiltroAtual before = FiltroAtual;
    // A QPointer turns null when its object is destroyed, which is how the test sees that the old
    // screen is gone. A plain pointer would go on holding the old address.
    QPointer<TfrmGerenciaProcessoUnidade> old = frmGerenciaProcessoUnidade;
    ASSERT_FALSE(old.isNull());
    old->Close();
    // The wait allows for a deletion that happens only when the event loop runs. IniProc must not
    // be called before this, or the old and the new management screen could exist at the same
    // time.
    ASSERT_EVENTUALLY(old.isNull()) << "the base browse screen frees the screen on close";

    clearReportedErrors();
    IniProc();
    ASSERT_NE(frmGerenciaProcessoUnidade, nullptr);
    EXPECT_TRUE(reportedErrors().isEmpty()) << reportedErrors().join('\n').toStdString();
    expectFilterEq(FiltroAtual, before, "the new start-up keeps the filter in force");
    // Only one branch was ticked in the abandoned edits, so loading with them would give a single
    // row. The full count shows that start-up read FiltroAtual and not the widgets of the hidden
    // filter screen.
    EXPECT_EQ(frmGerenciaProcessoUnidade->cdsFiliais->RecordCount(), all.size())
        << "the abandoned branch list must not become the filter";
    // The start-up also brings the filter screen's own controls back to the filter in force, here
    // without opening it.
    EXPECT_TRUE(filterScreen().rbtFTodos->isChecked());
    EXPECT_EQ(filterScreen().depDataIni->text(), ddmmyyyy(before.dtDataIni));
}

// Writes a picture of the open screen where FILTRO_SCREENSHOT says (docs/filtro.png).
TEST_F(FiltroAtividades, Screenshot) {
    // Without the variable the test is reported as skipped, so normal runs write no file.
    const QString path = qEnvironmentVariable("FILTRO_SCREENSHOT");
    if (path.isEmpty())
        GTEST_SKIP() << "set FILTRO_SCREENSHOT to a file name to write the picture";
    withOpenFilter([&](TfrmFiltroAtividades& f) {
        // Selecting "Lista" shows one search button enabled beside the disabled ones in the
        // picture. The filter is not confirmed here.
        click(f.rbtPLista);
        EXPECT_TRUE(f.grab().save(path)) << path.toStdString();
    });
}

}  // namespace
