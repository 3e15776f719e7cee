#include "host/TfrmFiltroPadrao.h"

#include "host/FormLayout.h"
#include "host/MensErro.h"
#include "host/PresetChooserDialog.h"
#include "host/PresetCriteria.h"
#include "host/PresetSaveDialog.h"
#include "host/ScreenFont.h"
#include "host/TDateEditPlus.h"
#include "platform/core/TClientDataSet.h"
#include "platform/widgets/EAbort.h"
#include "platform/widgets/HandlerBoundary.h"
#include "platform/widgets/TApplication.h"
#include "platform/widgets/TScreen.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>

#include <cmath>
#include <stdexcept>

namespace {

const QString kPresetNameField = QStringLiteral("NMOPCAO");
const QString kDaysFromToday = QStringLiteral("diasAPartirDeHoje");

TButtonFlat* sideButton(QWidget* parent, const QString& name, QStyle::StandardPixmap icon, const QString& hint,
                        int top) {
    auto* button = new TButtonFlat(name, parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setIconSize(QSize(20, 20));
    button->setHint(hint);
    button->setGeometry(10, top, 34, 28);
    return button;
}

// The style's trash can is drawn grey, as a disabled button would be: the
// delete command's icon carries the style's red stop sign on its corner.
QIcon deleteIcon(const QStyle* style) {
    QIcon icon;
    for (const int side : {20, 40}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.drawPixmap(0, 0, style->standardIcon(QStyle::SP_TrashIcon).pixmap(side, side));
        const int badge = side * 11 / 20;
        painter.drawPixmap(side - badge, side - badge,
                           style->standardIcon(QStyle::SP_BrowserStop).pixmap(badge, badge));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString checkStateName(Qt::CheckState state) {
    switch (state) {
        case Qt::Unchecked: return QStringLiteral("desmarcado");
        case Qt::PartiallyChecked: return QStringLiteral("indefinido");
        case Qt::Checked: break;
    }
    return QStringLiteral("marcado");
}

std::optional<Qt::CheckState> checkStateOf(const QString& name) {
    if (name == QLatin1String("desmarcado"))
        return Qt::Unchecked;
    if (name == QLatin1String("indefinido"))
        return Qt::PartiallyChecked;
    if (name == QLatin1String("marcado"))
        return Qt::Checked;
    return std::nullopt;
}

// A date kept as days from the day of saving; nullopt when the value is not
// one or gives no date.
std::optional<TDateTime> dateFromToday(const QJsonValue& value) {
    const QJsonValue days = value.toObject().value(kDaysFromToday);
    if (!days.isDouble() || days.toDouble() != std::trunc(days.toDouble()))
        return std::nullopt;
    const QDate date = DateOf(Date()).addDays(static_cast<qint64>(days.toDouble()));
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    return FromQDate(date);
}

QString refusedLinesMessage(const QString& preset, const QStringList& lines) {
    QStringList names;
    for (const QString& line : lines)
        names << line.section(QLatin1Char('='), 0, 0).simplified();
    return QStringLiteral("O filtro salvo \"%1\" tem valores com quebra de linha, que não foram carregados: %2. "
                          "O restante do filtro foi carregado.")
        .arg(preset, names.join(QStringLiteral(", ")));
}

}  // namespace

TfrmFiltroPadrao::TfrmFiltroPadrao(QWidget* AOwner) : TForm(AOwner) {
    setObjectName(QStringLiteral("frmFiltroPadrao"));
    setFont(screenFont());
    setClientSize(631, 196);

    grbFiltroPadrao = new QGroupBox(this);
    grbFiltroPadrao->setObjectName(QStringLiteral("grbFiltroPadrao"));
    grbFiltroPadrao->setGeometry(0, 0, 576, 196);

    msgPadrao = new TMessages(this);
    msgPadrao->setObjectName(QStringLiteral("msgPadrao"));

    cdsCarregaOpcoes = new TClientDataSet(this);
    cdsCarregaOpcoes->setObjectName(QStringLiteral("cdsCarregaOpcoes"));
    auto* name = new TStringField(cdsCarregaOpcoes, kPresetNameField, 100);
    name->setDisplayLabel(QStringLiteral("Filtro salvo"));

    buildPanel();
    buildMenus();
    bindHandlers();
}

TfrmFiltroPadrao::~TfrmFiltroPadrao() = default;

void TfrmFiltroPadrao::buildPanel() {
    panMenu = new QFrame(this);
    panMenu->setObjectName(QStringLiteral("panMenu"));
    panMenu->setFrameShape(QFrame::StyledPanel);
    panMenu->setGeometry(576, 0, 55, 196);

    panBotoes = new QFrame(panMenu);
    panBotoes->setObjectName(QStringLiteral("panBotoes"));
    panBotoes->setGeometry(0, 0, 55, 160);
    sbtConfirma = sideButton(panBotoes, QStringLiteral("sbtConfirma"), QStyle::SP_DialogApplyButton,
                             QStringLiteral("Confirmar"), 4);
    sbtCancela = sideButton(panBotoes, QStringLiteral("sbtCancela"), QStyle::SP_DialogCancelButton,
                            QStringLiteral("Cancelar (Esc)"), 34);
    btfSaveOpc = sideButton(panBotoes, QStringLiteral("btfSaveOpc"), QStyle::SP_DialogSaveButton,
                            QStringLiteral("Salvar este filtro"), 70);
    btfLoadOpc = sideButton(panBotoes, QStringLiteral("btfLoadOpc"), QStyle::SP_DialogOpenButton,
                            QStringLiteral("Carregar um filtro salvo"), 100);
    btfDeleteOpc = sideButton(panBotoes, QStringLiteral("btfDeleteOpc"), QStyle::SP_TrashIcon,
                              QStringLiteral("Excluir um filtro salvo"), 130);
    btfDeleteOpc->setIcon(deleteIcon(style()));

    lblCodTela = new QLabel(panMenu);
    lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
    lblCodTela->setAlignment(Qt::AlignCenter);
    lblCodTela->setGeometry(1, 174, 53, 16);
}

void TfrmFiltroPadrao::buildMenus() {
    ppmOpcoes = new QMenu(this);
    ppmOpcoes->setObjectName(QStringLiteral("ppmOpcoes"));
    QAction* save = ppmOpcoes->addAction(QStringLiteral("&Salvar filtro..."));
    QAction* load = ppmOpcoes->addAction(QStringLiteral("&Carregar filtro..."));
    QAction* remove = ppmOpcoes->addAction(QStringLiteral("&Excluir filtro..."));
    connectHandler(save, &QAction::triggered, this, [this] { btfSaveOpcClick(btfSaveOpc); });
    connectHandler(load, &QAction::triggered, this, [this] { btfLoadOpcClick(btfLoadOpc); });
    connectHandler(remove, &QAction::triggered, this, [this] { btfDeleteOpcClick(btfDeleteOpc); });
    grbFiltroPadrao->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grbFiltroPadrao, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ppmOpcoes->popup(grbFiltroPadrao->mapToGlobal(at)); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* confirm = PopupMenu1->addAction(QStringLiteral("C&onfirmar"));
    QAction* cancel = PopupMenu1->addAction(QStringLiteral("C&ancelar"));
    connectHandler(confirm, &QAction::triggered, this, [this] { sbtConfirmaClick(sbtConfirma); });
    connectHandler(cancel, &QAction::triggered, this, [this] { sbtCancelaClick(sbtCancela); });
    panMenu->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(panMenu, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(panMenu->mapToGlobal(at)); });
}

void TfrmFiltroPadrao::bindHandlers() {
    sbtConfirma->OnClick = [this](QObject* s) { sbtConfirmaClick(s); };
    sbtCancela->OnClick = [this](QObject* s) { sbtCancelaClick(s); };
    btfSaveOpc->OnClick = [this](QObject* s) { btfSaveOpcClick(s); };
    btfLoadOpc->OnClick = [this](QObject* s) { btfLoadOpcClick(s); };
    btfDeleteOpc->OnClick = [this](QObject* s) { btfDeleteOpcClick(s); };
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connectHandler(escape, &QShortcut::activated, this, [this] { sbtCancelaClick(sbtCancela); });
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        enter->setContext(Qt::WidgetWithChildrenShortcut);
        connectHandler(enter, &QShortcut::activated, this, [this] { enterPressed(); });
    }
}

void TfrmFiltroPadrao::enterPressed() {
    // On a focused button Enter presses that button (a search button opens its
    // picker, Cancelar cancels); elsewhere it confirms.
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    if (button && !button->isCheckable() && isAncestorOf(button))
        button->click();
    else
        sbtConfirmaClick(sbtConfirma);
}

void TfrmFiltroPadrao::FormCreate(QObject*) {
    Opcoes.clear();
    FormLayout::keep(this);
}

void TfrmFiltroPadrao::FormClose(QObject*, TCloseAction& Action) { Action = caHide; }

void TfrmFiltroPadrao::sbtConfirmaClick(QObject*) {
    setModalResult(mrOk);
    Close();
}

void TfrmFiltroPadrao::sbtCancelaClick(QObject*) {
    setModalResult(mrCancel);
    Close();
}

QString TfrmFiltroPadrao::presetScreenKey() const {
    const QString code = lblCodTela->text().trimmed();
    return code.isEmpty() ? QString::fromLatin1(metaObject()->className()) : code;
}

QString TfrmFiltroPadrao::presetFilePath() const {
    return m_presetFile.isEmpty() ? PresetStore::defaultFilePath() : m_presetFile;
}

PresetStore TfrmFiltroPadrao::presetStore() const { return PresetStore(presetScreenKey(), presetFilePath()); }

void TfrmFiltroPadrao::reportProblems(const PresetStore& store) {
    if (!store.problems().isEmpty())
        MensErro(store.problems().join(QLatin1Char('\n')), false);
}

bool TfrmFiltroPadrao::hasDateEdits() const { return !grbFiltroPadrao->findChildren<TDateEditPlus*>().isEmpty(); }

QJsonObject TfrmFiltroPadrao::controlStates(bool datesFromToday) const {
    QJsonObject states;
    for (QRadioButton* radio : grbFiltroPadrao->findChildren<QRadioButton*>()) {
        if (!radio->objectName().isEmpty())
            states.insert(radio->objectName(), radio->isChecked());
    }
    const QDate today = DateOf(Date());
    for (TDateEditPlus* edit : grbFiltroPadrao->findChildren<TDateEditPlus*>()) {
        if (edit->objectName().isEmpty())
            continue;
        const auto date = TDateEditPlus::readDate(edit->text(), today);
        if (datesFromToday && date)
            states.insert(edit->objectName(), QJsonObject{{kDaysFromToday, today.daysTo(*date)}});
        else
            states.insert(edit->objectName(), edit->text());
    }
    for (QCheckBox* box : grbFiltroPadrao->findChildren<QCheckBox*>()) {
        if (!box->objectName().isEmpty())
            states.insert(box->objectName(), checkStateName(box->checkState()));
    }
    return states;
}

void TfrmFiltroPadrao::restoreControlStates(const QJsonObject& states) {
    // Radios are clicked rather than set, so the screen's click reactions
    // (enabling the search buttons) follow as if the user had chosen them.
    for (QRadioButton* radio : grbFiltroPadrao->findChildren<QRadioButton*>()) {
        const QJsonValue v = states.value(radio->objectName());
        if (v.isBool() && v.toBool() && !radio->isChecked())
            radio->click();
    }
    for (TDateEditPlus* edit : grbFiltroPadrao->findChildren<TDateEditPlus*>()) {
        const QJsonValue v = states.value(edit->objectName());
        if (v.isString())
            edit->setText(v.toString());
        else if (const auto date = dateFromToday(v))
            edit->SetDate(*date);
    }
    for (QCheckBox* box : grbFiltroPadrao->findChildren<QCheckBox*>()) {
        const auto state = checkStateOf(states.value(box->objectName()).toString());
        if (!state)
            continue;
        if (*state == Qt::PartiallyChecked && !box->isTristate())
            continue;
        box->setCheckState(*state);
    }
}

QString TfrmFiltroPadrao::presetListKey(const QGroupBox*) const { return QString(); }

QList<PresetEntry> TfrmFiltroPadrao::presetEntries(PresetStore& store, const QStringList& names) {
    QList<PresetEntry> entries;
    for (const QString& n : names) {
        PresetEntry entry{n, false, {}};
        try {
            const Preset preset = store.preset(n);
            entry.relative = isRelativePreset(preset);
            entry.criteria = presetCriteria(grbFiltroPadrao, preset,
                                            [this](const QGroupBox* group) { return presetListKey(group); });
        } catch (const std::exception& e) {
            entry.criteria = QStringList{QString::fromUtf8(e.what())};
        }
        entries << entry;
    }
    return entries;
}

QString TfrmFiltroPadrao::choosePreset(PresetStore& store, const QString& caption, const QString& action) {
    const QStringList names = store.names();
    reportProblems(store);
    cdsCarregaOpcoes->Close();
    cdsCarregaOpcoes->CreateDataSet();
    for (const QString& n : names) {
        cdsCarregaOpcoes->Append();
        cdsCarregaOpcoes->FieldByName(kPresetNameField)->SetAsString(n);
        cdsCarregaOpcoes->Post();
    }
    ModalCursorScope defaultCursor;
    if (names.isEmpty()) {
        MensErro(QStringLiteral("Não há filtros salvos para esta tela."), false);
        return QString();
    }
    PresetChooserDialog dialog(caption, action, presetEntries(store, names), this);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.name();
}

void TfrmFiltroPadrao::btfSaveOpcClick(QObject*) {
    ModalCursorScope defaultCursor;
    PresetStore saved = presetStore();
    const QStringList savedNames = saved.names();
    reportProblems(saved);
    PresetSaveDialog dialog(hasDateEdits(), presetEntries(saved, savedNames), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.name();
    if (name.isEmpty())
        MensErro(QStringLiteral("Informe um nome para o filtro."), true);

    PresetStore store = presetStore();
    const bool exists = store.contains(name);
    reportProblems(store);
    if (exists) {
        QMessageBox ask(QMessageBox::Question, Application->Title(),
                        QStringLiteral("Já existe um filtro salvo com o nome \"%1\". Deseja substituí-lo?").arg(name),
                        QMessageBox::Yes | QMessageBox::No, this);
        ask.setObjectName(QStringLiteral("dlgSubstituirFiltro"));
        ask.setDefaultButton(QMessageBox::No);
        if (ask.exec() != QMessageBox::Yes)
            return;
    }
    store.save(name, Preset{Opcoes.lines(), controlStates(dialog.relativePeriod())});
    reportProblems(store);
}

void TfrmFiltroPadrao::btfLoadOpcClick(QObject*) {
    PresetStore store = presetStore();
    const QString name = choosePreset(store, QStringLiteral("Carregar filtro"), QStringLiteral("&Carregar"));
    if (name.isEmpty())
        Abort();  // nothing chosen: the derived screen must not read the list
    const Preset preset = store.preset(name);
    reportProblems(store);
    const QStringList refused = Opcoes.setLines(preset.options);
    restoreControlStates(preset.controls);
    if (!refused.isEmpty())
        MensErro(refusedLinesMessage(name, refused), false);
}

void TfrmFiltroPadrao::btfDeleteOpcClick(QObject*) {
    PresetStore store = presetStore();
    const QString name = choosePreset(store, QStringLiteral("Excluir filtro"), QStringLiteral("&Excluir"));
    if (name.isEmpty())
        return;
    ModalCursorScope defaultCursor;
    QMessageBox ask(QMessageBox::Question, Application->Title(),
                    QStringLiteral("Excluir o filtro salvo \"%1\"?").arg(name), QMessageBox::Yes | QMessageBox::No,
                    this);
    ask.setObjectName(QStringLiteral("dlgExcluirFiltro"));
    ask.setDefaultButton(QMessageBox::No);
    if (ask.exec() != QMessageBox::Yes)
        return;
    store.remove(name);
    reportProblems(store);
}
