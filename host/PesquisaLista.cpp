#include "host/PesquisaLista.h"

#include "host/NumberText.h"
#include "host/ScreenFont.h"
#include "platform/core/SearchText.h"
#include "platform/core/TDataSet.h"
#include "platform/core/wire/SelectionString.h"
#include "platform/widgets/CellText.h"
#include "platform/widgets/TDataSource.h"
#include "platform/widgets/TScreen.h"
#include "platform/widgets/WindowFit.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

const QString kMarkField = QStringLiteral("IDMARCADO");
constexpr int kMarkColumnWidth = 28;

// Codes are made of capitals and digits and names of any letter: a value of
// a column's display width fits whatever its characters are when each one
// is given the widest advance among them.
int widestLetterOrDigit(const QFontMetrics& metrics) {
    static const QString characters = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int widest = 0;
    for (const QChar c : characters)
        widest = std::max(widest, metrics.horizontalAdvance(c));
    return widest;
}

}  // namespace

// The rows of the dataset as they were when the picker opened, with a tick
// per row. Column -1 in m_fieldOf is the mark column.
class PesquisaListaModel : public QAbstractTableModel {
public:
    PesquisaListaModel(TDataSet* dataSet, TField* keyField, QObject* parent)
        : QAbstractTableModel(parent), m_dataSet(dataSet) {
        for (TField* field : dataSet->Fields()) {
            // The first field of this name gives the mark column its place even when it is not
            // visible. Its stored value plays no part in the ticks, which come from the selection
            // string and the user.
            if (field->FieldName().compare(kMarkField, Qt::CaseInsensitive) == 0 && m_markColumn < 0) {
                m_markColumn = m_fieldOf.size();
                m_fieldOf.push_back(-1);
                // A label that merely equals the field name is dropped, so the header stays blank
                // instead of showing the raw name.
                m_markLabel = field->DisplayLabel() == field->FieldName() ? QString() : field->DisplayLabel();
            } else if (field->Visible()) {
                // This index later subscripts Fields() and goes to cellText, so the order of the
                // fields must not change while the model lives.
                m_fieldOf.push_back(field->Index());
            }
        }
        if (m_markColumn < 0) {
            m_markColumn = 0;
            // Without a mark field the ticks go first: visible fields 2 and 5 give {-1, 2, 5}.
            m_fieldOf.insert(m_fieldOf.begin(), -1);
        }
        const int rows = dataSet->RecordCount();
        m_keys.reserve(rows);
        m_searchText.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            m_keys.push_back(keyField->textOf(dataSet->valueAt(row, keyField->Index())));
            // Needs m_fieldOf complete, since foldedRowText walks it to know which cells belong to
            // the row.
            m_searchText.push_back(foldedRowText(row));
        }
        m_checked.assign(rows, false);
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_keys.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_fieldOf.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const int field = m_fieldOf[index.column()];
        if (field < 0) {
            if (role == Qt::CheckStateRole)
                return m_checked[index.row()] ? Qt::Checked : Qt::Unchecked;
            // A screen reader says which row the tick belongs to.
            if (role == Qt::AccessibleTextRole)
                return rowText(index.row());
            return {};
        }
        if (role == Qt::DisplayRole)
            return cellText(m_dataSet, index.row(), field, m_calcFailureReported);
        // The whole text, where the column's display width cuts it ("ABERTU...").
        if (role == Qt::ToolTipRole) {
            const QString text = cellText(m_dataSet, index.row(), field, m_calcFailureReported);
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        return {};
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || role != Qt::CheckStateRole || m_fieldOf[index.column()] >= 0)
            return false;
        // Any state but Qt::Checked unticks the row, Qt::PartiallyChecked included.
        setChecked(index.row(), value.toInt() == Qt::Checked);
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Without this flag the table's delegate would ignore clicks on the tick box.
        if (index.isValid() && m_fieldOf[index.column()] < 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return QAbstractTableModel::headerData(section, orientation, role);
        const int field = m_fieldOf[section];
        if (field >= 0)
            return m_dataSet->Fields()[field]->DisplayLabel();
        // A blank header would leave a screen reader nothing to say, so it gets a word here while
        // the screen shows none.
        if (role == Qt::AccessibleTextRole && m_markLabel.isEmpty())
            return QStringLiteral("Marcado");
        return m_markLabel;
    }

