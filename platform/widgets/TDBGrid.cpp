#include "platform/widgets/TDBGrid.h"

#include "platform/core/ExportFile.h"
#include "platform/widgets/DBGridModel.h"
#include "platform/widgets/GridText.h"
#include "platform/widgets/HandlerBoundary.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QStandardPaths>
#include <QStyle>

namespace {

// Qt reports Shift+Tab as Key_Backtab on common platforms, so both key codes count.
bool isCtrlTab(int key, Qt::KeyboardModifiers modifiers) {
    return (key == Qt::Key_Tab || key == Qt::Key_Backtab) && modifiers.testFlag(Qt::ControlModifier);
}

// An MDI area takes Ctrl+Tab for itself in an application-wide filter, before
// the focused widget sees the key. This filter, put in front of it whenever a
// grid gets the focus, gives Ctrl+Tab to the grid instead.
class CtrlTabToGrid : public QObject {
public:
    // Created at the first focus of a grid and then reused; the application owns it.
    static CtrlTabToGrid* instance() {
        static auto* filter = new CtrlTabToGrid(qApp);
        return filter;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* grid = qobject_cast<TDBGrid*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (!grid || !isCtrlTab(key->key(), key->modifiers()))
            return false;
        // Ctrl+Tab goes forward. Ctrl+Shift+Tab goes back, whether it arrives as Key_Backtab or as
        // Key_Tab with Shift.
        grid->leaveByKeyboard(key->key() == Qt::Key_Tab && !key->modifiers().testFlag(Qt::ShiftModifier));
        // Ends the delivery: neither the filters behind this one nor the grid's keyPressEvent get
        // the key.
        return true;
    }

private:
    using QObject::QObject;
};

}  // namespace

// The columns' callback uses m_model, so m_model has to stay declared, and thereby initialized,
// before m_columns.
TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent), m_model(new DBGridModel(this)), m_columns([this] { applyColumnsAndOptions(); }) {
    setModel(m_model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Rows keep one height so that only the rows on screen are ever read.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    // A model reset drops the view's current index and selection, so the widths and the dataset's
    // row are applied again after each one.
    connect(m_model, &DBGridModel::resetDone, this, [this] {
        applyColumnWidths();
        followDataSet();
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { followView(current); });
    // Records widths the user drags. Resizes made by applyColumnWidths are skipped, and so are
    // columns past the persistent ones: with no persistent columns the count is 0 and nothing is
    // recorded.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (m_applyingWidths || column >= m_columns.count())
            return;
        m_columns.noteWidth(column, width);
        emit columnWidthsChanged();
    });
    buildContextMenu();
    applyColumnsAndOptions();
}

void TDBGrid::buildContextMenu() {
    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(QStringLiteral("ppmGrade"));
    QAction* copy = m_contextMenu->addAction(QStringLiteral("&Copiar"));
    copy->setObjectName(QStringLiteral("actCopiar"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);  // the key itself goes through keyPressEvent
    connectHandler(copy, &QAction::triggered, this, [this] { copySelection(); });
    QAction* copyAll = m_contextMenu->addAction(QStringLiteral("Copiar &tudo"));
    copyAll->setObjectName(QStringLiteral("actCopiarTudo"));
    connectHandler(copyAll, &QAction::triggered, this, [this] { this->copyAll(); });
    m_contextMenu->addSeparator();
    QAction* exportFile = m_contextMenu->addAction(QStringLiteral("&Exportar CSV..."));
    exportFile->setObjectName(QStringLiteral("actExportarCsv"));
    connectHandler(exportFile, &QAction::triggered, this, [this] { exportCsv(); });
}

TDBGrid::~TDBGrid() = default;

// Follows the source itself as well as its present dataset, so a dataset put behind the source
// later is bound without another call. Null unbinds the grid.
void TDBGrid::SetDataSource(TDataSource* dataSource) {
    disconnect(m_dataSourceConnection);
    m_dataSource = dataSource;
    if (dataSource)
        m_dataSourceConnection = connect(dataSource, &TDataSource::dataSetChanged, this, &TDBGrid::bindDataSet);
    bindDataSet(dataSource ? dataSource->DataSet() : nullptr);
}

void TDBGrid::bindDataSet(TDataSet* dataSet) {
    // Cut before the model changes, so that a move of the previous dataset can no longer shift the
    // view.
    disconnect(m_currentRowConnection);
    if (dataSet)
        m_currentRowConnection = connect(dataSet, &TDataSet::currentRowChanged, this, [this] {
            // A move that the view made itself (a click, a key, Shift with
            // either) keeps the selection that came with it.
            if (!m_viewMoving)
                followDataSet();
        });
    m_model->setDataSet(dataSet);
}

void TDBGrid::SetOptions(TDBGridOptions options) {
    m_options = options;
    applyColumnsAndOptions();
}

void TDBGrid::SetReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    updateEditing();
}

