#pragma once
// Every visible field of the current activity, read-only, the observation in
// full. A window of its own beside the screen rather than a panel inside it:
// the screen keeps its designed layout and the activity grid its five
// columns, and the window stays open while the user moves in the grid.

#include <QDialog>
#include <QList>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDataSet;
class TField;

class ActivityDetailView : public QDialog {
    Q_OBJECT
public:
    // longTextField: the field shown in a multi-line box (the observation).
    ActivityDetailView(TDataSet* dataSet, const QString& longTextField, QWidget* parent);

    // Shows the view on the current row, raising it when already open.
    void open();

    QPushButton* previousButton() const { return m_previous; }
    QPushButton* nextButton() const { return m_next; }

private:
    void build(const QString& longTextField);
    void showCurrentRow();
    void move(int step);

    QPointer<TDataSet> m_dataSet;
    struct Entry {
        TField* field;
        QLineEdit* line;  // one of the two
        QPlainTextEdit* block;
    };
    QList<Entry> m_entries;
    QLabel* m_position = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
};
