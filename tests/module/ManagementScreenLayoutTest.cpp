// What the user sets up on the management screen stays set up while it is
// open: a column width dragged in the header survives branch moves, refreshes
// and filter confirms.

#include "ScreenTestFixture.h"

#include "tests/support/Eventually.h"
#include "tests/support/MouseDrag.h"

#include <QHeaderView>
#include <QTemporaryDir>

namespace {

// Opens the screen with HOSTAPP_CONFIG_DIR pointing at a temporary folder, changes column widths
// by dragging, then runs the reloads one after another on the same screen and compares the widths
// after each. The folder is a member, so it lasts until the teardown is over.
class ManagementScreenLayout : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_TRUE(settingsFolder.isValid());
        previousFolder = qgetenv("HOSTAPP_CONFIG_DIR");
        qputenv("HOSTAPP_CONFIG_DIR", settingsFolder.path().toUtf8());
    }
    void TearDown() override {
        // The base teardown runs while the variable still names the temporary folder; the old
        // value comes back after it.
        ScreenTest::TearDown();
        qputenv("HOSTAPP_CONFIG_DIR", previousFolder);
    }

    QTemporaryDir settingsFolder;
    QByteArray previousFolder;
};

TEST_F(ManagementScreenLayout, ADraggedColumnWidthSurvivesMovesRefreshesAndFilterConfirms) {
    ASSERT_TRUE(openScreen());
    TDBGrid* branches = screen()->dbgPadrao;
    TDBGrid* activities = screen()->dbgAtividades;
    // The drags start from the widths the grids are built with: 346 - 100 = 246 for the branch
    // name and 200 + 60 = 260 for the task.
    dragColumnBorder(branches->horizontalHeader(), 1, -100);
    dragColumnBorder(activities->horizontalHeader(), 2, 60);
    ASSERT_EQ(branches->columnWidth(1), 246) << "the drag resized the column";
    ASSERT_EQ(activities->columnWidth(2), 260);

    const std::vector<std::pair<const char*, std::function<void()>>> reloads = {
        {"a branch move",
         [] {
             focusBranchGrid();
             pressDown(screen()->dbgPadrao);
         }},
        {"a refresh of the activities",
         [] {
             focusActivityGrid();
             clickRefresh();
         }},
        {"a refresh of the branches",
         [] {
             focusBranchGrid();
             clickRefresh();
         }},
        {"a filter confirm", [] { CriaFiltroAtividades(QStringLiteral("NAO_MOSTRAR")); }},
    };
    for (const auto& [what, reload] : reloads) {
        // Counting from zero ties the request checked below to this reload; without a request,
        // unchanged widths would prove nothing.
        server.clearCalls();
        reload();
        EXPECT_GT(server.count("GetAtividades"), 0) << what << " loads the activities again";
        EXPECT_EQ(branches->columnWidth(1), 246) << "after " << what;
        EXPECT_EQ(activities->columnWidth(2), 260) << "after " << what;
        EXPECT_EQ(activities->columnWidth(0), 100) << "the other columns keep theirs, after " << what;
    }
    EXPECT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
}

}  // namespace
