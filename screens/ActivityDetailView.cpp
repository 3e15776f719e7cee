#include "screens/ActivityDetailView.h"

#include "host/NumberText.h"
#include "platform/core/TDataSet.h"
#include "platform/core/TField.h"
#include "platform/widgets/HandlerBoundary.h"
#include "platform/widgets/WindowFit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

ActivityDetailView::ActivityDetailView(TDataSet* dataSet, const QString& longTextField, QWidget* parent)
    : QDialog(parent), m_dataSet(dataSet) {
    setObjectName(QStringLiteral("frmDetalheAtividade"));
    setWindowTitle(QStringLiteral("Detalhes da atividade"));
    setModal(false);
    build(longTextField);
    connect(dataSet, &TDataSet::currentRowChanged, this, &ActivityDetailView::showCurrentRow);
    connect(dataSet, &TDataSet::dataReset, this, &ActivityDetailView::showCurrentRow);
    connect(dataSet, &TDataSet::rowChanged, this, &ActivityDetailView::showCurrentRow);
    showCurrentRow();
}

void ActivityDetailView::build(const QString& longTextField) {
    auto* layout = new QVBoxLayout(this);
    // The fields scroll where the screen is too low for all of them; the buttons stay in view.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scbDetalhe"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* fields = new QWidget(scroll);
    auto* form = new QFormLayout(fields);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (TField* field : m_dataSet->Fields()) {
        if (!field->Visible())
            continue;
        Entry entry{field, nullptr, nullptr};
        QWidget* editor;
        if (field->FieldName().compare(longTextField, Qt::CaseInsensitive) == 0) {
            entry.block = new QPlainTextEdit(fields);
            entry.block->setReadOnly(true);
            entry.block->setMinimumHeight(fontMetrics().lineSpacing() * 6);
            entry.block->setTabChangesFocus(true);
            editor = entry.block;
        } else {
            entry.line = new QLineEdit(fields);
            entry.line->setReadOnly(true);
            editor = entry.line;
        }
        editor->setObjectName(QStringLiteral("edt") + field->FieldName());
        auto* label = new QLabel(field->DisplayLabel() + QLatin1Char(':'), fields);
        label->setBuddy(editor);
        form->addRow(label, editor);
        m_entries << entry;
    }
    scroll->setWidget(fields);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    m_position = new QLabel(this);
    m_position->setObjectName(QStringLiteral("lblPosicao"));
    buttons->addWidget(m_position, 1);
    m_previous = new QPushButton(QStringLiteral("&Anterior"), this);
    m_previous->setObjectName(QStringLiteral("btnAnterior"));
    m_next = new QPushButton(QStringLiteral("&Próxima"), this);
    m_next->setObjectName(QStringLiteral("btnProxima"));
    auto* close = new QPushButton(QStringLiteral("&Fechar"), this);
    close->setObjectName(QStringLiteral("btnFechar"));
    for (QPushButton* button : {m_previous, m_next, close}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    connectHandler(m_previous, &QPushButton::clicked, this, [this] { move(-1); });
    connectHandler(m_next, &QPushButton::clicked, this, [this] { move(1); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    resize(520, fields->sizeHint().height() + m_previous->sizeHint().height() + 3 * layout->spacing() +
                    layout->contentsMargins().top() + layout->contentsMargins().bottom());
}

void ActivityDetailView::open() {
    showCurrentRow();
    show();
    fitIntoScreenOnceFramed(this);
    raise();
    activateWindow();
}

void ActivityDetailView::move(int step) {
    if (m_dataSet && m_dataSet->Active())
        m_dataSet->SetRecNo(m_dataSet->RecNo() + step);
}

void ActivityDetailView::showCurrentRow() {
    const bool onRow = m_dataSet && m_dataSet->Active() && m_dataSet->RecNo() > 0;
    for (const Entry& entry : std::as_const(m_entries)) {
        const QString text = onRow ? entry.field->DisplayText() : QString();
        if (entry.line) {
            entry.line->setText(text);
            entry.line->setCursorPosition(0);  // the start of a long text, not its end
        } else {
            entry.block->setPlainText(text);
        }
    }
    const int count = onRow ? m_dataSet->RecordCount() : 0;
    const int row = onRow ? m_dataSet->RecNo() : 0;
    m_position->setText(onRow ? QStringLiteral("Atividade %1 de %2").arg(numberText(row), numberText(count))
                              : QStringLiteral("Nenhuma atividade"));
    m_previous->setEnabled(onRow && row > 1);
    m_next->setEnabled(onRow && row < count);
}
