// A one-line text field with a browse button inside its right end. The button, or F4 in the
// field, emits buttonClicked; what browsing means is the owner's business.
#pragma once

#include <QLineEdit>

class QAbstractButton;

namespace app {

class TBrowseEdit : public QLineEdit {
  Q_OBJECT

 public:
  static constexpr int kButtonWidth = 17;

  explicit TBrowseEdit(QWidget* parent = nullptr);

  QAbstractButton* button() const { return button_; }

 signals:
  void buttonClicked();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QAbstractButton* button_;
};

}  // namespace app
