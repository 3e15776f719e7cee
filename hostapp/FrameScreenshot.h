#pragma once
// Saves a picture of the frame window, with the dialogs and message boxes on
// top of it composited in, once start-up is over and the event queue is idle,
// then ends the application. Its timer also fires inside a nested loop (an
// error message or a modal screen still open), so a picture never hangs.

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QWidget;

class FrameScreenshot : public QObject {
    Q_OBJECT

public:
    // startUpDone: true once every module asked for has been opened.
    FrameScreenshot(QWidget* frame, QString fileName, std::function<bool()> startUpDone, QObject* parent = nullptr);

    void start();

    // The frame and the windows over it as one image.
    static QImage compose(QWidget* frame);

signals:
    void saved(const QString& fileName, bool ok);

private:
    void poll();
    void takeAndQuit();

    QWidget* m_frame;
    QString m_fileName;
    std::function<bool()> m_startUpDone;
    QTimer m_timer;
    int m_quietTicks = 0;
};
