#pragma once

#include <QFlags>
#include <QPointer>
#include <QTableView>

#include <functional>

#include "platform/widgets/PlatformWidgetsExport.h"
#include "platform/widgets/TDBGridColumns.h"
#include "platform/widgets/TDataSource.h"
#include "platform/widgets/TypeAhead.h"

class DBGridModel;
class QMenu;

enum TDBGridOption {
    dgEditing = 0x001,
    dgTitles = 0x002,
    dgIndicator = 0x004,
    dgColumnResize = 0x008,
    dgColLines = 0x010,
    dgRowLines = 0x020,
    dgTabs = 0x040,
    dgRowSelect = 0x080,
    dgAlwaysShowSelection = 0x100,
    dgConfirmDelete = 0x200,
    dgCancelOnExit = 0x400,
};
Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGridOptions)

// A data-aware grid. Its current row is the dataset's current row: moving in the
// grid (keys, mouse) moves the dataset, and a move of the dataset moves the grid.
// With dgTabs, Tab and Shift+Tab move between cells; Ctrl+Tab and
// Ctrl+Shift+Tab always leave the grid for the next or previous control.
// Shift and Ctrl with the mouse or the arrows select several cells (rows with
// dgRowSelect); the current cell stays the dataset's row. Ctrl+C and the
// context menu copy and export what the grid shows.
class PLATFORM_WIDGETS_EXPORT TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    TDataSource* DataSource() const { return m_dataSource; }
    // The field a column shows (by the persistent columns, or the visible
    // fields when there are none); null for a column without a field.
    TField* fieldAt(int column) const;
    void SetDataSource(TDataSource* dataSource);

    TDBGridColumns& Columns() { return m_columns; }
    // The persistent columns' widths. A width the user drags stays the
    // column's width, through every new load of the dataset.
    QList<int> columnWidths() const;
    void setColumnWidths(const QList<int>& widths);

    TDBGridOptions Options() const { return m_options; }
    void SetOptions(TDBGridOptions options);

    // A row's tooltip: the text of this field in the row (the grid need not show it).
    void setToolTipField(const QString& fieldName);

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

    // Key hooks, run before the grid's own key handling; setting the key to 0 swallows it.
    std::function<void(QObject*, int& key, Qt::KeyboardModifiers)> OnKeyDown;
    std::function<void(QObject*, QChar& key)> OnKeyPress;

    // The letters typed into the grid in quick succession; any other key starts anew.
    TypeAhead& typeAhead() { return m_typeAhead; }

    // Ctrl+Tab (forward) and Ctrl+Shift+Tab: the focus goes to the next or previous control.
    void leaveByKeyboard(bool forward);

    // Ctrl+C and "Copiar": the selected cells (rows, with dgRowSelect) to the
    // clipboard as tab-separated text, with the column titles.
    void copySelection();
    // "Copiar tudo": every row, with the titles.
    void copyAll();
    // "Exportar CSV...": every row, with the titles, into a CSV file that the
    // user names. A file that cannot be written is an error naming it.
    void exportCsv();
    void exportCsvTo(const QString& path);
    // "Copiar", "Copiar tudo", "Exportar CSV..."; a right click, Shift+F10 or the Menu key opens it.
    QMenu* contextMenu() const { return m_contextMenu; }

signals:
    // The user changed the width of a persistent column.
    void columnWidthsChanged();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void bindDataSet(TDataSet* dataSet);
    void applyColumnsAndOptions();
    void applyColumnWidths();
    void followDataSet();
    void followView(const QModelIndex& current);
    void updateEditing();
    void buildContextMenu();
    void popUpContextMenu(const QPoint& globalPos);
    void popUpContextMenuAtCurrentCell();

    DBGridModel* m_model;
    QPointer<TDataSource> m_dataSource;
    QMetaObject::Connection m_dataSourceConnection;
    QMetaObject::Connection m_currentRowConnection;
    TDBGridColumns m_columns;
    TDBGridOptions m_options = TDBGridOptions(dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines |
                                              dgRowLines | dgTabs | dgConfirmDelete | dgCancelOnExit);
    bool m_readOnly = false;
    bool m_following = false;   // moving the view to the dataset's row: no move back
    bool m_viewMoving = false;  // moving the dataset to the view's row: no move of the view
    bool m_applyingWidths = false;
    TypeAhead m_typeAhead;
    QMenu* m_contextMenu = nullptr;
};
