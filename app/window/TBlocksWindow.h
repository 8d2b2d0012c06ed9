// The second window of "recording to m5": the recording's picture, drawn by the picture room
// at the window's size, with the report's line of the block or unread stretch under the
// pointer, and "Save picture" to write it as a PNG. Resizable; the main window stays as it is.
#pragma once

#include <QWidget>
#include <optional>

#include "FormView.h"
#include "PictureLayout.h"
#include "WindowServices.h"

class QLabel;
class QPushButton;

namespace app {

// The picture itself: Cairo draws it into an image the size of the widget, and the pointer is
// mapped through the same layout.
class TPictureView : public QWidget {
  Q_OBJECT

 public:
  TPictureView(const picture::PictureInput& input, QWidget* parent);

  // What lies under a point of the widget.
  std::optional<picture::Hit> HitAt(const QPointF& point) const;
  void SetMarked(std::optional<picture::Hit> hit);

 signals:
  // The pointer moved onto something or off it (nothing), or clicked.
  void pointed(int kind, int index, bool clicked);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  const picture::PictureInput& input_;
  std::optional<picture::Hit> marked_;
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

 private:
  void Pointed(int kind, int index, bool clicked);
  void SavePicture();
  QString LineOf(const picture::Hit& hit) const;

  RecordingPictureView recording_;
  QString suggestedName_;
  WindowServices services_;
  TPictureView* picture_;
  QLabel* line_;
  QPushButton* save_;
  std::optional<picture::Hit> chosen_;
};

}  // namespace app