// Brings the view in line with the column list and the options; it runs after a change to either.
// The dataset's row is selected last, because by then the selection behavior (cells or whole rows)
// and the columns are settled.
void TDBGrid::applyColumnsAndOptions() {
    m_model->setColumns(m_columns.list());
    horizontalHeader()->setVisible(m_options.testFlag(dgTitles));
    verticalHeader()->setVisible(m_options.testFlag(dgIndicator));
    horizontalHeader()->setSectionResizeMode(m_options.testFlag(dgColumnResize) ? QHeaderView::Interactive
                                                                                : QHeaderView::Fixed);
    // The table view has one switch for both directions, so either option alone draws all the grid
    // lines.
    setShowGrid(m_options.testFlag(dgColLines) || m_options.testFlag(dgRowLines));
    setTabKeyNavigation(m_options.testFlag(dgTabs));
    setSelectionBehavior(m_options.testFlag(dgRowSelect) ? QAbstractItemView::SelectRows
                                                         : QAbstractItemView::SelectItems);
    QPalette pal = palette();
    const QPalette standard = style()->standardPalette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        // With dgAlwaysShowSelection the selection looks the same with or without the focus.
        pal.setBrush(QPalette::Inactive, role,
                     m_options.testFlag(dgAlwaysShowSelection) ? pal.brush(QPalette::Active, role)
                                                               : standard.brush(QPalette::Inactive, role));
    }
    setPalette(pal);
    updateEditing();
    followDataSet();
}

void TDBGrid::applyColumnWidths() {
    // Each setColumnWidth makes the header emit sectionResized; the flag keeps these from being
    // taken for a user's drag and from emitting columnWidthsChanged.
    m_applyingWidths = true;
    for (int i = 0; i < m_columns.count(); ++i)
        setColumnWidth(i, m_columns.at(i).Width);
    m_applyingWidths = false;
}

QList<int> TDBGrid::columnWidths() const {
    QList<int> widths;
    for (const TColumn& column : m_columns.list())
        widths << column.Width;
    return widths;
}

// Takes as many widths as both lists have: of 5 widths for 3 columns the last two are ignored, and
// with 2 widths the third column keeps its own.
void TDBGrid::setColumnWidths(const QList<int>& widths) {
    for (int i = 0; i < widths.size() && i < m_columns.count(); ++i)
        m_columns.noteWidth(i, widths.at(i));
    applyColumnWidths();
}

// Editing needs both dgEditing and a grid that is not read-only. The model and the edit triggers
// are set together so that they agree.
void TDBGrid::updateEditing() {
    const bool editable = m_options.testFlag(dgEditing) && !m_readOnly;
    m_model->setEditable(editable);
    setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed
                             : QAbstractItemView::NoEditTriggers);
}

// Moves the view to the dataset's row and reduces the selection to it. Without an active dataset,
// a current record or a column, nothing stays current or selected.
void TDBGrid::followDataSet() {
    TDataSet* dataSet = m_model->dataSet();
    // RecNo counts from 1 and view rows from 0: record 1 is row 0, and RecNo 0 gives -1, meaning
    // no row.
    const int row = dataSet && dataSet->Active() ? dataSet->RecNo() - 1 : -1;
    // Setting the current index triggers followView, which returns at once while this flag is set.
    m_following = true;
    if (row < 0 || m_model->columnCount() == 0) {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
    } else {
        // Stays in the user's column. Without a current index the column is -1, which becomes 0.
        const int column = qMax(0, currentIndex().column());
        const QModelIndex target = m_model->index(row, column);
        QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
        if (m_options.testFlag(dgRowSelect))
            flags |= QItemSelectionModel::Rows;
        selectionModel()->setCurrentIndex(target, flags);
        scrollTo(target);
    }
    m_following = false;
}

// Moves the dataset to the row that became current in the view, then compares the two again in
// case the dataset ended up elsewhere.
void TDBGrid::followView(const QModelIndex& current) {
    TDataSet* dataSet = m_model->dataSet();
    if (m_following || !current.isValid() || !dataSet || !dataSet->Active())
        return;
    // A step sideways within the row must not move the dataset.
    if (current.row() != dataSet->RecNo() - 1) {
        // The dataset's currentRowChanged arrives during SetRecNo. Without the flag it would run
        // followDataSet, whose ClearAndSelect would shrink a selection of several cells to one.
        m_viewMoving = true;
        // View row 4 is record 5. The handler boundary takes a failure, so the flag below is still
        // reset.
        runHandler([&] { dataSet->SetRecNo(current.row() + 1); });
        m_viewMoving = false;
    }
    // A move the dataset refused (or a failure in its AfterScroll) leaves the view
    // on the dataset's row.
    if (dataSet->RecNo() - 1 != current.row())
        followDataSet();
}

