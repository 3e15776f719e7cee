#pragma once

#include <QList>
#include <QString>

#include <functional>

#include "platform/widgets/PlatformWidgetsExport.h"

// A persistent grid column: the field it shows and its width in pixels. The title
// is the field's display label.
struct TColumn {
    QString FieldName;
    int Width = 64;
};

class PLATFORM_WIDGETS_EXPORT TDBGridColumns {
public:
    explicit TDBGridColumns(std::function<void()> changed) : m_changed(std::move(changed)) {}

    TColumn& add(const QString& fieldName, int width);
    void clear();
    // A width the grid already shows (the user dragged the column's border).
    void noteWidth(int index, int width) { m_columns[index].Width = width; }
    int count() const { return m_columns.size(); }
    const TColumn& at(int index) const { return m_columns.at(index); }
    const QList<TColumn>& list() const { return m_columns; }

private:
    QList<TColumn> m_columns;
    std::function<void()> m_changed;
};
