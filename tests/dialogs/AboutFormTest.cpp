// The About box shown modally by ShowAbout and driven with real mouse and key events
// (offscreen platform). The browser is replaced by a recorder of the addresses handed to it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <vector>

#include "DialogPlacement.h"
#include "HeldKey.h"
#include "AboutForm.h"

namespace {

class AboutBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Owner.resize(600, 457);
    Owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Owner));
    TfrmAbout::UrlOpener = [this](const QUrl& Address) { Opened.push_back(Address); };
  }
  void TearDown() override { TfrmAbout::UrlOpener = SavedOpener; }

  // Runs ShowAbout with Drive acting on the open box; a box Drive leaves open is closed
  // (and the test failed) so that a fault cannot hang the run. False when no box showed.
  bool RunAbout(const std::function<void(TfrmAbout&)>& Drive) {
    bool Shown = false;
    QTimer::singleShot(0, [&] {
      auto* Box = qobject_cast<TfrmAbout*>(QApplication::activeModalWidget());
      if (!Box) return;
      Shown = true;
      Drive(*Box);
      if (Box->isVisible()) {
        ADD_FAILURE() << "the box is still open";
        Box->reject();
      }
    });
    ShowAbout(&Owner);
    return Shown;
  }

  QWidget Owner;
  std::vector<QUrl> Opened;
  const std::function<void(const QUrl&)> SavedOpener = TfrmAbout::UrlOpener;
};

TEST_F(AboutBoxTest, ShowsNameVersionAndPlainLinkText) {
  ASSERT_TRUE(RunAbout([this](TfrmAbout& Box) {
    EXPECT_EQ(Box.windowTitle(), "About " QUILLMERE_WINDOW_TITLE);
    EXPECT_EQ(Box.size(), QSize(312, 193));
    EXPECT_EQ(Box.minimumSize(), Box.maximumSize()) << "not resizable";
    EXPECT_LE((Box.geometry().center() - Owner.geometry().center()).manhattanLength(),
              CentringSlack(Owner))
        << "centred on its owner";
    auto* Label4 = Box.findChild<QLabel*>(QStringLiteral("Label4"));
    ASSERT_NE(Label4, nullptr);
    EXPECT_EQ(Label4->text(), "morvant.example.org/quillmere");
    EXPECT_EQ(Label4->textFormat(), Qt::PlainText) << "a look, not a rich-text link";
    EXPECT_TRUE(Label4->font().underline());
    EXPECT_EQ(Label4->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Box.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QUILLMERE_WINDOW_TITLE);
    // As the package's changelog names the release ("1.00", never "1.0").
    EXPECT_EQ(Box.findChild<QLabel*>(QStringLiteral("Label5"))->text().toStdString(),
              QUILLMERE_CHANGELOG_VERSION);
    Box.findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
  }));
}

// The click hands the full address, scheme and all, to the browser; the box stays open.
TEST_F(AboutBoxTest, LinkClickOpensHomePageAndKeepsBoxOpen) {
  ASSERT_TRUE(RunAbout([this](TfrmAbout& Box) {
    auto* Label4 = Box.findChild<QLabel*>(QStringLiteral("Label4"));
    ASSERT_NE(Label4, nullptr);
    QTest::mouseClick(Box.findChild<QLabel*>(QStringLiteral("Label3")), Qt::LeftButton);
    QTest::mouseClick(Label4, Qt::RightButton);
    EXPECT_TRUE(Opened.empty()) << "only a left click on the link opens it";

    QTest::mouseClick(Label4, Qt::LeftButton);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0], QUrl(QStringLiteral("https://morvant.example.org/quillmere")));
    EXPECT_EQ(Opened[0].toString(QUrl::RemoveScheme).mid(2), Label4->text())
        << "the link text is the address without its scheme";
    EXPECT_TRUE(Box.isVisible());

    QTest::mouseClick(Label4, Qt::LeftButton);
    EXPECT_EQ(Opened.size(), 2u);
    QTest::mouseClick(Box.findChild<QPushButton*>(QStringLiteral("btnClose")), Qt::LeftButton);
    EXPECT_FALSE(Box.isVisible());
  }));
}