    // Display width in characters of a column (the mark column: 0).
    int displayWidth(int column) const {
        const int field = m_fieldOf[column];
        return field < 0 ? 0 : m_dataSet->Fields()[field]->DisplayWidth();
    }

    int markColumn() const { return m_markColumn; }
    // The shown texts of a row, folded for searching; columns apart by a
    // character no one types.
    const QString& searchText(int row) const { return m_searchText[row]; }
    int checkedCount() const { return m_checkedCount; }
    bool isChecked(int row) const { return m_checked[row]; }
    void setChecked(int row, bool checked) {
        // Setting a tick to the state it already has stops here, so it is neither counted twice
        // nor announced.
        if (!mark(row, checked))
            return;
        const QModelIndex cell = index(row, m_markColumn);
        emit dataChanged(cell, cell, {Qt::CheckStateRole});
    }

    // Many rows at once, with one change notice for all of them.
    void setCheckedRows(const std::vector<int>& rows, bool checked) {
        bool changed = false;
        // mark stands to the left of || so that it runs for each row; the other way round, the
        // first change would skip the rest.
        for (const int row : rows)
            changed = mark(row, checked) || changed;
        // The notice spans the whole mark column rather than the changed rows: ticking 3 rows of
        // 500 sends one notice for rows 0 to 499, and showCounts runs once.
        if (changed && !m_keys.empty())
            emit dataChanged(index(0, m_markColumn), index(rowCount() - 1, m_markColumn), {Qt::CheckStateRole});
    }

    // A key shared by several rows ticks them all. Keys found in no row have no effect, and so are
    // absent from the selection given back later.
    void checkKeys(const QSet<QString>& keys) {
        std::vector<int> rows;
        for (size_t row = 0; row < m_keys.size(); ++row) {
            if (keys.contains(m_keys[row]))
                rows.push_back(static_cast<int>(row));
        }
        setCheckedRows(rows, true);
    }

    // Gives a shared key once, at its first ticked row, so the list can be shorter than
    // checkedCount(): ticked rows with keys A, B, A give A, B while the count is 3.
    QStringList checkedKeys() const {
        QStringList keys;
        QSet<QString> seen;
        for (size_t row = 0; row < m_keys.size(); ++row) {
            if (m_checked[row] && !seen.contains(m_keys[row])) {
                seen.insert(m_keys[row]);
                keys << m_keys[row];
            }
        }
        return keys;
    }

private:
    // After construction ticks change only here, which keeps m_checkedCount equal to the number of
    // true entries. It sends no notice; setChecked and setCheckedRows do that when it returns
    // true.
    bool mark(int row, bool checked) {
        if (m_checked[row] == checked)
            return false;
        m_checked[row] = checked;
        m_checkedCount += checked ? 1 : -1;
        return true;
    }

    QString foldedRowText(int row) const {
        QString text;
        for (const int field : m_fieldOf) {
            // Without the separator, neighbouring cells "ab" and "cd" would be found by typing
            // "bc".
            if (field >= 0)
                text += cellText(m_dataSet, row, field, m_calcFailureReported) + QChar(0x1F);
        }
        return foldedForSearch(text);
    }

    QString rowText(int row) const {
        QStringList cells;
        for (const int field : m_fieldOf)
            if (field >= 0)
                cells << cellText(m_dataSet, row, field, m_calcFailureReported);
        // simplified() closes the gaps that empty cells would leave between the words.
        return cells.join(QLatin1Char(' ')).simplified();
    }

    // Not owned. It has to outlive the model, since cell and header texts are read from it on
    // demand.
    TDataSet* m_dataSet;
    std::vector<int> m_fieldOf;
    int m_markColumn = -1;
    QString m_markLabel;
    // Holds one entry per row, duplicates included, and so also gives the row count.
    std::vector<QString> m_keys;
    // Folded once at construction, so a keystroke in the filter box costs a substring test per row
    // and no formatting.
    std::vector<QString> m_searchText;
    std::vector<bool> m_checked;
    int m_checkedCount = 0;
    // Mutable because the const methods data, foldedRowText and rowText hand it to cellText; one
    // flag serves the whole model.
    mutable bool m_calcFailureReported = false;
};

