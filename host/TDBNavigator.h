#pragma once

#include <QWidget>

#include "host/HostExport.h"
#include "platform/widgets/TDataLink.h"

class QToolButton;

// First, prior, next and last over a data source's dataset. The buttons are
// enabled only where the move is possible.
class HOST_EXPORT TDBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TDBNavigator(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return m_link->DataSource(); }
    void setDataSource(TDataSource* source);

    QToolButton* btnFirst;
    QToolButton* btnPrior;
    QToolButton* btnNext;
    QToolButton* btnLast;

private:
    void updateButtons();
    void move(void (TDataSet::*step)());

    TDataLink* m_link = nullptr;
};