void TDBGrid::keyPressEvent(QKeyEvent* e) {
    int key = e->key();
    if (OnKeyDown) {
        bool handled = false;
        runHandler([&] {
            OnKeyDown(this, key, e->modifiers());
            handled = true;
        });
        if (!handled || key == 0) {
            e->accept();
            return;
        }
    }
    // Shift+F10 and the Menu key open the grid's menu, as they do in every list of the desktop.
    if ((e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier) ||
        (e->key() == Qt::Key_Menu && !(e->modifiers() & ~Qt::KeypadModifier))) {
        e->accept();
        popUpContextMenuAtCurrentCell();
        return;
    }
    if (e->matches(QKeySequence::Copy)) {
        e->accept();
        runHandler([this] { copySelection(); });
        return;
    }
    QString text = e->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        m_typeAhead.clear();
    if (OnKeyPress && !text.isEmpty() && text.at(0).isPrint()) {
        QChar ch = text.at(0);
        bool handled = false;
        runHandler([&] {
            OnKeyPress(this, ch);
            handled = true;
        });
        if (!handled || ch.isNull()) {
            e->accept();
            return;
        }
        text = QString(ch);
    }
    if (key == e->key() && text == e->text()) {
        QTableView::keyPressEvent(e);
        return;
    }
    QKeyEvent changed(e->type(), key, e->modifiers(), text, e->isAutoRepeat(), e->count());
    QTableView::keyPressEvent(&changed);
    e->setAccepted(changed.isAccepted());
}

void TDBGrid::focusInEvent(QFocusEvent* e) {
    // Installing again puts the filter first, also in front of a filter installed since.
    qApp->installEventFilter(CtrlTabToGrid::instance());
    QTableView::focusInEvent(e);
}

void TDBGrid::leaveByKeyboard(bool forward) {
    // The widgets' focus chain, not the cell move that dgTabs gives Tab.
    QAbstractScrollArea::focusNextPrevChild(forward);
}

void TDBGrid::contextMenuEvent(QContextMenuEvent* e) {
    if (e->reason() == QContextMenuEvent::Keyboard)
        popUpContextMenuAtCurrentCell();
    else
        popUpContextMenu(e->globalPos());
    e->accept();
}

void TDBGrid::popUpContextMenu(const QPoint& globalPos) {
    m_contextMenu->findChild<QAction*>(QStringLiteral("actCopiar"))->setEnabled(selectionModel()->hasSelection());
    m_contextMenu->popup(globalPos);
}

void TDBGrid::popUpContextMenuAtCurrentCell() {
    // From the keyboard the menu opens over the current cell, where the user looks.
    const QRect cell = visualRect(currentIndex());
    const QPoint at = cell.isValid() ? cell.bottomLeft() + QPoint(cell.width() / 4, 0) : QPoint(0, 0);
    popUpContextMenu(viewport()->mapToGlobal(at));
}

void TDBGrid::copySelection() {
    // With nothing selected the clipboard keeps its present content.
    if (selectionModel()->hasSelection())
        QApplication::clipboard()->setText(tabSeparatedText(selectedCellsOf(*this)));
}

void TDBGrid::copyAll() { QApplication::clipboard()->setText(tabSeparatedText(allRowsOf(*this))); }

// Suggests a file in the documents folder, named after the dataset or, without one, after the
// grid. A leading "cds" is dropped: cdsPedidos gives Pedidos.csv.
void TDBGrid::exportCsv() {
    QString name = m_model->dataSet() ? m_model->dataSet()->objectName() : objectName();
    if (name.startsWith(QLatin1String("cds")))
        name.remove(0, 3);
    const QString suggested = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                  .filePath(name + QStringLiteral(".csv"));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar CSV"), suggested,
                                                      QStringLiteral("Arquivos CSV (*.csv)"));
    // The path is empty when the user cancels; nothing is written then.
    if (!path.isEmpty())
        exportCsvTo(path);
}

void TDBGrid::exportCsvTo(const QString& path) { writeExportFile(path, csvBytes(allRowsOf(*this))); }

void TDBGrid::setToolTipField(const QString& fieldName) { m_model->setToolTipField(fieldName); }

TField* TDBGrid::fieldAt(int column) const { return m_model->fieldOfColumn(column); }
