#pragma once
// Drags with the left mouse button, as a user does: press, two moves, release.

#include <QPoint>

class QHeaderView;
class QWidget;

void drag(QWidget* target, QPoint from, QPoint to);
// Drags the right border of a column's title by dx pixels.
void dragColumnBorder(QHeaderView* header, int column, int dx);
