#pragma once
// The host frame as hostapp builds it, with the module loaded by name and
// opened against a real appserver with the demo data, and a throw-away
// settings folder. Offscreen, or on a real X server with a window manager.

#include "hostapp/MainFrame.h"
#include "hostapp/ModuleHost.h"

#include "tests/support/AppServerProcess.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/SuiteSetUp.h"

#include <QMdiSubWindow>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class HostFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Opens the management screen through the frame's menu and waits until it shows its activities.
    QWidget* openManagementScreen();
    QMdiSubWindow* subWindowOf(QWidget* form) const;
    // Gives the frame the activation back (a closed dialog may have taken it) and the widget the focus.
    void focus(QWidget* widget);

    template <class T = QWidget>
    T* named(QWidget* parent, const char* objectName) const {
        return parent ? parent->findChild<T*>(QString::fromLatin1(objectName)) : nullptr;
    }

    // A widget's rectangle in the coordinates of one of its ancestors.
    static QRect rectIn(const QWidget* widget, const QWidget* ancestor);

    // The host started again: closes the frame, then runs the one test that
    // matches the filter in a new process of this program, which shares this
    // test's settings folder. That test checks what the restart kept; named
    // DISABLED_..., it runs only so.
    ::testing::AssertionResult passesAfterRestart(const char* testFilter);
    static bool isRestarted();
    QString settingsPath() const;

    QTemporaryDir settingsFolder;
    ModuleHost modules{QStringList()};
    std::unique_ptr<MainFrame> frame;
    ErrorCapture errors;

    static inline SuiteSetUp s_suiteSetUp;
    static inline AppServerProcess* s_server = nullptr;

private:
    QByteArray m_previousSettingsFolder;
};
