// The second window of "recording to m5": the recording's picture, drawn by the picture room
// at the window's size, with the report's line of the block or unread stretch under the
// pointer or chosen from the keyboard, zoom and pan, and "Save picture" to write what is shown
// as a PNG. Resizable; the main window stays as it is.
#pragma once

#include <QPointF>
#include <QWidget>
#include <optional>

#include "FormView.h"
#include "PictureLayout.h"
#include "WindowServices.h"

class QGestureEvent;
class QLabel;
class QPushButton;

namespace app {

// The picture itself: Cairo draws it into an image the size of the widget, and the pointer is
// mapped through the same layout. It shows a stretch of the recording, the whole at first:
// the wheel or a pinch zooms about the pointer, a sideways wheel or a drag pans.
class TPictureView : public QWidget {
  Q_OBJECT

 public:
  // Zoomed in no further than this stretch across the width.
  static constexpr double kLeastViewSeconds = 0.2;

  TPictureView(const picture::PictureInput& input, QWidget* parent);

  // What lies under a point of the widget.
  std::optional<picture::Hit> HitAt(const QPointF& point) const;
  void SetMarked(std::optional<picture::Hit> hit);
  // The layout as drawn now; runs and boxes are in its terms.
  picture::PictureLayout Layout() const;

  // The stretch shown, and ways to change it; each keeps it inside the recording.
  picture::Span View() const { return view_; }
  void ZoomBy(double factor, double aboutSeconds);
  void PanBy(double shareOfView);
  void ShowWhole();
  // Pans, as little as needed, until [start, end] is in view (its middle when wider).
  void Reveal(double startSeconds, double endSeconds);

 signals:
  // The pointer moved onto something or off it (nothing), or clicked.
  void pointed(int kind, int index, bool clicked);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void SetView(picture::Span view);
  void Pinched(QGestureEvent* event);
  // What lies under the pointer again, after the picture moved beneath it.
  void PointAgain();

  const picture::PictureInput& input_;
  std::optional<picture::Hit> marked_;
  picture::Span view_;
  // A press that moves this far is a drag that pans, not a click.
  std::optional<QPointF> pressedAt_;
  bool dragging_ = false;
};

class TBlocksWindow : public QWidget {
  Q_OBJECT

 public:
  // suggestedName: the preset for "Save picture".
  TBlocksWindow(RecordingPictureView recording, QString suggestedName, WindowServices services,
                QWidget* parent);

  // The line shown under the picture.
  QString LineShown() const;
  TPictureView* Picture() const { return picture_; }
  // The block or stretch chosen by a click or from the keyboard.
  std::optional<picture::Hit> Chosen() const { return chosen_; }

 protected:
  // Left and Right step through the blocks, Home and End go to the first and last; + and -
  // zoom, 0 shows the whole, Page Up and Page Down (or Shift with an arrow) pan; Escape closes.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Pointed(int kind, int index, bool clicked);
  void Choose(std::optional<picture::Hit> hit);
  void StepBlock(int step);
  void ChooseBlock(std::size_t index);
  void SavePicture();
  QString LineOf(const picture::Hit& hit) const;
  // Where + and - zoom about: the chosen span while it is in view, else the view's middle.
  double ZoomCentre() const;

  RecordingPictureView recording_;
  QString suggestedName_;
  WindowServices services_;
  TPictureView* picture_;
  QLabel* line_;
  QPushButton* save_;
  std::optional<picture::Hit> chosen_;
};

}  // namespace app