// Keeps the rows whose shown texts hold the typed text, compared folded.
class PesquisaListaFilter : public QSortFilterProxyModel {
public:
    explicit PesquisaListaFilter(PesquisaListaModel* model, QObject* parent)
        : QSortFilterProxyModel(parent), m_model(model) {
        setSourceModel(model);
    }

    // True as soon as there is a needle, even if all rows still match it.
    bool isNarrowed() const { return !m_needle.isEmpty(); }

    void setNeedle(const QString& text) {
        const QString needle = foldedForSearch(text);
        if (needle == m_needle)
            return;
        m_needle = needle;
        // One layout change for the whole new row set: a filter-only refresh
        // announces every removed range on its own, which over thousands of
        // rows costs tens of milliseconds a key. The view keeps its current
        // row and scroll position through the layout change.
        invalidate();
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex&) const override {
        return m_needle.isEmpty() || m_model->searchText(sourceRow).contains(m_needle);
    }

    // The mark column sorts the ticked rows first; the others by their texts
    // as the user reads them (case and accents as a dictionary orders them).
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        if (left.column() == m_model->markColumn())
            return m_model->isChecked(left.row()) && !m_model->isChecked(right.row());
        return QString::localeAwareCompare(left.data().toString(), right.data().toString()) < 0;
    }

private:
    PesquisaListaModel* m_model;
    QString m_needle;
};

namespace {

// A null source, a source without a dataset and a closed dataset end in the same exception, so the
// constructor can use the result unchecked.
TDataSet* openDataSetOf(TDataSource* source, const QString& title) {
    TDataSet* dataSet = source ? source->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active())
        throw std::invalid_argument(
            QStringLiteral("A lista \"%1\" não pode ser mostrada: não há dados abertos para ela.")
                .arg(title)
                .toStdString());
    return dataSet;
}

}  // namespace

TfrmPesquisaLista::TfrmPesquisaLista(TDataSource* source, const QString& keyField, const QString& title, bool required,
                                     const QString& selection, QWidget* parent)
    : QDialog(parent), m_required(required) {
    TDataSet* dataSet = openDataSetOf(source, title);
    TField* key = dataSet->FindField(keyField);
    if (!key)
        throw std::invalid_argument(
            QStringLiteral("A lista \"%1\" não tem o campo chave \"%2\".").arg(title, keyField).toStdString());

    setObjectName(QStringLiteral("frmPesquisaLista"));
    setWindowTitle(title);
    setFont(screenFont());

    m_model = new PesquisaListaModel(dataSet, key, this);
    m_proxy = new PesquisaListaFilter(m_model, this);

    edtFiltro = new QLineEdit(this);
    edtFiltro->setObjectName(QStringLiteral("edtFiltro"));
    edtFiltro->setPlaceholderText(QStringLiteral("Digite para filtrar a lista"));
    grdLista = new QTableView(this);
    grdLista->setObjectName(QStringLiteral("grdLista"));
    grdLista->setModel(m_proxy);
    grdLista->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLista->setSelectionMode(QAbstractItemView::SingleSelection);
    grdLista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdLista->verticalHeader()->hide();
    grdLista->verticalHeader()->setDefaultSectionSize(grdLista->fontMetrics().height() + 6);
    grdLista->horizontalHeader()->setStretchLastSection(true);
    // On a low screen the list gives up height first, down to a few rows, so that the buttons stay on it.
    grdLista->setMinimumHeight(grdLista->horizontalHeader()->sizeHint().height() +
                               3 * grdLista->verticalHeader()->defaultSectionSize() + 2 * grdLista->frameWidth());
    // A click on a title sorts by its column; the list opens in the dataset's order.
    grdLista->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grdLista->setSortingEnabled(true);
    grdLista->horizontalHeader()->setSortIndicatorShown(true);
    setColumnWidths();

    btnMarcarTodos = new QPushButton(QStringLiteral("&Marcar todos"), this);
    btnMarcarTodos->setObjectName(QStringLiteral("btnMarcarTodos"));
    btnMarcarTodos->setAutoDefault(false);
    btnDesmarcarTodos = new QPushButton(QStringLiteral("&Desmarcar todos"), this);
    btnDesmarcarTodos->setObjectName(QStringLiteral("btnDesmarcarTodos"));
    btnDesmarcarTodos->setAutoDefault(false);
    btnConfirmar = new QPushButton(QStringLiteral("&Confirmar"), this);
    btnConfirmar->setObjectName(QStringLiteral("btnConfirmar"));
    btnConfirmar->setDefault(true);
    btnCancelar = new QPushButton(QStringLiteral("Ca&ncelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->setAutoDefault(false);
    lblMarcados = new QLabel(this);
    lblMarcados->setObjectName(QStringLiteral("lblMarcados"));
    lblAviso = new QLabel(this);
    lblAviso->setObjectName(QStringLiteral("lblAviso"));
    lblAviso->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnMarcarTodos);
    buttons->addWidget(btnDesmarcarTodos);
    buttons->addStretch();
    buttons->addWidget(btnConfirmar);
    buttons->addWidget(btnCancelar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edtFiltro);
    layout->addWidget(grdLista);
    layout->addWidget(lblMarcados);
    layout->addWidget(lblAviso);
    layout->addLayout(buttons);
    int tableWidth = 2 * grdLista->frameWidth() + grdLista->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < m_model->columnCount(); ++column)
        tableWidth += grdLista->columnWidth(column);
    const QMargins margins = layout->contentsMargins();
    const QScreen* screen = QApplication::primaryScreen();
    const int widest = screen ? std::min(900, screen->availableGeometry().width()) : 900;
    resize(std::clamp(tableWidth + margins.left() + margins.right(), 360, std::max(360, widest)), 420);

    connect(edtFiltro, &QLineEdit::textChanged, this, &TfrmPesquisaLista::narrowTo);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &TfrmPesquisaLista::showCounts);
    connect(btnMarcarTodos, &QPushButton::clicked, this, [this] { setAllShown(true); });
    connect(btnDesmarcarTodos, &QPushButton::clicked, this, [this] { setAllShown(false); });
    connect(btnConfirmar, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    grdLista->installEventFilter(this);
    edtFiltro->installEventFilter(this);

    QString error;
    const std::optional<QStringList> keys = wire::parseSelection(selection, &error);
    if (keys)
        m_model->checkKeys(QSet<QString>(keys->begin(), keys->end()));
    else if (!error.isEmpty() && !selection.isEmpty())
        lblAviso->setText(
            QStringLiteral("A seleção anterior não pôde ser lida (%1); nenhum item veio marcado.").arg(error));

    showCounts();
    if (m_proxy->rowCount() > 0)
        grdLista->setCurrentIndex(m_proxy->index(0, m_model->markColumn()));
    grdLista->setFocus();
}

