// The two widgets of our own: the type-ahead combo box and the field with a browse button.
#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "WindowTesting.h"
#include "TBrowseEdit.h"
#include "TTypeAheadCombo.h"

namespace {

using app::TBrowseEdit;
using app::TTypeAheadCombo;

// '\b' in typed stands for Backspace.
void Type(QWidget* widget, const std::string& typed) {
  for (const char c : typed) {
    if (c == '\b') {
      QTest::keyClick(widget, Qt::Key_Backspace);
    } else {
      QTest::keyClicks(widget, QString(QChar::fromLatin1(c)));
    }
  }
}

TEST(TypeAheadComboTest, CompletesTypedPrefixToFirstItemAndSelectsTheRest) {
  const QStringList rates = {"11025", "22050", "44100"};
  struct Case {
    QStringList items;
    std::string typed;
    QString text;
    QString selected;
    int item;  // the current item after typing; -1: the one before typing stays
  } cases[] = {
      {rates, "4", "44100", "4100", 2},
      {rates, "44", "44100", "100", 2},
      {rates, "2205", "22050", "0", 1},
      {rates, "22050", "22050", "", 1},
      // A text no item begins with stays as typed: the list offers, it does not restrict.
      {rates, "8000", "8000", "", -1},
      {rates, "45", "45", "", 2},
      // Deleting takes away the completion and never brings it back.
      {rates, "4\b", "4", "", 2},
      {rates, "44\b\b", "4", "", 2},
      {rates, "4\b\b", "", "", 2},
      // Typing on after a deletion completes again.
      {rates, "44\b\b4", "44100", "100", 2},
      {rates, "4\b1", "41", "", 2},
      // Letter case is ignored and the text becomes the item's; the first match wins.
      {{"Alpha", "beta", "BETAMAX"}, "B", "beta", "eta", 1},
      {{"Alpha", "beta", "BETAMAX"}, "betam", "BETAMAX", "AX", 2},
      {{"110", "11025"}, "11", "110", "0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TTypeAheadCombo combo;
    combo.addItems(c.items);
    combo.SetText("");
    const int before = combo.currentIndex();
    Type(&combo, c.typed);
    EXPECT_EQ(combo.currentText(), c.text);
    EXPECT_EQ(combo.lineEdit()->selectedText(), c.selected);
    EXPECT_EQ(combo.currentIndex(), c.item == -1 ? before : c.item);
    // Typing offers values only; it never adds one to the list.
    EXPECT_EQ(combo.count(), c.items.size());
  }
}

TEST(TypeAheadComboTest, TypingOverTheCompletionReplacesIt) {
  TTypeAheadCombo combo;
  combo.addItems({"11025", "22050", "44100"});
  combo.SetText("");
  Type(&combo, "4");
  ASSERT_EQ(combo.lineEdit()->selectedText(), "4100");
  Type(&combo, "8");
  EXPECT_EQ(combo.currentText(), "48");
  EXPECT_FALSE(combo.lineEdit()->hasSelectedText());
}

TEST(TypeAheadComboTest, SetTextShowsAnyTextAndSelectsAMatchingItem) {
  TTypeAheadCombo combo;
  combo.addItems({"11025", "22050", "44100"});
  combo.SetText("22050");
  EXPECT_EQ(combo.currentIndex(), 1);
  // The current item typed over, then set again: its text comes back.
  combo.lineEdit()->setText("abc");
  combo.SetText("22050");
  EXPECT_EQ(combo.currentText(), "22050");
  combo.SetText("$5622");
  EXPECT_EQ(combo.currentText(), "$5622");
  EXPECT_EQ(combo.count(), 3);
}

TEST(BrowseEditTest, ButtonAndPlainF4PressTheButtonOtherKeysEdit) {
  TBrowseEdit edit;
  edit.resize(281, 21);
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  QSignalSpy presses(&edit, &TBrowseEdit::buttonClicked);

  QTest::keyClicks(&edit, "game.wav");
  EXPECT_EQ(edit.text(), "game.wav");
  EXPECT_EQ(presses.count(), 0);

  QTest::keyClick(&edit, Qt::Key_F4);
  EXPECT_EQ(presses.count(), 1);
  QTest::keyClick(&edit, Qt::Key_F4, Qt::ShiftModifier);
  QTest::keyClick(&edit, Qt::Key_F4, Qt::ControlModifier);
  EXPECT_EQ(presses.count(), 1);

  QAbstractButton* button = edit.button();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(presses.count(), 2);
  EXPECT_EQ(edit.text(), "game.wav");

  // Inside the right end of the field, and no tab stop of its own.
  EXPECT_EQ(button->width(), TBrowseEdit::kButtonWidth);
  EXPECT_GE(button->x(), edit.width() - TBrowseEdit::kButtonWidth - 2);
  EXPECT_LE(button->geometry().right(), edit.width() - 1);
  EXPECT_GE(button->y(), 0);
  EXPECT_LE(button->geometry().bottom(), edit.height() - 1);
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
}

}  // namespace

int main(int argc, char** argv) {
  return window_testing::RunTests(argc, argv);
}
