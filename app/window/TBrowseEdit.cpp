#include "TBrowseEdit.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace app {
namespace {

// A push button whose face is three dots, drawn in the button-text colour so that they follow
// the palette and grey out with the field.
class TEllipsisButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QToolButton::paintEvent(event);
    QPainter painter(this);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    const int dot = 2;
    const int gap = 2;
    const int span = 3 * dot + 2 * gap;
    // A pressed button's face moves down and right by one pixel, as the system's buttons do.
    const int shift = isDown() ? 1 : 0;
    const int left = (width() - span) / 2 + shift;
    const int top = (height() - dot) / 2 + shift;
    for (int i = 0; i < 3; ++i) {
      painter.fillRect(left + i * (dot + gap), top, dot, dot,
                       palette().color(group, QPalette::ButtonText));
    }
  }
};

}  // namespace

TBrowseEdit::TBrowseEdit(QWidget* parent) : QLineEdit(parent), button_(new TEllipsisButton(this)) {
  // The button is reached by mouse or F4, never by Tab, so the field stays one stop.
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setToolTip(QStringLiteral("Choose the file (F4)"));
  button_->setAccessibleName(QStringLiteral("Choose the file (F4)"));
  button_->setCursor(Qt::ArrowCursor);
  setTextMargins(0, 0, kButtonWidth, 0);
  connect(button_, &QAbstractButton::clicked, this, &TBrowseEdit::buttonClicked);
}

void TBrowseEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier) {
    event->accept();
    emit buttonClicked();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TBrowseEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  // Inside the field's frame, so that the field and its button read as one control.
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  button_->setGeometry(width() - frame - kButtonWidth, frame, kButtonWidth, height() - 2 * frame);
}

}  // namespace app