void TfrmPesquisaLista::setColumnWidths() {
    const int perCharacter = widestLetterOrDigit(grdLista->fontMetrics());
    // What an item's text gets beside it (the delegate's focus frame), and the grid line.
    const int cellMargin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grdLista) + 1) + 1;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        if (column == m_model->markColumn()) {
            grdLista->setColumnWidth(column, kMarkColumnWidth);
            continue;
        }
        // A display width of 10 at 9 pixels a character with a margin of 7 asks for 97 pixels; a
        // title needing 120 wins over it.
        const int value = m_model->displayWidth(column) * perCharacter + cellMargin;
        const int title = grdLista->horizontalHeader()->sectionSizeHint(column);
        grdLista->setColumnWidth(column, std::max(value, title));
    }
}

void TfrmPesquisaLista::narrowTo(const QString& text) {
    m_proxy->setNeedle(text);
    // The current row stays current while it is shown; once narrowed away, the first row shown takes its place.
    if (!grdLista->currentIndex().isValid() && m_proxy->rowCount() > 0)
        grdLista->setCurrentIndex(m_proxy->index(0, m_model->markColumn()));
    showCounts();
}

// The counter covers the whole list, rows hidden by the filter included, while the button captions
// and their enabled state follow the rows shown.
void TfrmPesquisaLista::showCounts() {
    lblMarcados->setText(
        QStringLiteral("%1 de %2 marcados").arg(numberText(m_model->checkedCount()), numberText(m_model->rowCount())));
    const int shown = m_proxy->rowCount();
    if (!m_proxy->isNarrowed()) {
        btnMarcarTodos->setText(QStringLiteral("&Marcar todos"));
        btnDesmarcarTodos->setText(QStringLiteral("&Desmarcar todos"));
    } else if (shown == 1) {
        btnMarcarTodos->setText(QStringLiteral("&Marcar o 1 mostrado"));
        btnDesmarcarTodos->setText(QStringLiteral("&Desmarcar o 1 mostrado"));
    } else {
        btnMarcarTodos->setText(QStringLiteral("&Marcar os %1 mostrados").arg(numberText(shown)));
        btnDesmarcarTodos->setText(QStringLiteral("&Desmarcar os %1 mostrados").arg(numberText(shown)));
    }
    btnMarcarTodos->setEnabled(shown > 0);
    btnDesmarcarTodos->setEnabled(shown > 0);
}