// The link without a mouse: Tab reaches it, Enter or Space opens it, and a screen reader
// finds a link that it can press.
TEST_F(AboutBoxTest, LinkOpensFromTheKeyboardAndForScreenReaders) {
  ASSERT_TRUE(RunAbout([this](TfrmAbout& Box) {
    auto* Label4 = Box.findChild<QLabel*>(QStringLiteral("Label4"));
    ASSERT_NE(Label4, nullptr);
    QTest::keyClick(&Box, Qt::Key_Tab);
    ASSERT_EQ(Box.focusWidget(), Label4) << "Tab reaches the link";
    QTest::keyClick(Label4, Qt::Key_Return);
    QTest::keyClick(Label4, Qt::Key_Space);
    EXPECT_EQ(Opened.size(), 2u);

    QAccessibleInterface* Reader = QAccessible::queryAccessibleInterface(Label4);
    ASSERT_NE(Reader, nullptr);
    EXPECT_EQ(Reader->role(), QAccessible::Link);
    EXPECT_EQ(Reader->text(QAccessible::Name), "morvant.example.org/quillmere");
    EXPECT_TRUE(Reader->state().focusable);
    QAccessibleActionInterface* Actions = Reader->actionInterface();
    ASSERT_NE(Actions, nullptr);
    ASSERT_FALSE(Actions->actionNames().isEmpty());
    EXPECT_EQ(Actions->actionNames().first(), QAccessibleActionInterface::pressAction());
    Actions->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(Opened.size(), 3u);
    EXPECT_EQ(Opened[2], QUrl(QStringLiteral("https://morvant.example.org/quillmere")));
    EXPECT_TRUE(Box.isVisible()) << "the box stays open";
    QTest::keyClick(&Box, Qt::Key_Escape);
  }));
}

// Enter (or Space) held down on the link repeats: one browser for the press, not one per
// repeat.
TEST_F(AboutBoxTest, KeyHeldOnTheLinkOpensOneBrowser) {
  ASSERT_TRUE(RunAbout([this](TfrmAbout& Box) {
    auto* Label4 = Box.findChild<QLabel*>(QStringLiteral("Label4"));
    QTest::keyClick(&Box, Qt::Key_Tab);
    ASSERT_EQ(Box.focusWidget(), Label4);
    for (const Qt::Key Key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
      SCOPED_TRACE(QKeySequence(Key).toString().toStdString());
      Opened.clear();
      HoldKey(&Box, Key, 5);
      EXPECT_EQ(Opened.size(), 1u);
    }
    Box.reject();
  }));
}

struct TCloseRow {
  const char* Name;
  std::function<void(TfrmAbout&)> Close;
};

TEST_F(AboutBoxTest, CloseEscAndCloseBoxEachEndIt) {
  const std::vector<TCloseRow> Rows = {
      {"Close button",
       [](TfrmAbout& Box) {
         QTest::mouseClick(Box.findChild<QPushButton*>(QStringLiteral("btnClose")), Qt::LeftButton);
       }},
      {"Esc", [](TfrmAbout& Box) { QTest::keyClick(&Box, Qt::Key_Escape); }},
      {"close box", [](TfrmAbout& Box) { Box.close(); }},
  };
  for (const TCloseRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    EXPECT_TRUE(RunAbout(Row.Close));
    EXPECT_TRUE(Owner.findChildren<TfrmAbout*>().isEmpty()) << "the box is destroyed after use";
  }
  EXPECT_TRUE(Opened.empty());
}

TEST_F(AboutBoxTest, CloseButtonIsNoTabStop) {
  ASSERT_TRUE(RunAbout([](TfrmAbout& Box) {
    auto* Close = Box.findChild<QPushButton*>(QStringLiteral("btnClose"));
    EXPECT_EQ(Close->focusPolicy(), Qt::NoFocus);
    QTest::keyClick(&Box, Qt::Key_Return);
    EXPECT_TRUE(Box.isVisible()) << "Enter is not Close";
    Close->click();
  }));
}

}  // namespace
