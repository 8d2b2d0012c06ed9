#include "TTypeAheadCombo.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

namespace app {

TTypeAheadCombo::TTypeAheadCombo(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // The list offers values; it neither restricts the text nor grows from it.
  setInsertPolicy(QComboBox::NoInsert);
  // Qt's own completer would complete too, with other rules; ours is the only one.
  setCompleter(nullptr);
}

void TTypeAheadCombo::SetText(const QString& text) {
  const int item = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (item >= 0) {
    setCurrentIndex(item);
  } else {
    setEditText(text);
  }
}

void TTypeAheadCombo::keyPressEvent(QKeyEvent* event) {
  const bool typesCharacter =
      !event->text().isEmpty() && event->text().front().isPrint() &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  QComboBox::keyPressEvent(event);
  if (typesCharacter && !view()->isVisible()) CompleteTypedText();
}

void TTypeAheadCombo::CompleteTypedText() {
  QLineEdit* edit = lineEdit();
  // Only a character added at the end extends a prefix; typing inside the text edits it.
  if (edit->hasSelectedText() || edit->cursorPosition() != edit->text().size()) return;
  const QString typed = edit->text();
  if (typed.isEmpty()) return;
  for (int item = 0; item < count(); ++item) {
    const QString candidate = itemText(item);
    if (!candidate.startsWith(typed, Qt::CaseInsensitive)) continue;
    setCurrentIndex(item);
    edit->setText(candidate);
    edit->setSelection(typed.size(), candidate.size() - typed.size());
    return;
  }
}

}  // namespace app
