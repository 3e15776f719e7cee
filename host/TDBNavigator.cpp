/*
 * Steps a data source's dataset through four buttons and keeps each button enabled only while its
 * move can change the row. The data link's callback and every click end in updateButtons, which
 * reads state, position and count afresh from the dataset. No position is kept here, so the
 * buttons follow moves made elsewhere as soon as the link reports them.
 */
#include "host/TDBNavigator.h"

#include "platform/core/TDataSet.h"
#include "platform/widgets/HandlerBoundary.h"
#include "platform/widgets/TDataSource.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace {

QToolButton* navButton(QWidget* parent, const QString& name, QStyle::StandardPixmap icon, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent) {
    btnFirst = navButton(this, QStringLiteral("btnFirst"), QStyle::SP_MediaSkipBackward, QStringLiteral("Primeiro"));
    btnPrior = navButton(this, QStringLiteral("btnPrior"), QStyle::SP_MediaSeekBackward, QStringLiteral("Anterior"));
    btnNext = navButton(this, QStringLiteral("btnNext"), QStyle::SP_MediaSeekForward, QStringLiteral("Próximo"));
    btnLast = navButton(this, QStringLiteral("btnLast"), QStyle::SP_MediaSkipForward, QStringLiteral("Último"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* b : {btnFirst, btnPrior, btnNext, btnLast})
        layout->addWidget(b);
    connect(btnFirst, &QToolButton::clicked, this, [this] { move(&TDataSet::First); });
    connect(btnPrior, &QToolButton::clicked, this, [this] { move(&TDataSet::Prior); });
    connect(btnNext, &QToolButton::clicked, this, [this] { move(&TDataSet::Next); });
    connect(btnLast, &QToolButton::clicked, this, [this] { move(&TDataSet::Last); });
    // The buttons must exist before the link, whose callback sets all four. The direct call after
    // it gives them their disabled state while there is no data source.
    m_link = new TDataLink(this, [this] { updateButtons(); });
    updateButtons();
}

void TDBNavigator::setDataSource(TDataSource* source) { m_link->setDataSource(source); }

void TDBNavigator::updateButtons() {
    TDataSet* dataSet = m_link->DataSet();
    // On row 1 of 3 only next and last are enabled, on row 3 only first and prior, and on a single
    // row none. Without a dataset, with an empty one, or in a state other than browse, all four
    // are disabled.
    const bool browsing = dataSet && dataSet->State() == dsBrowse && !dataSet->IsEmpty();
    const int recNo = browsing ? dataSet->RecNo() : 0;
    const int count = browsing ? dataSet->RecordCount() : 0;
    btnFirst->setEnabled(browsing && recNo > 1);
    btnPrior->setEnabled(browsing && recNo > 1);
    btnNext->setEnabled(browsing && recNo < count);
    btnLast->setEnabled(browsing && recNo < count);
}

// The step is a pointer to a TDataSet method, so the four clicks share one null check, one handler
// boundary and one refresh.
void TDBNavigator::move(void (TDataSet::*step)()) {
    TDataSet* dataSet = m_link->DataSet();
    if (!dataSet)
        return;
    // A move runs the dataset's after-scroll reaction, which may call the server.
    runHandler([&] { (dataSet->*step)(); });
    updateButtons();
}
