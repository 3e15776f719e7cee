/*
 * Copies displayed texts from a table view's model into a TextTable, titles first, then rows. Both
 * functions need a view that has a model, since they dereference it unchecked; the selection one
 * also uses the selection model.
 */
#include "platform/widgets/GridText.h"

#include <QItemSelectionModel>
#include <QTableView>

#include <set>

namespace {

QString cellText(const QAbstractItemModel& model, int row, int column) {
    return model.index(row, column).data(Qt::DisplayRole).toString();
}

QStringList titlesOf(const QAbstractItemModel& model, const std::set<int>& columns) {
    QStringList titles;
    for (int column : columns)
        titles << model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return titles;
}

std::set<int> allOf(int count) {
    std::set<int> all;
    for (int i = 0; i < count; ++i)
        all.insert(i);
    return all;
}

}  // namespace

TextTable selectedCellsOf(const QTableView& view) {
    const QAbstractItemModel& model = *view.model();
    const QModelIndexList selected = view.selectionModel()->selectedIndexes();
    // Sets drop the duplicates and sort by model index, whatever order the cells were selected in.
    std::set<int> rows, columns;
    for (const QModelIndex& index : selected) {
        rows.insert(index.row());
        columns.insert(index.column());
    }
    TextTable table{titlesOf(model, columns), {}};
    for (int row : rows) {
        QStringList texts;
        // Keeps the table rectangular. With cells (0, 2) and (3, 1) selected, columns 1 and 2 give
        // an empty text and a value for row 0, a value and an empty text for row 3.
        for (int column : columns)
            texts << (view.selectionModel()->isSelected(model.index(row, column)) ? cellText(model, row, column)
                                                                                  : QString());
        table.rows << texts;
    }
    return table;
}

TextTable allRowsOf(const QTableView& view) {
    const QAbstractItemModel& model = *view.model();
    // Counted from the model, so columns hidden in the view are included.
    const std::set<int> columns = allOf(model.columnCount());
    TextTable table{titlesOf(model, columns), {}};
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList texts;
        for (int column : columns)
            texts << cellText(model, row, column);
        table.rows << texts;
    }
    return table;
}
