// A combo box whose text may be anything, with type-ahead: a character typed at the end of the
// text picks the first item beginning with what has been typed (letter case ignored), shows that
// item and selects the completed rest, so that typing on replaces it. Deleting never completes.
#pragma once

#include <QComboBox>

namespace app {

class TTypeAheadCombo : public QComboBox {
  Q_OBJECT

 public:
  explicit TTypeAheadCombo(QWidget* parent = nullptr);

  // Shows text; selects the item that reads exactly so, if there is one.
  void SetText(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CompleteTypedText();
};

}  // namespace app