// The model and the filter have the dialog as their parent, so QObject deletes them.
TfrmPesquisaLista::~TfrmPesquisaLista() = default;

QString TfrmPesquisaLista::selection() const { return wire::formatSelection(m_model->checkedKeys()); }

QStringList TfrmPesquisaLista::checkedKeys() const { return m_model->checkedKeys(); }

int TfrmPesquisaLista::visibleRowCount() const { return m_proxy->rowCount(); }

void TfrmPesquisaLista::setAllShown(bool checked) {
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(m_proxy->rowCount()));
    // Proxy rows are translated to source rows first, as shown rows 0 and 1 may be source rows 4
    // and 9. Rows the filter hides are not collected and keep their ticks.
    for (int row = 0; row < m_proxy->rowCount(); ++row)
        rows.push_back(m_proxy->mapToSource(m_proxy->index(row, 0)).row());
    m_model->setCheckedRows(rows, checked);
}

void TfrmPesquisaLista::toggleCurrent() {
    const QModelIndex current = grdLista->currentIndex();
    if (!current.isValid())
        return;
    // The table's current index belongs to the filter, while the model counts in source rows.
    const int row = m_proxy->mapToSource(current).row();
    m_model->setChecked(row, !m_model->isChecked(row));
}

// Each early return skips QDialog::accept, which is what keeps the picker open.
void TfrmPesquisaLista::accept() {
    if (m_required && m_model->checkedCount() == 0) {
        lblAviso->setText(QStringLiteral("Marque ao menos um item."));
        return;
    }
    // Counts distinct keys rather than ticked rows, because the selection string is made from that
    // same list.
    if (const qsizetype keys = m_model->checkedKeys().size(); keys > wire::kMaxSelectionKeys) {
        lblAviso->setText(QStringLiteral("Há %1 itens marcados, mais que o limite de %2 por lista. Desmarque alguns "
                                         "itens ou use \"Todos\".")
                              .arg(numberText(keys), numberText(wire::kMaxSelectionKeys)));
        return;
    }
    QDialog::accept();
}

void TfrmPesquisaLista::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Placed over its parent by now; on a small or scaled screen it shrinks to the screen, buttons and all.
    fitIntoScreenOnceFramed(this);
}

bool TfrmPesquisaLista::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == grdLista) {
        // Caught ahead of the typing branch, which would otherwise put the space into the filter
        // box since it is printable. Shift+Space is not caught here and is typed.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            toggleCurrent();
            return true;
        }
        // Typing in the list narrows it, as typing in the filter box does.
        const QString text = key->text();
        // Enter, Esc and the arrow keys carry no printable text, so they pass on to the table and
        // the dialog as usual.
        if (!text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            edtFiltro->setFocus();
            // The key that moved the focus is not lost: insert() adds it to the box and fires
            // textChanged, which narrows the rows.
            edtFiltro->insert(text);
            return true;
        }
    } else if (watched == edtFiltro && key->key() == Qt::Key_Down) {
        grdLista->setFocus();
        // The filter may have hidden the current row; the first row shown then takes its place, so
        // that Space has a row to act on.
        if (!grdLista->currentIndex().isValid() && m_proxy->rowCount() > 0)
            grdLista->setCurrentIndex(m_proxy->index(0, m_model->markColumn()));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The dialog lives on the stack and is gone on return. An exception from its constructor passes to
// the caller with selection untouched.
void PesquisaLista(TDataSource* source, const QString& keyField, const QString& title, bool required,
                   QString& selection) {
    TfrmPesquisaLista dialog(source, keyField, title, required, selection, QApplication::activeWindow());
    ModalCursorScope defaultCursor;
    if (dialog.exec() == QDialog::Accepted)
        selection = dialog.selection();
}
